// Contents:
//   helpers         - ProgIDs, file checks, errors, the helper pool
//   BarSink         - the bar's events to bar commands
//   FramerControl   - surface and bar; open, new, save, close, print, dialogs; members
#include "framercontrol.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "documentview.h"
#include "guids.h"
#include "officedocument.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "platform/printer/printer.h"
#include "platform/toolbar/activebar.h"
#include "platform/toolbar/dispids.h"

namespace kt::dsoframer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "DSOFramer";
// At 15 twips to the pixel, 390 twips make the 26 pixels.
constexpr float kBarHeightTwips = 390;  // 26 pixels

// Being noreturn, it may end a switch case or a guard without a break or return after it; office()
// relies on that.
[[noreturn]] void fail(const std::string& text) { throw kt::ComError(kt::E_FAIL, text, kSource); }

// Works byte by byte. The cast matters because std::tolower is undefined for negative values,
// which the bytes of a UTF-8 name can be where char is signed.
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The office application behind a ProgID: "swriter", "scalc", "simpress", or "".
std::string factoryOf(const std::string& progId) {
    // Prefixes are compared, so a versioned name also matches: "Word.Document.8" is lowered to
    // "word.document.8" and gives "swriter". New prefixes must be written in lower case or they
    // can never match.
    const std::string p = lower(progId);
    auto starts = [&](const char* prefix) { return p.rfind(prefix, 0) == 0; };
    if (starts("word.document") || starts("word.application") || starts("opendocument.text") ||
        starts("soffice.stardocument.writer") || starts("swriter") || starts("wps.document") ||
        starts("libreoffice.writer"))
        return "swriter";
    if (starts("excel.sheet") || starts("excel.application") || starts("opendocument.spreadsheet") ||
        starts("soffice.stardocument.calc") || starts("scalc") || starts("libreoffice.calc"))
        return "scalc";
    if (starts("powerpoint.show") || starts("powerpoint.application") || starts("opendocument.presentation") ||
        starts("soffice.stardocument.impress") || starts("simpress") || starts("libreoffice.impress"))
        return "simpress";
    // Empty means no application was found; createNew() turns it into an error before it touches
    // the open document.
    return {};
}

// Gives the format a new, unnamed document is saved in when the target's extension does not decide
// it. Any factory but the two tested here counts as text.
std::string formatOfFactory(const std::string& factory) {
    if (factory == "scalc") return "ods";
    if (factory == "simpress") return "odp";
    return "odt";
}

/// What the first bytes of a file of each office family look like.
enum class Family { Ole2, Zip, Rtf, Xml, Text };

// One row per known extension: the extension in lower case with its dot, the format name given to
// the office with "saveas", and the family that chooses the signature test in checkOfficeFile().
struct ExtensionRow {
    const char* ext;
    const char* format;
    Family family;
};

// Extension and format can differ: a ".wps" file has the format "doc", so saving it writes doc
// content under the same name. The Text rows serve saving only, because checkOfficeFile() refuses
// that family on opening.
constexpr ExtensionRow kExtensions[] = {
    {".doc", "doc", Family::Ole2},   {".docx", "docx", Family::Zip}, {".odt", "odt", Family::Zip},
    {".rtf", "rtf", Family::Rtf},    {".xls", "xls", Family::Ole2},  {".xlsx", "xlsx", Family::Zip},
    {".ods", "ods", Family::Zip},    {".ppt", "ppt", Family::Ole2},  {".pptx", "pptx", Family::Zip},
    {".odp", "odp", Family::Zip},    {".fodt", "fodt", Family::Xml}, {".wps", "doc", Family::Ole2},
    {".txt", "txt", Family::Text},   {".pdf", "pdf", Family::Text},
};

// The result points into the static table and is null for an unknown or missing extension, so
// callers have to test it. "Report.DOCX" finds the ".docx" row because the extension is lowered
// first.
const ExtensionRow* rowOf(const fs::path& file) {
    const std::string ext = lower(file.extension().string());
    for (const auto& r : kExtensions)
        if (ext == r.ext) return &r;
    return nullptr;
}

/// Refuses what is no office document before the office sees it: LibreOffice would
/// open nearly any file as plain text.
void checkOfficeFile(const fs::path& file, const std::string& hostName) {
    // The error_code overloads keep the filesystem calls from throwing; a path that cannot be
    // examined is then reported as not found.
    std::error_code ec;
    // Messages carry the name as the caller wrote it, not the mapped path. The checks run from
    // missing to directory to unreadable, so that each case gets its own error number.
    if (!fs::exists(file, ec)) kt::raiseVb(kt::vberr::FileNotFound, "文件未找到: " + hostName, kSource);
    if (fs::is_directory(file, ec)) kt::raiseVb(kt::vberr::PathFileAccessError, "路径/文件访问错误: " + hostName, kSource);
    const ExtensionRow* row = rowOf(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) kt::raiseVb(kt::vberr::PermissionDenied, "没有权限: " + hostName, kSource);
    // Zero filling keeps the five-byte comparisons below defined for a four-byte file: "{\rt" is
    // compared with a zero as its fifth byte and fails.
    char head[8] = {};
    in.read(head, sizeof head);
    const auto got = in.gcount();
    bool ok = false;
    // Four bytes is the length of the shortest signature, the ZIP one. An unknown extension or the
    // Text family skips the switch, so ok stays false and the file is refused.
    if (row && row->family != Family::Text && got >= 4) {
        switch (row->family) {
            // This signature fills the whole buffer, so a file shorter than eight bytes cannot
            // match.
            case Family::Ole2: ok = got == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0; break;
            // An encrypted Office Open XML document is an OLE2 file.
            case Family::Zip:
                ok = std::memcmp(head, "PK\x03\x04", 4) == 0 ||
                     (got == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0);
                break;
            case Family::Rtf: ok = std::memcmp(head, "{\\rtf", 5) == 0; break;
            case Family::Xml: ok = std::memcmp(head, "<?xml", 5) == 0; break;
            // Not reached, because the condition above leaves this family out; the case keeps the
            // switch complete over the enum.
            case Family::Text: break;
        }
    }
    // One message for an unknown extension, a file that is too short, and content that does not
    // fit its extension.
    if (!ok) fail("不是办公文档: " + hostName);
}

