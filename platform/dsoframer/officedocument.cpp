// Contents:
//   formats          - SaveAs numbers to the office's format names
//   OfficeDocument   - the document members, through the helper's Basic library
//   Range, Bookmarks, Bookmark, Paragraphs - the sub-objects and their tables
#include "officedocument.h"

#include <algorithm>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/paths.h"
#include "framercontrol.h"
#include "dispids.h"
#include "guids.h"

namespace kt::dsoframer {

namespace {

// Implements the scripting object model of the open document: the document object and the range,
// bookmark and paragraph objects reached from it. Calls on the text, bookmarks, paragraphs and
// change tracking travel through macro() to the frame, which passes them to the helper process.
// Protection, the read-only flag and the file name live in the frame's own record and need no
// macro. The sub-objects hold a reference to the document object and no copy of the content, so a
// read asks the office again and fails once the document is closed.
constexpr const char* kSource = "DSOFramer";

[[noreturn]] void fail(const std::string& text) { throw kt::ComError(kt::E_FAIL, text, kSource); }

}  // namespace

// An empty result means the number is not supported, and saveAs turns that into an error. Both 12
// and 16 give docx.
std::string formatOfNumber(int fileFormat) {
    switch (fileFormat) {
        case 0: return "doc";
        case 2: return "txt";
        case 6: return "rtf";
        case 12:
        case 16: return "docx";
        case 17: return "pdf";
        case 23: return "odt";
        default: return {};
    }
}

// Guards against a document object that outlives its document. The serial is compared as well as
// the presence of a document: an object made for serial 1 fails when the frame holds serial 2,
// instead of acting on the newer document.
FramerControl& OfficeDocument::frame() const {
    if (!m_frame || !m_frame->document() || m_frame->document()->serial != m_serial) fail("文档已关闭");
    return *m_frame;
}

// Puts the request name in front, so {"GetBookmark", name} goes out as macro, GetBookmark, name.
// The first element that office() returns is taken as the value, and an empty reply counts as an
// empty string.
std::string OfficeDocument::macro(std::vector<std::string> args) const {
    args.insert(args.begin(), "macro");
    auto reply = frame().office(std::move(args));
    return reply.empty() ? std::string() : reply[0];
}

std::string OfficeDocument::text() const { return macro({"GetText"}); }

void OfficeDocument::setText(const std::string& text) {
    // The edit check comes before the macro, because the macro itself knows nothing of the frame's
    // read-only and protection flags. The repaint request follows only when the macro did not
    // throw.
    frame().requireEditable();
    macro({"SetText", text});
    frame().documentChanged();
}

std::vector<std::string> OfficeDocument::bookmarkNames() const {
    std::vector<std::string> names;
    const std::string all = macro({"Bookmarks"});
    std::size_t start = 0;
    // Splits the names at line breaks. For "a", a break and "b", the first pass stores "a" and
    // moves start to 2, and the second finds no break, stores "b" and leaves. An empty answer
    // skips the loop, so a document without bookmarks gives an empty list and not one empty name.
    while (!all.empty() && start <= all.size()) {
        const std::size_t nl = all.find('\n', start);
        names.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return names;
}

// Compares names exactly, so case matters, and fetches the whole list from the office on each
// call.
bool OfficeDocument::bookmarkExists(const std::string& name) const {
    for (const auto& n : bookmarkNames())
        if (n == name) return true;
    return false;
}

std::string OfficeDocument::bookmarkText(const std::string& name) const {
    return macro({"GetBookmark", name});
}

void OfficeDocument::setBookmarkText(const std::string& name, const std::string& text) {
    frame().requireEditable();
    macro({"SetBookmark", name, text});
    frame().documentChanged();
}

int OfficeDocument::paragraphCount() const { return std::stoi(macro({"Paragraphs"})); }

void OfficeDocument::saveAs(const std::string& fileName, const kt::Variant& fileFormat) {
    // Resolved first, so that a closed document is reported before a bad file name.
    FramerControl& f = frame();
    if (fileName.empty()) fail("文件名无效");
    std::string format;
    // The format is settled in this order: the number given, the extension of the file name, the
    // document's present format, and at last odt. A number that is given but unknown is an error
    // and does not fall through to the extension.
    if (!fileFormat.isMissing()) {
        format = formatOfNumber(kt::CLng(fileFormat));
        if (format.empty()) kt::raiseVb(kt::vberr::InvalidPropertyValue, "不支持的文件格式 " + kt::CStr(fileFormat), kSource);
    }
    if (format.empty()) format = FramerControl::formatOfExtension(kt::mapPath(fileName));
    if (format.empty()) format = f.document()->format.empty() ? "odt" : f.document()->format;
    // The copy is written before the record changes. If writing throws, the document keeps its old
    // name, file and format.
    f.writeCopy(kt::mapPath(fileName), format);
    // Like the word processor's SaveAs, the document now is that file.
    auto& doc = f.requireDocument();
    doc.hostName = fileName;
    doc.file = kt::mapPath(fileName);
    doc.format = format;
    // Only the read-only opening is lifted, as the document now stands for the file just written.
    // Protection set through protect() stays, and the serial is unchanged, so document objects
    // already handed out remain valid.
    doc.readOnly = false;
    f.documentChanged();
}

bool OfficeDocument::trackRevisions() const { return macro({"GetTrack"}) == "1"; }

void OfficeDocument::setTrackRevisions(bool on) {
    frame().requireEditable();
    macro({"SetTrack", on ? "1" : "0"});
}

void OfficeDocument::protect(int type, const std::string& password) {
    auto& doc = frame().requireDocument();
    // The type is checked before the present state, so a wrong type is reported as such even on a
    // protected document.
    if (type != kAllowOnlyReading)
        kt::raiseVb(kt::vberr::InvalidPropertyValue, "只支持只读保护 (类型 3)", kSource);
    if (doc.protectedReadOnly) fail("文档已受保护");
    doc.protectedReadOnly = true;
    doc.protectPassword = password;
}

void OfficeDocument::unprotect(const std::string& password) {
    auto& doc = frame().requireDocument();
    // Unprotecting an unprotected document does nothing, whatever password is passed.
    if (!doc.protectedReadOnly) return;
    if (password != doc.protectPassword) fail("密码不正确");
    doc.protectedReadOnly = false;
    doc.protectPassword.clear();
}

int OfficeDocument::protectionType() const {
    return frame().requireDocument().protectedReadOnly ? kAllowOnlyReading : kNoProtection;
}

bool OfficeDocument::readOnly() const { return frame().requireDocument().readOnly; }

std::string OfficeDocument::fullName() const { return frame().documentFullName(); }

std::string OfficeDocument::name() const {
    const std::string full = fullName();
    const std::size_t sep = kt::lastSeparator(full);
    // Without a separator the whole name is the file name, whereas path() answers with an empty
    // string in that case.
    return sep == std::string::npos ? full : full.substr(sep + 1);
}

std::string OfficeDocument::path() const {
    const std::string full = frame().requireDocument().hostName;
    const std::size_t sep = kt::lastSeparator(full);
    // The separator itself is left out, so "docs/b.doc" gives "docs".
    return sep == std::string::npos ? std::string() : full.substr(0, sep);
}

namespace {

/// Content or a bookmark's range: its Text reads and writes what it names.
class Range : public kt::Dispatch {
public:
    Range(kt::Ref<OfficeDocument> doc, std::string bookmark) : m_doc(std::move(doc)), m_bookmark(std::move(bookmark)) {}
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t =
            kt::Members<Range>("Range", kIidRange)
                .prop("Text", 0, kt::VT_BSTR,
                      [](Range& r) { return kt::Variant(r.m_bookmark.empty() ? r.m_doc->text() : r.m_doc->bookmarkText(r.m_bookmark)); },
                      [](Range& r, kt::Variant& v) {
                          if (r.m_bookmark.empty()) r.m_doc->setText(v.bstr().utf8());
                          else r.m_doc->setBookmarkText(r.m_bookmark, v.bstr().utf8());
                      })
                .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    kt::Ref<OfficeDocument> m_doc;
    // An empty name selects the whole document text in both accessors; otherwise it is the
    // bookmark to read or replace.
    std::string m_bookmark;
};

// Keeps just the name, not a position. Its Range looks the bookmark up again by that name on each
// access, so a bookmark deleted meanwhile shows up as an error there and not here.
class Bookmark : public kt::Dispatch {
public:
    Bookmark(kt::Ref<OfficeDocument> doc, std::string name) : m_doc(std::move(doc)), m_name(std::move(name)) {}
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t =
            kt::Members<Bookmark>("Bookmark", kIidBookmark)
                .get("Name", 0, kt::VT_BSTR, [](Bookmark& b) { return kt::Variant(b.m_name); })
                .get("Range", 1, kt::VT_DISPATCH,
                     [](Bookmark& b) { return kt::Variant(kt::Ref<kt::Dispatch>(new Range(b.m_doc, b.m_name))); })
                .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    kt::Ref<OfficeDocument> m_doc;
    std::string m_name;
};

// Holds no list of its own. Item, Count and Exists each fetch the names anew, so an index can
// point to another bookmark after the document changes.
class Bookmarks : public kt::Dispatch {
public:
    explicit Bookmarks(kt::Ref<OfficeDocument> doc) : m_doc(std::move(doc)) {}
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t =
            kt::Members<Bookmarks>("Bookmarks", kIidBookmarks)
                .getIndexed("Item", 0, {kt::in("Index", kt::VT_VARIANT)}, kt::VT_DISPATCH,
                            [](Bookmarks& b, kt::Args a) { return kt::Variant(b.item(a[0])); })
                .get("Count", 1, kt::VT_I4, [](Bookmarks& b) { return kt::Variant(std::int32_t(b.m_doc->bookmarkNames().size())); })
                .method("Exists", 2, {kt::in("Name", kt::VT_BSTR)}, kt::VT_BOOL,
                        [](Bookmarks& b, kt::Args a) { return kt::Variant(b.m_doc->bookmarkExists(a[0].bstr().utf8())); })
                .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    // A string selects by exact name; a value of another type is converted to a number and selects
    // by position.
    kt::Ref<kt::Dispatch> item(const kt::Variant& index) {
        const auto names = m_doc->bookmarkNames();
        std::string name;
        const kt::VarType vt = index.type();
        if (vt == kt::VT_BSTR) {
            name = index.bstr().utf8();
            if (std::find(names.begin(), names.end(), name) == names.end())
                throw kt::ComError(kNoSuchMember, "集合所要求的成员不存在: " + name, kSource);
        } else {
            const int i = kt::CLng(index);
            // Positions count from 1: with three bookmarks 1 to 3 are valid, and 1 reads names[0].
            // Testing for less than 1 first keeps a negative number from turning into a huge
            // unsigned one.
            if (i < 1 || std::size_t(i) > names.size())
                throw kt::ComError(kNoSuchMember, "集合所要求的成员不存在", kSource);
            name = names[std::size_t(i) - 1];
        }
        return kt::Ref<kt::Dispatch>(new Bookmark(m_doc, name));
    }
    kt::Ref<OfficeDocument> m_doc;
};

class Paragraphs : public kt::Dispatch {
public:
    explicit Paragraphs(kt::Ref<OfficeDocument> doc) : m_doc(std::move(doc)) {}
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t =
            kt::Members<Paragraphs>("Paragraphs", kIidParagraphs)
                .get("Count", 1, kt::VT_I4, [](Paragraphs& p) { return kt::Variant(std::int32_t(p.m_doc->paragraphCount())); })
                .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    kt::Ref<OfficeDocument> m_doc;
};

kt::Ref<OfficeDocument> self(OfficeDocument& d) { return kt::Ref<OfficeDocument>(&d); }

}  // namespace

const kt::TypeInfo& OfficeDocument::info() {
    using D = OfficeDocument;
    // Built on the first call and shared by later ones. The getters for Content, Bookmarks and
    // Paragraphs call frame() just for its check, so a closed document fails there and not at the
    // first use of the sub-object. Protect reads a[0] and a[2]; NoReset is accepted for its place
    // in the argument list and has no effect.
    static const kt::TypeInfo t =
        kt::Members<D>("Document", kIidDocument)
            .get("Content", 1, kt::VT_DISPATCH, [](D& d) { d.frame(); return kt::Variant(kt::Ref<kt::Dispatch>(new Range(self(d), ""))); })
            .get("Bookmarks", 2, kt::VT_DISPATCH, [](D& d) { d.frame(); return kt::Variant(kt::Ref<kt::Dispatch>(new Bookmarks(self(d)))); })
            .get("Paragraphs", 3, kt::VT_DISPATCH, [](D& d) { d.frame(); return kt::Variant(kt::Ref<kt::Dispatch>(new Paragraphs(self(d)))); })
            .sub("SaveAs", 4, {kt::in("FileName", kt::VT_BSTR), kt::opt("FileFormat", kt::VT_VARIANT)},
                 [](D& d, kt::Args a) { d.saveAs(a[0].bstr().utf8(), a[1]); })
            .prop("TrackRevisions", 5, kt::VT_BOOL, [](D& d) { return kt::Variant(d.trackRevisions()); },
                  [](D& d, kt::Variant& v) { d.setTrackRevisions(v.boolValue()); })
            .sub("Protect", 6,
                 {kt::in("Type", kt::VT_I4), kt::opt("NoReset", kt::VT_VARIANT), kt::opt("Password", kt::VT_BSTR, kt::Variant(""))},
                 [](D& d, kt::Args a) { d.protect(a[0].i4(), a[2].bstr().utf8()); })
            .sub("Unprotect", 7, {kt::opt("Password", kt::VT_BSTR, kt::Variant(""))},
                 [](D& d, kt::Args a) { d.unprotect(a[0].bstr().utf8()); })
            .get("ProtectionType", 8, kt::VT_I4, [](D& d) { return kt::Variant(std::int32_t(d.protectionType())); })
            .get("ReadOnly", 9, kt::VT_BOOL, [](D& d) { return kt::Variant(d.readOnly()); })
            .get("FullName", 10, kt::VT_BSTR, [](D& d) { return kt::Variant(d.fullName()); })
            .get("Name", 11, kt::VT_BSTR, [](D& d) { return kt::Variant(d.name()); })
            .get("Path", 12, kt::VT_BSTR, [](D& d) { return kt::Variant(d.path()); })
            .build();
    return t;
}

}  // namespace kt::dsoframer
