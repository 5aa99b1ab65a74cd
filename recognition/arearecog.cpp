// AreaRecognition.
//
// Contents:
//   field menu     - SetFieldMenu, the menu's items wired to mnuPropName_Click
//   drag           - what a finished drag on the page does
//   recognition    - setFieldComm (form-open path), mnuPropName_Click (field path)
//   engine         - AddOcrEngine, its removal
//   area bitmap    - SaveAreaAsTempBmp, SaveTempArea
#include "arearecog.h"

#include <cstdlib>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/server.h"
#include "fileupdate.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/menu.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/usercontrol.h"
#include "platform/picture/pictureobject.h"
#include "recognitionhost.h"
#include "resultids.h"
#include "scancore/componentids.h"
#include "scancore/viewercore.h"

namespace kt::recognition {

using namespace kt::scancore;

namespace {

// Names of the design-time menu and of its item array. Item 0 comes from the design and is never
// removed here, while items 1 and up are created and removed by code.
constexpr const char* kMenu = "mnuPopUP";
constexpr const char* kItem = "mnuPropName";
/// Options of the engine's region: the character set, and an area read as one block.
constexpr int kCharset = 5103, kAreaMode = 0;
/// The area engine's place on the control: invisible, out of the way.
const forms::RectF kEngineBounds{5000, 5000, 1, 1};

Variant i2(int v) { return Variant(static_cast<std::int16_t>(v)); }
Variant i4(std::int32_t v) { return Variant(v); }

// Raised where a looked-up node turns out to be null, so that the surrounding trap reports it
// under its own label.
[[noreturn]] void objectNotSet() { raiseVb(91, "对象变量或 With 块变量未设置"); }

/// The text of the child element `name` of a node; error 91 when there is none.
std::string childText(Dispatch& node, const char* name) {
    Ref<Dispatch> child = objectOf(node.call("selectSingleNode", {Variant(name)}));
    if (!child) objectNotSet();
    return CStr(child->get("text"));
}

}  // namespace

AreaRecognition::AreaRecognition(RecognitionHost& host) : m_host(host) {
    // Item 0 is wired once, here, because it survives every rebuild. SetFieldMenu connects only
    // the items it adds; wiring item 0 there as well would run one choice several times.
    connectItem(popup().item(kItem, 0));
}

AreaRecognition::~AreaRecognition() {
    try {
        // An exception leaving a destructor would end the process, so a failed removal is
        // swallowed.
        removeEngine();
    } catch (const std::exception&) {
    }
}

forms::Menu& AreaRecognition::popup() const { return m_host.core().surface()->menu(kMenu); }

void AreaRecognition::connectItem(forms::Menu& item) {
    const int index = item.index();
    // The index is copied, so the handler doesn't depend on the item itself. It does hold this
    // object's address, which stays fixed because the class can't be copied.
    item.onClick.connect([this, index] { mnuPropName_Click(index); });
}

// --- field menu -----------------------------------------------------------------------------

void AreaRecognition::ClearFieldMenu() {
    forms::Menu& menu = popup();
    // Runs from the highest index down to 1. With three fields the array count is 3, so items 2
    // and 1 go and item 0 stays.
    for (int i = menu.arrayCount(kItem) - 1; i >= 1; --i)
        if (menu.findItem(kItem, i)) menu.removeItem(kItem, i);
    // This caption is also the sign that no fields are defined: dragged() compares item 0 with it
    // before opening the menu.
    menu.item(kItem, 0).setCaption(kNoFields);
}

void AreaRecognition::SetFieldMenu(Dispatch& props) {
    m_host.core().trap("SetFieldMenu", [&] {
        forms::Menu& menu = popup();
        // A second build (InitData again) starts from the design-time item alone, so
        // that no field of earlier definitions is left behind.
        ClearFieldMenu();
        // An empty list skips the loop, so item 0 keeps the caption that ClearFieldMenu gave it
        // and dragged() still sees a menu without fields.
        const std::int32_t count = CLng(props.get("length"));
        for (std::int32_t i = 0; i < count; ++i) {
            Ref<Dispatch> prop = objectOf(props.get("item", {i4(i)}));
            if (!prop) objectNotSet();
            const std::string name = childText(*prop, "name");
            // The first field reuses the design-time item, which already has its handler. Field i
            // therefore always sits at index i.
            if (i == 0) {
                menu.item(kItem, 0).setCaption(name);
                continue;
            }
            forms::Menu& item = menu.addItem(kItem, {}, i);
            connectItem(item);
            item.setCaption(name);
        }
    });
}

// --- drag -------------------------------------------------------------------------------------

void AreaRecognition::dragged(const DragPoints& p) {
    // Stored before any test because the recognition reads the points from here later, through
    // loadArea(), and isn't passed them.
    m_points = p;
    // Both directions have to reach 3 pixels: a drag 40 wide and 2 high is ignored, one of 3 by 3
    // goes on.
    if (std::abs(p.y1 - p.y2) < 3 || std::abs(p.x2 - p.x1) < 3) return;
    if (m_host.formOpen()) {
        setFieldComm();
        return;
    }
    forms::Menu& menu = popup();
    if (menu.item(kItem, 0).caption() == kNoFields) {
        clearSelection();
        return;
    }
    // A chosen item runs mnuPropName_Click before this returns.
    m_host.core().surface()->popupMenu(menu);
}

// Draws a selection of zero size at the origin, which replaces the one the user dragged.
void AreaRecognition::clearSelection() {
    callById(m_host.core().imgView(), view::kDrawSelectionRect, {i4(0), i4(0), i4(0), i4(0)});
}

// --- recognition --------------------------------------------------------------------------------

void AreaRecognition::loadArea() {
    const std::string name = SaveAreaAsTempBmp(m_points.x1, m_points.x2, m_points.y1, m_points.y2);
    const std::string path = m_host.core().tempPath(name);
    Dispatch& engine = *m_engine;
    putById(engine, ocr::kPageCount, i2(1));
    callById(engine, ocr::kSetPicture, {i2(1), Variant(picture::loadPicture(path))});
    const Variant w = getById(engine, ocr::kImageWidth);
    const Variant h = getById(engine, ocr::kImageHeight);
    callById(engine, ocr::kSetRegion,
             {i2(0), i2(0), Variant(CInt(w)), Variant(CInt(h)), i2(0), i2(kCharset), i2(kAreaMode)});
}

void AreaRecognition::setFieldComm() {
    m_host.core().trap("setFieldComm", [&] {
        // AddOcrEngine reports its own failure, so nothing more is said here.
        if (!AddOcrEngine()) return;
        loadArea();
        // The host is told after the area is loaded and before the reading starts.
        m_host.firePreAreaRecog();
        callById(*m_engine, ocr::kRecognize);
        // This path trims the text and joins its lines by dropping each line break;
        // mnuPropName_Click passes the text on as read.
        const std::string text =
            Replace(Trim(CStr(callById(*m_engine, ocr::kGetText, {i2(1)}))), "\r\n", "");
        const std::tm now = localNow();
        m_host.writeLog(shortDate(now) + " " + longTime(now) + "   识别结果：" + text);
        m_host.fireAreaRecog(text);
        // Reached only when the steps above succeed. After an error the engine stays in place, and
        // the next AddOcrEngine returns true at once and reuses it.
        removeEngine();
    });
}

void AreaRecognition::mnuPropName_Click(int index) {
    m_host.core().trap("mnuPropName_Click", [&] {
        if (!m_engine && !AddOcrEngine()) {
            m_host.core().ShowMsgBox("识别失败！", forms::MsgBoxStyle::OkOnly);
            return;
        }
        loadArea();
        callById(*m_engine, ocr::kRecognize);
        const std::string text = CStr(callById(*m_engine, ocr::kGetText, {i2(1)}));
        // The page count is reset only now, when the text has already been copied out of the
        // engine.
        putById(*m_engine, ocr::kPageCount, i2(0));
        // The item's caption is the field name that SetFieldMenu took from the definitions, and it
        // serves as the key of the target field.
        m_host.SetDataIntomsfField(popup().item(kItem, index).caption(), text);
        removeEngine();
        m_host.noteResult();
    });
}

// --- engine -------------------------------------------------------------------------------------

bool AreaRecognition::AddOcrEngine() {
    if (m_engine) return true;
    bool ok = false;
    m_host.core().trap("AddOcrEngine", [&] {
        Ref<Dispatch> engine = createObject(kProgIdOcr);
        // Added to the control's own controls as "KtOCRCtl", out of sight.
        auto& holder = m_host.core().surface()->add<forms::PictureBox>("KtOCRCtl");
        holder.setBorderStyle(0);
        holder.setBoundsTwips(kEngineBounds);
        holder.setVisible(false);
        // Holder and engine are stored as soon as they exist, so that removeEngine() below can
        // undo a half-finished setup if adopting the surface or starting the job raises.
        m_engineHolder = &holder;
        m_engine = engine;
        if (auto* cs = dynamic_cast<forms::ControlSurface*>(engine.get())) holder.adopt(cs->userControl());
        callById(*engine, ocr::kNewJob);
        ok = true;
    });
    if (!ok) removeEngine();
    return ok;
}

void AreaRecognition::removeEngine() {
    // Can be called at any time, also twice or after a partial setup. The member is cleared before
    // the holder is removed, so a repeated call finds nothing left to remove.
    if (m_engineHolder) {
        forms::PictureBox* holder = m_engineHolder;
        m_engineHolder = nullptr;
        m_host.core().surface()->remove(*holder);
    }
    m_engine = nullptr;
}

// --- area bitmap ------------------------------------------------------------------------------

std::string AreaRecognition::SaveAreaAsTempBmp(std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2) {
    std::string name;
    ViewerCore& core = m_host.core();
    core.trap("SaveAreaAsTempBmp", [&] {
        // Passed by reference, so the folder needs a variable of its own that lives through the
        // call.
        Variant folder(core.settings().tempFolder);
        const std::string unused =
            CStr(callById(core.imgAdmin(), admin::kGetUniqueName, {Variant::byRef(&folder), Variant("~Kt"), Variant("bmp")}));
        const std::string path = core.tempPath(unused);
        // The area goes straight into its file: the user's clipboard is left alone.
        SaveTempArea(x1, x2, y1, y2, path);
        clearSelection();
        // Rewritten as an uncompressed bitmap in the page type of the shown page.
        Dispatch& edit = core.imgTempEdit();
        // The file is loaded and saved over itself, so the cut must already be on disk. Afterwards
        // the edit control is emptied and no longer refers to the temporary file.
        putById(edit, view::kImage, Variant(path));
        callById(edit, view::kDisplay);
        callById(edit, view::kSaveAs,
                 {Variant(path), i2(3), Variant(CInt(getById(core.imgView(), view::kImageType))), i2(1), i2(0),
                  Variant(false)});
        callById(edit, view::kClearDisplay);
        putById(edit, view::kImage, Variant(std::string{}));
        // Comes after the last rewrite, so the plug-in is handed the final file. The name is set
        // after that, which is why a failure in any step trapped here returns an empty one.
        FileUpdate(path);
        name = unused;
    });
    return name;
}

bool AreaRecognition::SaveTempArea(std::int16_t x1, std::int16_t x2, std::int16_t y1, std::int16_t y2,
                                   const std::string& path) {
    bool ok = false;
    ViewerCore& core = m_host.core();
    core.trap("SaveTempArea", [&] {
        // The zoom is a percentage and the drag is in display pixels. At 50 percent the factor is
        // 0.5, so 100 display pixels become 200 pixels of the page image.
        const float zoom = CSng(getById(core.imgView(), view::kZoom)) / 100.0f;
        auto pixels = [&](int v) { return CLng(Variant(static_cast<float>(v) / zoom)); };
        // The drag may run in any direction; the smaller coordinates give the corner and the
        // absolute differences the size.
        const std::int32_t left = pixels(std::min(x1, x2)), top = pixels(std::min(y1, y2));
        const std::int32_t width = pixels(std::abs(x1 - x2)), height = pixels(std::abs(y1 - y2));
        Ref<Dispatch> proc = createObject(kClsidImgProcess);
        callById(*proc, proc::kOpen, {Variant(core.workingPath())});
        // The view counts pages from 1 and this component from 0, so shown page 3 is passed as 2.
        putById(*proc, proc::kPage, i4(CLng(getById(core.imgView(), view::kPage)) - 1));
        callById(*proc, proc::kSaveAreaAsBmp, {i4(left), i4(top), i4(width), i4(height), Variant(path)});
        ok = true;
    });
    return ok;
}

}  // namespace kt::recognition