/// Helpers kept warm for the next frame of this process.
std::vector<std::unique_ptr<OfficeProcess>>& idleHelpers() {
    // Built on first use and shared by the frames of the process. There is no lock, so frames are
    // to be created, used and destroyed on one thread.
    static std::vector<std::unique_ptr<OfficeProcess>> pool;
    return pool;
}

}  // namespace

// Destroys the pooled helpers only; one that a living frame holds has been moved out of the pool
// and is not touched.
void stopIdleHelpers() { idleHelpers().clear(); }

namespace {

// Counts up for the life of the process, "FramerControl1", "FramerControl2" and so on, so a name
// is not used again after its frame has gone.
std::string nextSurfaceName() {
    static int n = 0;
    return "FramerControl" + std::to_string(++n);
}

// The key ties a row to the rest of the code: updateBar() finds the tool by it and barCommand()
// chooses the action by it. An empty icon or subBand means the setter is not called.
struct ToolRow {
    const char* key;
    // In the table below, 0 is given to buttons, 1 to the two menus that open a sub-band, 3 to the
    // combo boxes and 4 to separators.
    int kind;  // ToolKind number
    const char* caption;
    const char* tip;
    const char* icon;
    const char* subBand;
    bool menu;  // belongs to the menu bar (else the tool bar)
};

// The bar: the menus first, then the common commands.
constexpr ToolRow kBarTools[] = {
    {"mnuFile", 1, "文件(&F)", "", "", "bndFile", true},
    {"mnuEdit", 1, "编辑(&E)", "", "", "bndEdit", true},
    {"sepMenu", 4, "", "", "", "", true},
    {"btnSave", 0, "", "保存", "save", "", false},
    {"btnPrint", 0, "", "打印", "print", "", false},
    {"sep1", 4, "", "", "", "", false},
    {"btnUndo", 0, "撤销", "撤销", "", "", false},
    {"btnRedo", 0, "重做", "重做", "", "", false},
    {"sep2", 4, "", "", "", "", false},
    {"btnBold", 0, "B", "加粗", "", "", false},
    {"btnItalic", 0, "I", "倾斜", "", "", false},
    {"btnUnderline", 0, "U", "下划线", "", "", false},
    {"cboFont", 3, "", "字体", "", "", false},
    {"cboSize", 3, "", "字号", "", "", false},
    {"sep3", 4, "", "", "", "", false},
    {"btnAlignLeft", 0, "左", "左对齐", "", "", false},
    {"btnAlignCenter", 0, "中", "居中", "", "", false},
    {"btnAlignRight", 0, "右", "右对齐", "", "", false},
};

// The band must be one of the two names the constructor loops over; a row with any other name
// would get no tool.
struct MenuRow {
    const char* band;
    const char* key;
    const char* caption;
    // Otherwise it is an index into m_enabled. updateBar() leaves the enabled state of the -1 rows
    // alone.
    int fileCommand;  // -1: not a file command
};

constexpr MenuRow kMenuTools[] = {
    {"bndFile", "mnuNew", "新建", int(FileCommand::New)},
    {"bndFile", "mnuOpen", "打开...", int(FileCommand::Open)},
    {"bndFile", "mnuClose", "关闭", int(FileCommand::Close)},
    {"bndFile", "mnuSave", "保存", int(FileCommand::Save)},
    {"bndFile", "mnuSaveAs", "另存为...", int(FileCommand::SaveAs)},
    {"bndFile", "mnuPrint", "打印...", int(FileCommand::Print)},
    {"bndFile", "mnuPageSetup", "页面设置...", int(FileCommand::PageSetup)},
    {"bndFile", "mnuProperties", "属性", int(FileCommand::Properties)},
    {"bndEdit", "mnuUndo", "撤销", -1},
    {"bndEdit", "mnuRedo", "重做", -1},
    {"bndEdit", "mnuSelectAll", "全选", -1},
};

const char* const kFonts[] = {"宋体", "黑体", "楷体", "仿宋", "WenQuanYi Zen Hei", "Liberation Serif", "Liberation Sans", "DejaVu Sans"};
// The text of the chosen entry goes to the office as the value of the FontHeight argument, so
// entries must read as numbers; "10.5" is sent as it stands.
const char* const kSizes[] = {"9", "10.5", "12", "14", "16", "18", "22", "26", "36"};

}  // namespace

