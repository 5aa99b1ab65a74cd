/*
 * Wraps a DSOFramer control in a user control and forwards document, printing and property calls
 * to it by dispatch id. The constructor creates the frame, adopts its surface as a child and
 * tolerates failure at each of those steps, so the object can exist without a frame. After that,
 * calls go through frame(), which raises an error if there is none, and failures of the frame
 * reach the caller. The remembered document is the one piece of document state kept here, and
 * OpenWord alone sets it. info() maps script names and arguments to the methods.
 */
#include "ucoffice.h"

#include "common/comerror.h"
#include "common/convert.h"
#include "common/server.h"
#include "guids.h"
#include "platform/forms/error.h"
#include "platform/forms/menu.h"
#include "platform/forms/usercontrol.h"

namespace kt::officectl {

namespace {

// The frame's members this control calls.
constexpr kt::DispId kFrameActivate = 0x10001;
constexpr kt::DispId kFrameActiveDocument = 0x10002;
constexpr kt::DispId kFrameCreateNew = 0x10003;
constexpr kt::DispId kFrameOpen = 0x10004;
constexpr kt::DispId kFrameSave = 0x10005;
constexpr kt::DispId kFrameClose = 0x10009;
// Written once, with false, during construction; no method of the control passes it on.
constexpr kt::DispId kFrame1000B = 0x1000B;
constexpr kt::DispId kFrameToolbars = 0x1000C;
constexpr kt::DispId kFrameShowDialog = 0x1000E;
constexpr kt::DispId kFrameEnableFileCommand = 0x1000F;
constexpr kt::DispId kFrameMenubar = 0x10013;
constexpr kt::DispId kFramePrintOut = 0x10016;

// The counter runs for the life of the process, so a number is not reused after a control is
// destroyed: UCOffice1, UCOffice2 and so on.
std::string nextName() {
    static int n = 0;
    return "UCOffice" + std::to_string(++n);
}

// Swallows everything f throws. It serves creation and resize, where one failed step must not stop
// the rest; calls made by a client do not use it, since they have to report their errors.
template <class F>
void ignoringFailure(F f) {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

// A step of creation or resize on the frame's surface: one that fails, or finds no
// frame, is skipped.
template <class F>
void UCOffice::placeFrame(F step) {
    ignoringFailure([&] {
        if (m_frameSurface) step(*m_frameSurface);
    });
}

namespace {

// args is taken by value, so the array that kt::Args points to lives until invoke returns.
kt::Variant frameCall(kt::Dispatch& d, kt::DispId id, kt::InvokeKind kind, std::vector<kt::Variant> args = {}) {
    return d.invoke(id, kind, kt::Args(args.data(), args.size()));
}

}  // namespace

UCOffice::UCOffice() : m_surface(kt::forms::UserControl::create(nextName())) {
    m_surface->setLibraryName("ktJavaBody");
    auto& file = m_surface->addMenu("mFile", "文件(&F)");
    file.addItem("mFileOpen", "打开");
    m_surface->addMenu("mEdit", "编辑");
    // If creation throws, both m_frame and m_frameSurface stay null. A frame that is no
    // ControlSurface leaves just the surface null: dispatch calls still work, while placement is
    // skipped and SetFocus raises an error.
    ignoringFailure([&] {
        m_frame = kt::createObject("DSOFramer.FramerControl");
        if (auto* s = dynamic_cast<kt::forms::ControlSurface*>(m_frame.get())) {
            m_frameSurface = s->userControl();
            m_surface->adopt(m_frameSurface);
        }
    });
    // Creation: each step runs even when one before it failed.
    placeFrame([&](kt::forms::Control& f) { f.setTop(0); });
    placeFrame([&](kt::forms::Control& f) { f.setWidth(m_surface->scaleWidth()); });
    placeFrame([&](kt::forms::Control& f) { f.setHeight(m_surface->scaleHeight()); });
    placeFrame([&](kt::forms::Control& f) { f.setLeft(0); });
    // Without a frame, frame() itself throws here, and that is swallowed like a failure of the
    // call.
    ignoringFailure([&] { frameCall(frame(), kFrame1000B, kt::InvokeKind::PropertyPut, {kt::Variant(false)}); });
    ignoringFailure([&] { frameCall(frame(), kFrameMenubar, kt::InvokeKind::PropertyPut, {kt::Variant(true)}); });
    ignoringFailure([&] { m_surface->menu("mFile").setEnabled(false); });
    placeFrame([&](kt::forms::Control& f) { f.move(0, 0); });
    // Connected last, so resize() does not run through this handler during the set-up above. The
    // handler captures this, which is why the id is kept for the destructor.
    m_resizeId = m_surface->onResize.connect([this] { resize(); });
}

// The signal belongs to the surface, which others may still hold. Left connected, the handler
// would call into a destroyed object.
UCOffice::~UCOffice() { m_surface->onResize.disconnect(m_resizeId); }

// Fits the frame to the inner area, using the scale size and not the outer width and height. Each
// step is guarded on its own, so a rejected width does not keep the height from being set.
void UCOffice::resize() {
    placeFrame([&](kt::forms::Control& f) { f.setTop(0); });
    placeFrame([&](kt::forms::Control& f) { f.setLeft(0); });
    placeFrame([&](kt::forms::Control& f) { f.setWidth(m_surface->scaleWidth()); });
    placeFrame([&](kt::forms::Control& f) { f.setHeight(m_surface->scaleHeight()); });
}

// The common gate for dispatch calls: a missing frame becomes a Visual Basic "Object required"
// error instead of a null dereference.
kt::Dispatch& UCOffice::frame() const {
    if (!m_frame) kt::raiseVb(kt::vberr::ObjectRequired, {}, "ktJavaBody");
    return *m_frame;
}

// Arguments arrive as references to the caller's variants. deref() passes the frame the value
// behind them, here and in the other forwarding methods.
void UCOffice::CreateNew(kt::Variant& progId) { frameCall(frame(), kFrameCreateNew, kt::InvokeKind::Method, {progId.deref()}); }

// The order matters: the document is fetched after the open and stored last. If either call
// throws, m_activeDocument keeps its previous value.
void UCOffice::OpenWord(kt::Variant& document, kt::Variant& readw) {
    frameCall(frame(), kFrameOpen, kt::InvokeKind::Method, {document.deref(), readw.deref()});
    kt::Variant doc = frameCall(frame(), kFrameActiveDocument, kt::InvokeKind::PropertyGet);
    m_activeDocument = kt::Ref<kt::Dispatch>(doc.dispatch());
}

void UCOffice::PrintOut(kt::Variant& prompt) { frameCall(frame(), kFramePrintOut, kt::InvokeKind::Method, {prompt.deref()}); }

// Works on the surface and not through dispatch, so it tests m_frameSurface itself. FormsError is
// translated into a Visual Basic error with the same message; other exceptions pass unchanged.
void UCOffice::SetFocus() {
    if (!m_frameSurface) kt::raiseVb(kt::vberr::ObjectRequired, {}, "ktJavaBody");
    try {
        m_frameSurface->setFocus();
    } catch (const kt::forms::FormsError& e) {
        // A control that is hidden or disabled cannot take the focus.
        kt::raiseVb(kt::vberr::InvalidCall, e.what(), "ktJavaBody");
    }
}

void UCOffice::ShowDialog(kt::Variant& dlgType) { frameCall(frame(), kFrameShowDialog, kt::InvokeKind::Method, {dlgType.deref()}); }

void UCOffice::CloseWrd() { frameCall(frame(), kFrameClose, kt::InvokeKind::Method); }

void UCOffice::Save() { frameCall(frame(), kFrameSave, kt::InvokeKind::Method); }

void UCOffice::Activate() { frameCall(frame(), kFrameActivate, kt::InvokeKind::Method); }

// Answers from the remembered reference without asking the frame, so it raises no error when the
// frame is missing and still returns the document after CloseWrd.
kt::Variant UCOffice::ActiveDocument() const {
    return m_activeDocument ? kt::Variant(m_activeDocument) : kt::Variant(nullptr);
}

bool UCOffice::Toolbars() { return kt::CBool(frameCall(frame(), kFrameToolbars, kt::InvokeKind::PropertyGet)); }

void UCOffice::setToolbars(kt::Variant& value) {
    frameCall(frame(), kFrameToolbars, kt::InvokeKind::PropertyPut, {value.deref()});
}

bool UCOffice::EnableFileCommand(kt::Variant& item) {
    return kt::CBool(frameCall(frame(), kFrameEnableFileCommand, kt::InvokeKind::PropertyGet, {item.deref()}));
}

// The index comes first and the new value last, the same order in which the table hands over a[0]
// and a[1].
void UCOffice::setEnableFileCommand(kt::Variant& item, kt::Variant& value) {
    frameCall(frame(), kFrameEnableFileCommand, kt::InvokeKind::PropertyPut, {item.deref(), value.deref()});
}

bool UCOffice::Menubar() { return kt::CBool(frameCall(frame(), kFrameMenubar, kt::InvokeKind::PropertyGet)); }

void UCOffice::setMenubar(kt::Variant& value) { frameCall(frame(), kFrameMenubar, kt::InvokeKind::PropertyPut, {value.deref()}); }

const kt::TypeInfo& UCOffice::info() {
    using U = UCOffice;
    // Built on the first call and shared by all instances. The number after each name is its
    // dispatch id, and the get and put of EnableFileCommand must share 11 to form one property.
    // Optional parameters carry defaults, so the lambdas can read a[1] of OpenWord or a[0] of
    // PrintOut even when the caller left them out: readw becomes 0 and the printer prompt True.
    static const kt::TypeInfo t =
        kt::Members<U>("_UCOffice", kIidUCOffice)
            .olderIids({kIidUCOfficeOld})
            .sub("CreateNew", 1, {kt::ref("ProgId", kt::VT_BSTR)}, [](U& u, kt::Args a) { u.CreateNew(a[0]); })
            .sub("OpenWord", 2, {kt::ref("Document", kt::VT_BSTR), kt::optRef("readw", kt::VT_I2, kt::Variant(std::int16_t(0)))},
                 [](U& u, kt::Args a) { u.OpenWord(a[0], a[1]); })
            .sub("PrintOut", 3, {kt::optRef("PromptToSelectPrinter", kt::VT_BOOL, kt::Variant(true))},
                 [](U& u, kt::Args a) { u.PrintOut(a[0]); })
            .sub("SetFocus", 4, {}, [](U& u, kt::Args) { u.SetFocus(); })
            .sub("ShowDialog", 5, {kt::ref("DlgType", kt::VT_I4)}, [](U& u, kt::Args a) { u.ShowDialog(a[0]); })
            .sub("CloseWrd", 6, {}, [](U& u, kt::Args) { u.CloseWrd(); })
            .sub("Save", 7, {}, [](U& u, kt::Args) { u.Save(); })
            .sub("Activate", 8, {}, [](U& u, kt::Args) { u.Activate(); })
            .get("ActiveDocument", 9, kt::VT_DISPATCH, [](U& u) { return u.ActiveDocument(); })
            .prop("Toolbars", 10, kt::VT_BOOL, [](U& u) { return kt::Variant(u.Toolbars()); },
                  [](U& u, kt::Variant& v) { u.setToolbars(v); })
            .getIndexed("EnableFileCommand", 11, {kt::ref("Item", kt::VT_I4)}, kt::VT_BOOL,
                        [](U& u, kt::Args a) { return kt::Variant(u.EnableFileCommand(a[0])); })
            .putIndexed("EnableFileCommand", 11, {kt::ref("Item", kt::VT_I4)}, kt::VT_BOOL,
                        [](U& u, kt::Args a) { u.setEnableFileCommand(a[0], a[1]); })
            .prop("Menubar", 12, kt::VT_BOOL, [](U& u) { return kt::Variant(u.Menubar()); },
                  [](U& u, kt::Variant& v) { u.setMenubar(v); })
            .events("__UCOffice", kIidUCOfficeEvents, {})
            .build();
    return t;
}

}  // namespace kt::officectl
