// The frame's active document as an automation object over the office's document
// model, with the members office-automation pages use most, named as a word
// processor's object model names them:
//
//   Document   Content, Bookmarks, Paragraphs, SaveAs(FileName, [FileFormat]),
//              TrackRevisions, Protect(Type, [NoReset], [Password]), Unprotect([Password]),
//              ProtectionType, ReadOnly, FullName, Name, Path
//   Range      Text (read and write)
//   Bookmarks  Item(name or 1-based number), Count, Exists(name)
//   Bookmark   Name, Range
//   Paragraphs Count
//
// The text members work on word-processor documents; on others they raise an error.
// An object outlives its document: once the frame has closed it (or opened another),
// every member raises "文档已关闭".
#pragma once

#include <string>

#include "common/dispatch.h"

namespace kt::dsoframer {

class FramerControl;

/// Protection types (the word processor's numbers): none, and read-only protection.
inline constexpr int kNoProtection = -1;
inline constexpr int kAllowOnlyReading = 3;

/// Document formats of SaveAs, by the word processor's numbers.
/// 0 .doc, 2 text, 6 RTF, 12 and 16 .docx, 17 PDF, 23 .odt.
std::string formatOfNumber(int fileFormat);

class OfficeDocument : public kt::Dispatch {
public:
    OfficeDocument(FramerControl* frame, int serial) : m_frame(frame), m_serial(serial) {}
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    /// The frame this object's document is open in; error "文档已关闭" when the
    /// document is closed.
    FramerControl& frame() const;
    /// The frame lets go of it (closed, another document, the frame destroyed).
    void detach() { m_frame = nullptr; }

    std::string text() const;
    void setText(const std::string& text);
    std::vector<std::string> bookmarkNames() const;
    /// Error 5941 ("集合所要求的成员不存在") when there is no bookmark of that name.
    std::string bookmarkText(const std::string& name) const;
    void setBookmarkText(const std::string& name, const std::string& text);
    bool bookmarkExists(const std::string& name) const;
    int paragraphCount() const;
    void saveAs(const std::string& fileName, const kt::Variant& fileFormat);
    bool trackRevisions() const;
    void setTrackRevisions(bool on);
    void protect(int type, const std::string& password);
    void unprotect(const std::string& password);
    int protectionType() const;
    bool readOnly() const;
    std::string fullName() const;
    std::string name() const;
    std::string path() const;

private:
    std::string macro(std::vector<std::string> args) const;
    FramerControl* m_frame;
    int m_serial;
};

}  // namespace kt::dsoframer