/// The bar's events: a click or a chosen entry becomes a bar command.
class BarSink : public kt::Dispatch {
public:
    // The frame is not owned. The pointer is good until the frame's destructor calls detach().
    explicit BarSink(FramerControl* frame) : m_frame(frame) {}
    const kt::TypeInfo& typeInfo() const override {
        // No members are declared: the events come in through invoke() and are told apart there by
        // their dispatch id.
        static const kt::TypeInfo t = kt::Members<BarSink>("BarSink", kt::Guid()).build();
        return t;
    }
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args args) override {
        // After detach() an event that still arrives is ignored, as is one without arguments.
        if (!m_frame || args.empty()) return {};
        // The first argument is expected to be the tool. Anything else makes the cast null and the
        // event is dropped.
        auto* tool = dynamic_cast<kt::toolbar::Tool*>(args[0].deref().dispatch());
        if (!tool) return {};
        // A click passes the key alone, a combo change also passes the chosen text. barCommand()
        // acts on the combo boxes only when there is a text, so clicking one changes nothing.
        if (id == kt::toolbar::dispid::kEvClick) m_frame->barCommand(tool->key());
        else if (id == kt::toolbar::dispid::kEvComboSelChange) m_frame->barCommand(tool->key(), tool->text());
        return {};
    }
    // The sink is reference counted and may outlive the frame, so the back pointer has to be cut
    // by hand.
    void detach() { m_frame = nullptr; }

private:
    FramerControl* m_frame;
};

// The order matters: the tools must exist before updateBar(), which uses btnSave and btnPrint
// without a null test, and both sites must exist before layout(), which moves them.
FramerControl::FramerControl()
    : m_surface(kt::forms::UserControl::create(nextSurfaceName())), m_view(std::make_unique<DocumentView>(*this)) {
    m_enabled.fill(true);
    m_surface->setLibraryName("DSOFramer");
    m_bar = kt::Ref<kt::toolbar::ActiveBar2>(new kt::toolbar::ActiveBar2);
    auto main = m_bar->addBand("bndMain");
    // Ids run on through both tables: the 18 rows of the bar get 1 to 18 and the menu entries go
    // on from 19.
    int id = 1;
    for (const auto& r : kBarTools) {
        auto tool = m_bar->addTool(id++, r.key);
        tool->setKind(std::int16_t(r.kind));
        tool->setCaption(r.caption);
        tool->setToolTipText(r.tip);
        if (*r.icon) tool->setIcon(r.icon);
        if (*r.subBand) tool->setSubBand(r.subBand);
        if (r.kind == 3) tool->setWidth(std::strcmp(r.key, "cboFont") == 0 ? 110 : 48);
        // Creating a tool does not place it; this call puts it into the band, by id and key.
        main->call("Tools").dispatch()->call("Add", {kt::Variant(std::int32_t(tool->toolId())), kt::Variant(r.key)});
    }
    for (const char* f : kFonts) m_bar->findTool("cboFont")->addItem(f, std::nullopt);
    for (const char* s : kSizes) m_bar->findTool("cboSize")->addItem(s, std::nullopt);
    // These names are the subBand values of mnuFile and mnuEdit, which is how a menu finds its
    // drop-down.
    for (const char* band : {"bndFile", "bndEdit"}) {
        auto b = m_bar->addBand(band);
        b->setType(std::int16_t(kt::toolbar::BandType::DropDown));
        for (const auto& m : kMenuTools) {
            if (std::strcmp(m.band, band) != 0) continue;
            auto tool = m_bar->addTool(id++, m.key);
            tool->setCaption(m.caption);
            b->call("Tools").dispatch()->call("Add", {kt::Variant(std::int32_t(tool->toolId())), kt::Variant(m.key)});
        }
    }
    // The frame keeps its own reference so that the destructor can still reach the sink to detach
    // it.
    m_sink = kt::Ref<BarSink>(new BarSink(this));
    m_bar->advise(m_sink);

    m_barSite = &m_surface->add<kt::forms::Site>("Bar");
    // The site is given a bare pointer to a view that belongs to the bar, and below to one that
    // belongs to m_view. The destructor clears both before the owners go.
    m_barSite->setView(&m_bar->view());
    m_docSite = &m_surface->add<kt::forms::Site>("Document");
    m_docSite->setView(m_view.get());
    // The lambda holds this, so the id is kept and the connection is ended first thing in the
    // destructor.
    m_resizeId = m_surface->onResize.connect([this] { layout(); });
    updateBar();
    layout();
}

// Cuts everything that could call back into the frame first, then deals with the helper.
FramerControl::~FramerControl() {
    m_surface->onResize.disconnect(m_resizeId);
    m_sink->detach();
    // The result of advise() is not kept; 1 stands for the constructor's connection, the only one
    // this code makes.
    m_bar->unadvise(1);
    m_barSite->setView(nullptr);
    m_docSite->setView(nullptr);
    // A script may still hold the object it got from ActiveDocument, so that object has to lose
    // its link to the frame.
    if (m_document) m_document->detach();
    if (m_process) {
        // A helper that still answers goes back to the pool, warm, without our document.
        bool healthy = m_process->running();
        // Calls the helper directly and not through office(), which would reset the view and throw
        // a translated error. An exception must not leave a destructor, so any failure just marks
        // the helper unfit for the pool.
        if (healthy && m_doc) {
            try { m_process->call({"close"}, std::chrono::seconds(10)); } catch (...) { healthy = false; }
        }
        // A helper that is not moved into the pool is destroyed together with m_process.
        if (healthy) idleHelpers().push_back(std::move(m_process));
    }
}

