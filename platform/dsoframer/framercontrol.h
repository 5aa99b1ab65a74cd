// The document frame DSOFramer.FramerControl: an office document shown and edited
// inside the control's area, through LibreOfficeKit in a helper process of ours.
//
// Contents:
//   DocumentKind, OpenDocumentInfo - what is open and how
//   FramerControl                  - the control: members, the bar, the document view
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/dispatch.h"
#include "dispids.h"
#include "officeprocess.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"

namespace kt::forms {
class Site;
class UserControl;
}  // namespace kt::forms
namespace kt::toolbar {
class ActiveBar2;
}

namespace kt::dsoframer {

class DocumentView;
class OfficeDocument;
class BarSink;

enum class DocumentKind { Text = 0, Spreadsheet = 1, Presentation = 2, Drawing = 3, Other = 4 };

/// The document the frame holds.
struct OpenDocumentInfo {
    std::string hostName;             // as the host gave it (empty for a new document)
    std::filesystem::path file;       // the mapped file
    std::string format;               // LibreOffice's name of the file's format ("docx")
    DocumentKind kind = DocumentKind::Text;
    bool readOnly = false;            // opened read-only: edits and saving over it refused
    bool protectedReadOnly = false;   // protected by the document object (Protect)
    std::string protectPassword;
    long widthTwips = 0;
    long heightTwips = 0;
    int serial = 0;                   // which document this is, for its document object
};

/// The frame. Every failure reaches the caller as a ComError with a Chinese
/// description (source "DSOFramer"): no document open, a file that is missing, no
/// office document, or cannot be opened, a folder that cannot be written, a ProgID
/// no application serves, the office helper crashed or hung. After a crash or hang
/// the document is gone and the next call starts the helper again.
///
/// Saves go to a scratch file of the helper first and reach the target through the
/// atomic writer, so a failed or interrupted save leaves the old file as it was.
class FramerControl : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    FramerControl();
    ~FramerControl() override;
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

    // --- the members hosts call -----------------------------------------------------
    void activate();
    /// The document object of the open document; nullptr when none is open.
    kt::Ref<OfficeDocument> activeDocument();
    void createNew(const std::string& progId);
    void open(const std::string& document, bool readOnly, const std::string& progId);
    /// Saves to the document's own file, or to `saveAs` (which becomes its file).
    /// Refuses to replace an existing other file unless `overwrite`.
    void save(const std::string& saveAs, bool overwrite);
    void close();
    void showDialog(DialogType type);
    /// Prints the document: to KT_PRINTER's printer or the default one, or to the
    /// printer the user picks when `prompt`. Cancelling the dialog prints nothing.
    void printOut(bool prompt, const std::string& printerName, int copies);
    bool fileCommandEnabled(FileCommand c) const;
    void setFileCommandEnabled(FileCommand c, bool enabled);
    bool toolbars() const { return m_toolbars; }
    void setToolbars(bool on);
    bool menubar() const { return m_menubar; }
    void setMenubar(bool on);
    bool titlebar() const { return m_titlebar; }
    void setTitlebar(bool on);
    std::string documentFullName() const;

    // --- for the document object, the view and the bar -------------------------------
    const std::optional<OpenDocumentInfo>& document() const { return m_doc; }
    /// The open document or error "没有打开的文档".
    OpenDocumentInfo& requireDocument();
    /// Edits refused (read-only open or protection): raises the frame's error.
    void requireEditable();
    /// A call of the helper; office errors become ComError, and a crash or hang
    /// closes the document.
    protocol::Message office(protocol::Message request, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    /// Saves a copy in `format` to `target` (a mapped path) through the atomic writer.
    void writeCopy(const std::filesystem::path& target, const std::string& format);
    /// The format LibreOffice writes for a file name's extension ("" when none).
    static std::string formatOfExtension(const std::filesystem::path& file);
    /// Runs a bar command by tool key ("btnBold", "mnuSave", …); refused file
    /// commands and edits of a read-only document do nothing.
    void barCommand(const std::string& key, const std::string& value = {});
    /// The helper process (tests kill it to check the crash handling).
    OfficeProcess& process();
    DocumentView& view() { return *m_view; }
    kt::toolbar::ActiveBar2& bar() { return *m_bar; }
    /// Something in the document changed: repaint.
    void documentChanged();

private:
    void layout();
    void updateBar();
    void adopt(protocol::Message reply, OpenDocumentInfo info);
    void dropDocument();
    std::string requestSaveName(kt::forms::FileDialogKind kind);

    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::forms::Site* m_barSite = nullptr;
    kt::forms::Site* m_docSite = nullptr;
    std::unique_ptr<DocumentView> m_view;
    kt::Ref<kt::toolbar::ActiveBar2> m_bar;
    kt::Ref<BarSink> m_sink;
    std::unique_ptr<OfficeProcess> m_process;
    std::optional<OpenDocumentInfo> m_doc;
    kt::Ref<OfficeDocument> m_document;
    std::array<bool, kFileCommandCount> m_enabled{};
    bool m_toolbars = true;
    bool m_menubar = true;
    bool m_titlebar = true;
    int m_serial = 0;
    std::uint64_t m_resizeId = 0;
};

/// Stops the helpers kept warm for later frames of this process (before its data
/// root goes away).
void stopIdleHelpers();

}  // namespace kt::dsoframer