// The helper is fetched only when first needed: the one most recently put back in the pool if
// there is one, else a new one. The frame then holds it until its destructor runs.
OfficeProcess& FramerControl::process() {
    if (!m_process) {
        auto& pool = idleHelpers();
        if (!pool.empty()) {
            m_process = std::move(pool.back());
            pool.pop_back();
        } else {
            m_process = std::make_unique<OfficeProcess>();
        }
    }
    return *m_process;
}

// Shares the surface in twips: with a height of 6000 the bar takes 390 and the document 5610 below
// it. With a height of 300 the bar takes all 300 and the document gets 0, never a negative height.
void FramerControl::layout() {
    const float w = m_surface->scaleWidth(), h = m_surface->scaleHeight();
    const bool barShown = m_toolbars || m_menubar;
    const float barH = barShown ? std::min(kBarHeightTwips, h) : 0;
    m_barSite->setVisible(barShown);
    // A move that throws must not escape into the resize event or a property setter; the sites
    // keep whatever position they reached and the view is still invalidated.
    try {
        if (barShown) m_barSite->move(0, 0, w, barH);
        m_docSite->move(0, barH, w, std::max(0.0f, h - barH));
    } catch (...) {
    }
    m_view->invalidate();
}

// Brings the tools in line with m_menubar, m_toolbars and m_enabled, so every setter of these ends
// here. It finishes with layout() because the bar as a whole may have appeared or gone.
void FramerControl::updateBar() {
    for (const auto& r : kBarTools) {
        if (auto* t = m_bar->findTool(r.key)) t->setVisible(r.menu ? m_menubar : m_toolbars);
    }
    for (const auto& m : kMenuTools) {
        // The test also guards the index: -1 cast to size_t would lie far outside the array.
        if (m.fileCommand >= 0)
            if (auto* t = m_bar->findTool(m.key)) t->setEnabled(m_enabled[std::size_t(m.fileCommand)]);
    }
    // These two buttons have no row in kMenuTools, so the loop above does not reach them.
    m_bar->findTool("btnSave")->setEnabled(m_enabled[std::size_t(FileCommand::Save)]);
    m_bar->findTool("btnPrint")->setEnabled(m_enabled[std::size_t(FileCommand::Print)]);
    layout();
}

void FramerControl::documentChanged() { m_view->invalidate(); }

// The reference points into m_doc and ends with dropDocument(). Callers may hold it across
// office(), because when that drops the document it also throws, and the reference is not used
// again.
OpenDocumentInfo& FramerControl::requireDocument() {
    if (!m_doc) fail("没有打开的文档");
    return *m_doc;
}

// Read-only is the caller's wish from open(), protection is a separate flag; each has its own
// message.
void FramerControl::requireEditable() {
    auto& doc = requireDocument();
    if (doc.readOnly) fail("文档以只读方式打开，不能修改");
    if (doc.protectedReadOnly) fail("文档受保护，不能修改");
}

// The way to the helper for requests that need errors turned into COM errors. A failed command
// leaves the document open; a crash or a hang empties the frame.
protocol::Message FramerControl::office(protocol::Message request, std::chrono::milliseconds timeout) {
    try {
        return process().call(std::move(request), timeout);
    } catch (const OfficeError& e) {
        switch (e.kind()) {
            case OfficeError::Kind::NotFound: throw kt::ComError(kNoSuchMember, "集合所要求的成员不存在", kSource);
            // fail() does not return, so a refused command cannot fall into the crash handling
            // below.
            case OfficeError::Kind::Failed: fail(e.what());
            case OfficeError::Kind::Crashed:
            case OfficeError::Kind::Hung:
                break;
        }
        // The document went with the helper: the frame is empty and can start again.
        const bool had = m_doc.has_value();
        dropDocument();
        // Set after dropDocument(), which resets the view.
        m_view->setMessage(std::string(e.what()) + (had ? "。文档已关闭。" : ""));
        fail(std::string(e.what()) + (had ? "，文档已关闭" : ""));
    }
}

// Clears the frame's side only and sends nothing to the helper. The object is detached before the
// reference is let go, since a script may keep it alive.
void FramerControl::dropDocument() {
    if (m_document) m_document->detach();
    m_document = nullptr;
    m_doc.reset();
    m_view->reset();
}

// Takes over a document the helper has just made or loaded. The reply holds the kind, width and
// height in that order, and missing fields get defaults. The numbers are parsed before m_doc is
// set, so a malformed reply throws and leaves the frame without a document.
void FramerControl::adopt(protocol::Message reply, OpenDocumentInfo info) {
    // The clamp keeps the kind within the five names that showDialog() indexes with it: a reply of
    // "7" becomes 4.
    info.kind = reply.size() > 0 ? DocumentKind(std::clamp(std::stoi(reply[0]), 0, 4)) : DocumentKind::Other;
    info.widthTwips = reply.size() > 1 ? std::stol(reply[1]) : 0;
    info.heightTwips = reply.size() > 2 ? std::stol(reply[2]) : 0;
    // Goes up with each document, so an OfficeDocument carries a number that differs from that of
    // any later document in this frame.
    info.serial = ++m_serial;
    m_doc = std::move(info);
    m_document = kt::Ref<OfficeDocument>(new OfficeDocument(this, m_doc->serial));
    m_view->reset();
}

// Does nothing, without an error, while the document area is hidden or disabled.
void FramerControl::activate() {
    if (m_docSite->isShown() && m_docSite->isEnabledInTree()) m_docSite->setFocus();
}

kt::Ref<OfficeDocument> FramerControl::activeDocument() { return m_document; }

void FramerControl::createNew(const std::string& progId) {
    // Checked before close(), so an unknown ProgID leaves the current document open. Once close()
    // has run, a failing "new" leaves the frame empty.
    const std::string factory = factoryOf(progId);
    if (factory.empty()) fail("没有能处理 \"" + progId + "\" 的应用程序");
    if (m_doc) close();
    auto reply = office({"new", factory});
    OpenDocumentInfo info;
    // hostName stays empty, which marks the document as new: save() then asks for a file name.
    info.format = formatOfFactory(factory);
    adopt(std::move(reply), std::move(info));
}

void FramerControl::open(const std::string& document, bool readOnly, const std::string& progId) {
    if (document.empty()) fail("文件名无效");
    if (document.rfind("http://", 0) == 0 || document.rfind("https://", 0) == 0)
        fail("不支持从网址打开文档: " + document);
    // The file is mapped and checked while the old document is still open; only a file that passes
    // makes the frame close it.
    const fs::path file = kt::mapPath(document);
    checkOfficeFile(file, document);
    if (m_doc) close();
    auto reply = office({"load", fs::absolute(file).string()});
    OpenDocumentInfo info;
    info.hostName = document;
    info.file = fs::absolute(file);
    info.format = rowOf(file) ? rowOf(file)->format : "";
    // The flag is not sent to the helper. The frame enforces it itself, in save(),
    // requireEditable() and barCommand().
    info.readOnly = readOnly;
    (void)progId;  // the file's own type decides the application
    adopt(std::move(reply), std::move(info));
}

// Empty for an unknown extension, upon which the callers fall back to the document's own format.
std::string FramerControl::formatOfExtension(const fs::path& file) {
    const ExtensionRow* row = rowOf(file);
    return row ? row->format : std::string();
}

void FramerControl::writeCopy(const fs::path& target, const std::string& format) {
    // Called only for its error when nothing is open.
    requireDocument();
    // The office writes into our scratch folder; the atomic writer puts it in place.
    const fs::path scratch = process().folder() / "save";
    std::error_code ec;
    fs::create_directories(scratch, ec);
    const fs::path out = scratch / ("document." + format);
    // Removes what an earlier run left under this fixed name, so that old content cannot be read
    // back as the new result.
    fs::remove(out, ec);
    office({"saveas", out.string(), format}, std::chrono::seconds(120));
    std::string bytes;
    try {
        // The whole document passes through memory on its way to the target. The target is written
        // only after the office has finished and the bytes have been read, so a failure up to here
        // leaves it as it was.
        bytes = kt::readWholeFile(out, kSource);
    } catch (...) {
        fs::remove(out, ec);
        throw;
    }
    fs::remove(out, ec);
    kt::writeFileAtomic(target, bytes);
}

// Without a name it writes back to the document's own file and format; with a name it is a
// save-as, after which the document belongs to the new file.
void FramerControl::save(const std::string& saveAs, bool overwrite) {
    auto& doc = requireDocument();
    if (saveAs.empty()) {
        if (doc.hostName.empty()) fail("新文档没有文件名，请指定保存的文件名");
        if (doc.readOnly) fail("文档以只读方式打开，不能保存");
        writeCopy(doc.file, doc.format);
        return;
    }
    // Made absolute because doc.file is, and the two are compared below.
    const fs::path target = fs::absolute(kt::mapPath(saveAs));
    std::error_code ec;
    // Saving under the document's own path needs no overwrite flag; any other existing file does.
    if (!overwrite && fs::exists(target, ec) && target != doc.file)
        kt::raiseVb(kt::vberr::FileAlreadyExists, "文件已存在: " + saveAs, kSource);
    std::string format = formatOfExtension(target);
    // A target such as "report.bak" has no known extension, so it is written in the document's
    // present format, or as odt if there is none.
    if (format.empty()) format = doc.format.empty() ? "odt" : doc.format;
    writeCopy(target, format);
    // The document takes its new identity only after the write succeeded; if writeCopy() throws,
    // name, file and read-only state stay as they were.
    doc.hostName = saveAs;
    doc.file = target;
    doc.format = format;
    doc.readOnly = false;
    m_view->invalidate();
}

// Nothing is saved and nobody is asked. The frame ends up empty even if the helper reports an
// error, which still reaches the caller.
void FramerControl::close() {
    requireDocument();
    try {
        office({"close"}, std::chrono::seconds(30));
    } catch (...) {
        dropDocument();
        throw;
    }
    dropDocument();
}

// Settles the printer first, then has the office export a PDF into the scratch folder and hands
// that to the printer. A cancelled dialog or an unknown printer therefore costs no export.
void FramerControl::printOut(bool prompt, const std::string& printerName, int copies) {
    auto& doc = requireDocument();
    kt::printer::PrinterInfo printer;
    if (prompt) {
        kt::forms::PrintDialogRequest req;
        req.owner = m_surface.get();
        req.copies = std::max(1, copies);
        auto answer = kt::forms::showPrintDialog(req);
        if (!answer) return;  // the user cancelled: nothing printed
        // From here the dialog's count replaces the argument; printerName is not used at all when
        // the user is prompted.
        copies = answer->copies;
        // The dialog's choice when it is one of ours (a CUPS queue or the PDF
        // printer); a name we do not know means the default printer.
        try {
            printer = kt::printer::findPrinter(answer->printerName);
        } catch (const kt::printer::PrintError&) {
            printer = kt::printer::defaultPrinter();
        }
    } else {
        try {
            printer = kt::printer::findPrinter(printerName);
        } catch (const kt::printer::PrintError& e) {
            // Here the name came from the caller, so an unknown printer is an error and not a
            // reason to use the default one.
            fail(e.what());
        }
    }
    const fs::path scratch = process().folder() / "print";
    std::error_code ec;
    fs::create_directories(scratch, ec);
    const fs::path pdf = scratch / "document.pdf";
    fs::remove(pdf, ec);
    office({"saveas", pdf.string(), "pdf"}, std::chrono::seconds(120));
    // The job title is the last part of the name: "C:\docs\a.doc" gives "a.doc".
    std::string title = doc.hostName.empty() ? std::string("新文档") : doc.hostName.substr(kt::lastSeparator(doc.hostName) + 1);
    try {
        // A count of zero or less prints one copy.
        kt::printer::printPdf(printer, pdf, title, std::max(1, copies));
    } catch (const kt::printer::PrintError& e) {
        // Removed before fail(), which throws and would skip the removal below.
        fs::remove(pdf, ec);
        fail(e.what());
    }
    fs::remove(pdf, ec);
}

// Serves the Open dialog as well as the Save ones. The result is empty when the user cancels, and
// only the first file is returned.
std::string FramerControl::requestSaveName(kt::forms::FileDialogKind kind) {
    kt::forms::FileDialogRequest req;
    req.owner = m_surface.get();
    req.kind = kind;
    req.filters = kt::forms::parseFileFilter(
        "Office 文档|*.doc;*.docx;*.odt;*.rtf;*.xls;*.xlsx;*.ods;*.ppt;*.pptx;*.odp|所有文件 (*.*)|*.*");
    if (m_doc) req.fileName = m_doc->hostName;
    // The Save dialog itself asks about overwriting, which is why showDialog() then calls save()
    // with overwrite set.
    req.flags = kind == kt::forms::FileDialogKind::Save ? kt::forms::FileDialogFlags::OverwritePrompt
                                                        : kt::forms::FileDialogFlags::FileMustExist;
    auto answer = kt::forms::showFileDialog(req);
    return answer && !answer->files.empty() ? answer->files.front() : std::string();
}

// Each case returns or throws, so the error after the switch is met only by a value that is none
// of the enumerators.
void FramerControl::showDialog(DialogType type) {
    switch (type) {
        case DialogType::New: {
            // There are no templates to choose from: a new document of the same kind.
            const DocumentKind kind = m_doc ? m_doc->kind : DocumentKind::Text;
            // Any kind other than a spreadsheet or a presentation, or no document at all, gives a
            // text document. createNew() closes the current one.
            createNew(kind == DocumentKind::Spreadsheet ? "Excel.Sheet"
                      : kind == DocumentKind::Presentation ? "PowerPoint.Show" : "Word.Document");
            return;
        }
        case DialogType::Open: {
            const std::string name = requestSaveName(kt::forms::FileDialogKind::Open);
            if (!name.empty()) open(name, false, "");
            return;
        }
        case DialogType::Save:
        case DialogType::SaveCopy: {
            // Asked before the dialog, so the user does not choose a name when there is nothing to
            // save.
            requireDocument();
            const std::string name = requestSaveName(kt::forms::FileDialogKind::Save);
            if (name.empty()) return;
            if (type == DialogType::Save) {
                save(name, true);
            } else {
                // Unlike Save, a copy leaves the document's name, file and format alone; the next
                // plain save still goes to the old file.
                const fs::path target = kt::mapPath(name);
                std::string format = formatOfExtension(target);
                writeCopy(target, format.empty() ? m_doc->format : format);
            }
            return;
        }
        case DialogType::Print:
            printOut(true, "", 1);
            return;
        case DialogType::Properties: {
            auto& doc = requireDocument();
            // Indexed by the document's kind, which adopt() keeps between 0 and 4. A new kind
            // needs a name here and a wider clamp there.
            static const char* kinds[] = {"文字处理文档", "电子表格", "演示文稿", "绘图", "文档"};
            std::string text = "名称: " + (doc.hostName.empty() ? std::string("新文档") : doc.hostName) +
                               "\n类型: " + kinds[int(doc.kind)] + "\n格式: " + doc.format +
                               (doc.readOnly ? "\n只读" : "");
            kt::forms::msgBox(m_surface.get(), text, kt::forms::MsgBoxStyle::Information, std::string("属性"));
            return;
        }
        case DialogType::PageSetup:
            requireDocument();
            fail("页面设置对话框不可用");
    }
    kt::raiseVb(kt::vberr::InvalidPropertyValue, {}, kSource);
}

bool FramerControl::fileCommandEnabled(FileCommand c) const { return m_enabled[std::size_t(c)]; }

// Switches the command off for the bar only: barCommand() tests the flag, while save(), close()
// and the others do not look at it.
void FramerControl::setFileCommandEnabled(FileCommand c, bool enabled) {
    m_enabled[std::size_t(c)] = enabled;
    updateBar();
}

// Toolbars and menus share one bar, whose space goes to the document only when both are off.
void FramerControl::setToolbars(bool on) {
    m_toolbars = on;
    updateBar();
}

void FramerControl::setMenubar(bool on) {
    m_menubar = on;
    updateBar();
}

void FramerControl::setTitlebar(bool on) {
    m_titlebar = on;
    m_view->invalidate();
}

// Gives the name as the host passed it, not the mapped path, and an empty string for a new
// document. The test is repeated here because requireDocument() is not const.
std::string FramerControl::documentFullName() const {
    if (!m_doc) fail("没有打开的文档");
    return m_doc->hostName;
}

void FramerControl::barCommand(const std::string& key, const std::string& value) {
    // Bar commands come from the user: an error is shown, never thrown into the bar.
    try {
        auto fileCommand = [&](FileCommand c) { return m_enabled[std::size_t(c)]; };
        if (key == "btnSave" || key == "mnuSave") {
            if (!fileCommand(FileCommand::Save)) return;
            // A new document has no name to save under, so the dialog asks for one. With no
            // document at all, save() raises the error that is shown below.
            if (m_doc && m_doc->hostName.empty()) showDialog(DialogType::Save);
            else save("", false);
        } else if (key == "btnPrint" || key == "mnuPrint") {
            // The menu entry opens the print dialog; the button prints one copy without asking.
            if (fileCommand(FileCommand::Print)) printOut(key == "mnuPrint", "", 1);
        } else if (key == "mnuNew") {
            if (fileCommand(FileCommand::New)) showDialog(DialogType::New);
        } else if (key == "mnuOpen") {
            if (fileCommand(FileCommand::Open)) showDialog(DialogType::Open);
        } else if (key == "mnuClose") {
            // With nothing open the command is ignored instead of showing an error.
            if (fileCommand(FileCommand::Close) && m_doc) close();
        } else if (key == "mnuSaveAs") {
            if (fileCommand(FileCommand::SaveAs)) showDialog(DialogType::Save);
        } else if (key == "mnuPageSetup") {
            if (fileCommand(FileCommand::PageSetup)) showDialog(DialogType::PageSetup);
        } else if (key == "mnuProperties") {
            if (fileCommand(FileCommand::Properties)) showDialog(DialogType::Properties);
        } else {
            // Keys that are no file command are looked up here; a button and its menu entry lead
            // to the same office command.
            static const std::pair<const char*, const char*> kUno[] = {
                {"btnUndo", ".uno:Undo"},          {"mnuUndo", ".uno:Undo"},
                {"btnRedo", ".uno:Redo"},          {"mnuRedo", ".uno:Redo"},
                {"mnuSelectAll", ".uno:SelectAll"}, {"btnBold", ".uno:Bold"},
                {"btnItalic", ".uno:Italic"},      {"btnUnderline", ".uno:Underline"},
                {"btnAlignLeft", ".uno:LeftPara"}, {"btnAlignCenter", ".uno:CenterPara"},
                {"btnAlignRight", ".uno:RightPara"}};
            if (!m_doc) return;
            std::string command, args;
            for (const auto& [k, c] : kUno)
                if (key == k) command = c;
            // The combo boxes are missing from the table because their commands need the chosen
            // value as an argument.
            if (key == "cboFont" && !value.empty()) {
                command = ".uno:CharFontName";
                args = "{\"CharFontName.FamilyName\":{\"type\":\"string\",\"value\":\"" + value + "\"}}";
            } else if (key == "cboSize" && !value.empty()) {
                command = ".uno:FontHeight";
                args = "{\"FontHeight.Height\":{\"type\":\"float\",\"value\":\"" + value + "\"}}";
            }
            // Also the end for keys without an action, and for a combo box that came without a
            // value.
            if (command.empty()) return;
            // Selecting changes nothing in the document, so it stays possible in a read-only or
            // protected one; the other commands are dropped silently.
            if (command != ".uno:SelectAll" && (m_doc->readOnly || m_doc->protectedReadOnly)) return;
            office({"uno", command, args});
            documentChanged();
        }
    } catch (const kt::ComError& e) {
        // The message box may itself throw, and that must not reach the bar either.
        try {
            kt::forms::msgBox(m_surface.get(), e.description, kt::forms::MsgBoxStyle::Critical);
        } catch (...) {
        }
    }
}

// Builds the table of members by which a host calls the frame. It is static, so it is built on the
// first call and shared by all frames.
const kt::TypeInfo& FramerControl::info() {
    using F = FramerControl;
    namespace d = dispid;
    auto fileCommand = [](const kt::Variant& v) {
        const int i = kt::CLng(v);
        // Guards the index into m_enabled, as fileCommandEnabled() and its setter do not check it.
        if (i < 0 || i >= kFileCommandCount) kt::raiseVb(kt::vberr::InvalidPropertyValue, {}, kSource);
        return FileCommand(i);
    };
    static const kt::TypeInfo t =
        kt::Members<F>("_FramerControl", kIidFramer)
            .sub("Activate", d::kActivate, {}, [](F& f, kt::Args) { f.activate(); })
            .get("ActiveDocument", d::kActiveDocument, kt::VT_DISPATCH, [](F& f) {
                // With no document the property yields a null object, not an error, so a host can
                // test for it.
                auto doc = f.activeDocument();
                return doc ? kt::Variant(kt::Ref<kt::Dispatch>(doc.get())) : kt::Variant(nullptr);
            })
            .sub("CreateNew", d::kCreateNew, {kt::in("ProgIdOrTemplate", kt::VT_BSTR)},
                 [](F& f, kt::Args a) { f.createNew(a[0].bstr().utf8()); })
            .sub("Open", d::kOpen,
                 {kt::in("Document", kt::VT_BSTR), kt::opt("ReadOnly", kt::VT_BOOL, kt::Variant(false)),
                  kt::opt("ProgId", kt::VT_BSTR, kt::Variant("")), kt::opt("WebUsername", kt::VT_VARIANT),
                  kt::opt("WebPassword", kt::VT_VARIANT)},
                 [](F& f, kt::Args a) { f.open(a[0].bstr().utf8(), a[1].boolValue(), a[2].bstr().utf8()); })
            .sub("Save", d::kSave,
                 {kt::opt("SaveAsDocument", kt::VT_BSTR, kt::Variant("")),
                  kt::opt("OverwriteExisting", kt::VT_BOOL, kt::Variant(false)), kt::opt("WebUsername", kt::VT_VARIANT),
                  kt::opt("WebPassword", kt::VT_VARIANT)},
                 [](F& f, kt::Args a) { f.save(a[0].bstr().utf8(), a[1].boolValue()); })
            .sub("Close", d::kClose, {}, [](F& f, kt::Args) { f.close(); })
            .prop("Titlebar", d::kTitlebar, kt::VT_BOOL, [](F& f) { return kt::Variant(f.titlebar()); },
                  [](F& f, kt::Variant& v) { f.setTitlebar(v.boolValue()); })
            .prop("Toolbars", d::kToolbars, kt::VT_BOOL, [](F& f) { return kt::Variant(f.toolbars()); },
                  [](F& f, kt::Variant& v) { f.setToolbars(v.boolValue()); })
            .sub("ShowDialog", d::kShowDialog, {kt::in("DlgType", kt::VT_I4)}, [](F& f, kt::Args a) {
                const int type = a[0].i4();
                // Checked before the cast; the range 0 to 6 covers the seven dialogs that
                // showDialog() handles.
                if (type < 0 || type > 6) kt::raiseVb(kt::vberr::InvalidPropertyValue, {}, kSource);
                f.showDialog(DialogType(type));
            })
            .getIndexed("EnableFileCommand", d::kEnableFileCommand, {kt::in("Item", kt::VT_I4)}, kt::VT_BOOL,
                        [fileCommand](F& f, kt::Args a) { return kt::Variant(f.fileCommandEnabled(fileCommand(a[0]))); })
            .putIndexed("EnableFileCommand", d::kEnableFileCommand, {kt::in("Item", kt::VT_I4)}, kt::VT_BOOL,
                        [fileCommand](F& f, kt::Args a) { f.setFileCommandEnabled(fileCommand(a[0]), a[1].boolValue()); })
            .get("DocumentFullName", d::kDocumentFullName, kt::VT_BSTR, [](F& f) { return kt::Variant(f.documentFullName()); })
            .get("IsReadOnly", d::kIsReadOnly, kt::VT_BOOL,
                 [](F& f) { return kt::Variant(f.requireDocument().readOnly); })
            .prop("Menubar", d::kMenubar, kt::VT_BOOL, [](F& f) { return kt::Variant(f.menubar()); },
                  [](F& f, kt::Variant& v) { f.setMenubar(v.boolValue()); })
            .sub("PrintOut", d::kPrintOut,
                 {kt::opt("PromptUser", kt::VT_BOOL, kt::Variant(true)), kt::opt("PrinterName", kt::VT_BSTR, kt::Variant("")),
                  kt::opt("Copies", kt::VT_I4, kt::Variant(std::int32_t(1))), kt::opt("FromPage", kt::VT_VARIANT),
                  kt::opt("ToPage", kt::VT_VARIANT)},
                 [](F& f, kt::Args a) { f.printOut(a[0].boolValue(), a[1].bstr().utf8(), a[2].i4()); })
            .events("_FramerControlEvents", kIidFramerEvents, {})
            .build();
    return t;
}

}  // namespace kt::dsoframer
