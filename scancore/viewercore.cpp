// ViewerCore.
//
// Contents:
//   creation     - surface, child components placed in sites, events connected
//   tools        - lookup by key, enabled / visible / text, building the bands
//   layout       - UserControl_Resize, ShowViewMode, the view-mode commands
//   pages        - EnablePageDisplay, previous / next, thumbnails, scroll rule, page box
//   zoom         - zoom tools, zoom list, zoom box
//   toolbar      - the toolbar's events and the click dispatch
//   errors       - DisplayError, ShowMsgBox, trap
//   wheel hook   - the page view's wheel while it has the focus
#include "viewercore.h"

#include <cstdio>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/paths.h"
#include "common/server.h"
#include "platform/forms/error.h"
#include "componentids.h"
#include "platform/forms/application.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/menu.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"

namespace kt::scancore {

namespace {

/// Height of the toolbar along the top of the working surface, in twips.
constexpr float kToolbarHeight = 390;
/// The splitter's design geometry.
const forms::RectF kSplitter{2040, 360, 45, 7215};
/// The hidden image edit control that cuts areas.
const forms::RectF kTempEdit{720, 480, 30, 135};

// A ComError is shown by its description field, any other exception by its what() text.
std::string errorText(const std::exception& e) {
    if (auto* c = dynamic_cast<const ComError*>(&e)) return c->description;
    return e.what();
}

std::string str(const Variant& v) { return CStr(v); }

}  // namespace

// Gives the bare number; callers append the percent sign.
std::string zoomText(float zoom) { return CStr(Variant(zoom)); }

// --- creation ------------------------------------------------------------------------------

ViewerCore::ViewerCore(ModuleSettings& settings, ViewerOptions options, std::vector<BandDef> bands)
    : m_settings(settings), m_options(std::move(options)), m_surface(forms::UserControl::create(m_options.surfaceName)) {
    m_surface->setLibraryName(m_options.libraryName);
    m_picToolBar = &m_surface->add<forms::PictureBox>("picToolBar");
    m_picToolBar->setBorderStyle(0);
    m_picToolBar->setBoundsTwips(m_options.picToolBar);
    // The order matters: buildToolbar() fills m_toolbar and connectEvents() advises sinks to the
    // components and uses m_viewSite, all of which exist only after createComponents().
    createComponents();
    buildToolbar(bands);
    connectEvents();
    // Connected last, because UserControl_Resize() uses the sites without testing them for null.
    // Each resize is also the moment to look whether the surface has come onto a form.
    m_resizeConnection = m_surface->onResize.connect([this] {
        watchForm();
        UserControl_Resize();
    });
}

// Ties the saving of held changes to the unloading of the form. It runs at each resize, so it
// returns at once when there is no form yet or the form is the one already watched; otherwise
// every resize would add another handler.
void ViewerCore::watchForm() {
    forms::Form* form = m_surface->form();
    if (!form || m_watchedForm.lock().get() == form) return;
    m_watchedForm = std::static_pointer_cast<forms::Form>(form->shared_from_this());
    // The handler stays connected to the form, which may outlive this object. The weak token tells
    // it then not to use the captured `this`.
    std::weak_ptr<const int> alive = m_alive;
    form->onUnload.connect([this, alive](bool& cancel) {
        // A cancelled unload keeps the form open, so nothing is saved for it.
        if (!cancel && !alive.expired()) KtImgView_Close();
    });
}

ViewerCore::~ViewerCore() {
    removeWheelHook();
    m_surface->onResize.disconnect(m_resizeConnection);
    // Dropping a sink does not unadvise it. Without this step a component could still fire into
    // handlers that hold a dangling `this`.
    for (auto& s : m_sinks) s->disconnect();
    // The components' views leave our sites before the components go.
    for (forms::Site* s : {m_toolbarSite, m_indexSite, m_viewSite, m_tempEditSite})
        if (s) s->setView(nullptr);
}

// Shows a component inside our own surface: the view is taken from a site within the component's
// user control and set into a new site called `name` under the parent. Raises E_NOINTERFACE when
// the component is no ControlSurface or shows no view; a parent that is no container fails in the
// cast.
forms::Site& ViewerCore::placeComponent(forms::Control& parentControl, Dispatch& component, const std::string& name) {
    auto& parent = dynamic_cast<forms::Container&>(parentControl);
    auto* cs = dynamic_cast<forms::ControlSurface*>(&component);
    if (!cs) raise(E_NOINTERFACE, "the component \"" + name + "\" has no surface to place");
    forms::SiteView* view = nullptr;
    // The first site that has a view wins; sites still without one are passed over.
    for (const auto& c : cs->userControl()->controls())
        if (auto* s = dynamic_cast<forms::Site*>(c.get()); s && s->view()) {
            view = s->view();
            break;
        }
    if (!view) raise(E_NOINTERFACE, "the component \"" + name + "\" shows no view");
    auto& site = parent.add<forms::Site>(name);
    site.setView(view);
    return site;
}

// Makes the five components and places four of them. The administration control gets no site and
// is used through its members alone. Two image edit controls are made: the page view, and a second
// one that stays hidden here.
void ViewerCore::createComponents() {
    m_toolbar = createObject(kProgIdToolbar);
    m_imgIndex = createObject(kProgIdThumbnail);
    m_imgView = createObject(kProgIdImgEdit);
    m_imgTempEdit = createObject(kProgIdImgEdit);
    m_imgAdmin = createObject(kProgIdAdmin);

    const float w = m_options.picToolBar.width;
    m_toolbarSite = &placeComponent(*m_picToolBar, *m_toolbar, "KttbrControl");
    m_toolbarSite->setBoundsTwips({0, 0, w, kToolbarHeight});
    m_toolbarSite->setVisible(false);  // until InitData
    m_indexSite = &placeComponent(*m_picToolBar, *m_imgIndex, "KtImgIndex");
    m_indexSite->setBoundsTwips(m_options.strip);
    m_indexSite->setVisible(false);
    // Without this option m_cmdbar stays null, which is why the layout and view-mode code tests it
    // before each use.
    if (m_options.splitter) {
        m_cmdbar = &m_picToolBar->add<forms::PictureBox>("cmdbar");
        m_cmdbar->setBorderStyle(0);
        m_cmdbar->setBoundsTwips(kSplitter);
        m_cmdbar->setBackColor(forms::SystemColor::ButtonFace);
        m_cmdbar->setMousePointer(forms::MousePointer::SizeWE);
    }
    m_viewSite = &placeComponent(*m_picToolBar, *m_imgView, "KtImgView");
    m_viewSite->setBoundsTwips(m_options.view);
    m_viewSite->setVisible(false);
    m_tempEditSite = &placeComponent(*m_picToolBar, *m_imgTempEdit, "KtImgTempEdit");
    m_tempEditSite->setBoundsTwips(kTempEdit);
    m_tempEditSite->setVisible(false);

    m_lblLoading = &m_picToolBar->add<forms::Label>("lblLoading");
    m_lblLoading->setBoundsTwips(m_options.label);
    m_lblLoading->setCaption("正在载入扫描件……");
    m_lblLoading->setAlignment(2);
    m_lblLoading->setBackStyle(0);
    // The font is changed on a copy, which takes effect only when set back with setFont().
    forms::Font f = m_lblLoading->font();
    f.name = "宋体";
    f.size = 14;
    m_lblLoading->setFont(f);

    // The field menu, filled from the field definitions and popped up over the page.
    forms::Menu& popup = m_surface->addMenu("mnuPopUP", "mnuPopUP");
    popup.setVisible(false);
    popup.addItem("mnuPropName", "表头属性", 0);
}

// Joins component events to the handler methods. EventSink::on() throws for a name the component
// does not have, so a misspelt event name makes the constructor fail instead of being silently
// ignored.
void ViewerCore::connectEvents() {
    // The toolbar's events carry the tool as first argument; a missing or null one raises
    // E_POINTER. This is evaluated before the called handler enters its own trap(), so that error
    // is not shown by DisplayError().
    auto toolArg = [](Args a) -> Dispatch& {
        Dispatch* t = a.empty() ? nullptr : a[0].dispatch();
        if (!t) raise(E_POINTER);
        return *t;
    };
    auto bar = EventSink::connect(*m_toolbar);
    bar->on("Click", [=, this](Args a) { KttbrControl_Click(toolArg(a)); })
        .on("ComboDrop", [=, this](Args a) { KttbrControl_ComboDrop(toolArg(a)); })
        .on("ComboSelChange", [=, this](Args a) { KttbrControl_ComboSelChange(toolArg(a)); })
        .on("ToolGotFocus", [=, this](Args a) { KttbrControl_ToolGotFocus(toolArg(a)); })
        .on("ToolLostFocus",
            [=, this](Args a) {
                // No trap of its own: an error abandons the handler.
                try {
                    KttbrControl_ToolLostFocus(toolArg(a));
                } catch (const std::exception&) {
                }
            })
        .on("ToolKeyDown", [=, this](Args a) {
            // A shorter argument list is ignored, since two more arguments are handed on by
            // reference after the tool.
            if (a.size() < 3) return;
            KttbrControl_ToolKeyDown(toolArg(a), a[1], a[2]);
        });
    m_sinks.push_back(bar);

    auto index = EventSink::connect(*m_imgIndex);
    index->on("Click", [this](Args a) { KtImgIndex_Click(a.empty() ? 0 : CLng(a[0])); })
        .on("DblClick", [this](Args a) { KtImgIndex_DblClick(a.empty() ? 0 : CLng(a[0])); });
    m_sinks.push_back(index);

    auto view = EventSink::connect(*m_imgView);
    // KtImgView_Scroll() has no trap() around its property read, so a failure there is dropped
    // here without a message.
    view->on("Scroll", [this](Args) {
        try {
            KtImgView_Scroll();
        } catch (const std::exception&) {
        }
    });
    view->on("Close", [this](Args) { KtImgView_Close(); });
    // Unpacks button, shift state, x and y, and ignores an event with fewer arguments. The
    // coordinates are read as 32-bit values because they are twips, which can exceed the 16-bit
    // limit of 32767.
    auto mouse = [](Args a, auto handler) {
        if (a.size() < 4) return;
        handler(CInt(a[0]), CInt(a[1]), CLng(a[2]), CLng(a[3]));
    };
    view->on("MouseDown", [this, mouse](Args a) {
        mouse(a, [this](int b, int s, int x, int y) { KtImgView_MouseDown(b, s, x, y); });
    });
    view->on("MouseUp", [this, mouse](Args a) {
        mouse(a, [this](int b, int s, int x, int y) { KtImgView_MouseUp(b, s, x, y); });
    });
    m_sinks.push_back(view);

    // The hook lives only while the page view has the focus, so that the wheel sends page keys in
    // that state alone.
    m_viewSite->onGotFocus.connect([this] { installWheelHook(); });
    m_viewSite->onLostFocus.connect([this] { removeWheelHook(); });
}

std::string ViewerCore::tempPath(const std::string& name) const { return joinPath(m_settings.tempFolder, name); }

// --- tools ---------------------------------------------------------------------------------

void ViewerCore::buildToolbar(const std::vector<BandDef>& bands) {
    Ref<Dispatch> bandsObj = objectOf(getById(*m_toolbar, tool::kBands));
    // One count runs through all bands, separators included, and on to the tools on no band. Bands
    // of 3 and 2 tools get ids 1 to 3 and 4 to 5; Help then gets 6 and btnVer 7.
    std::int32_t id = 0;
    auto addTool = [&](Dispatch& tools, const ToolDef& t) {
        Ref<Dispatch> obj = objectOf(callById(tools, tool::kAdd, {Variant(++id), Variant(t.key)}));
        putById(*obj, tool::kToolControlType, Variant(t.kind));
        putById(*obj, tool::kToolCaption, Variant(t.caption));
        putById(*obj, tool::kToolToolTipText, Variant(t.tooltip));
        // An empty icon, a width of 0 and an empty sub-band mean "not given": the property is not
        // put, and the tool keeps what the toolbar gave it.
        if (*t.icon) putById(*obj, tool::kToolIcon, Variant(t.icon));
        if (t.width) putById(*obj, tool::kToolWidth, Variant(t.width));
        if (*t.subBand) putById(*obj, tool::kToolSubBand, Variant(t.subBand));
        // Separators have an empty key and are not kept, as nothing looks them up.
        if (*t.key) m_tools[t.key] = obj;
    };
    for (const BandDef& b : bands) {
        Ref<Dispatch> band = objectOf(callById(*bandsObj, tool::kAdd, {Variant(b.key)}));
        putById(*band, tool::kBandCaption, Variant(b.caption));
        putById(*band, tool::kBandType, Variant(b.type));
        Ref<Dispatch> tools = objectOf(getById(*band, tool::kBandTools));
        for (const ToolDef& t : b.tools) addTool(*tools, t);
    }
    // Tools on no band.
    Ref<Dispatch> all = objectOf(getById(*m_toolbar, tool::kTools));
    addTool(*all, {"Help", kButton, "帮助", "帮助", "help"});
    addTool(*all, {"btnVer", kButton, "", "", "about"});
}

// Tools made by buildToolbar() come from the m_tools map; any other is asked of the toolbar once
// and then kept. The map holds a reference to the object, so the returned reference stays good
// while the entry is there. A null item raises E_POINTER.
Dispatch& ViewerCore::tool(const std::string& key) {
    if (auto it = m_tools.find(key); it != m_tools.end()) return *it->second;
    Ref<Dispatch> tools = objectOf(getById(*m_toolbar, tool::kTools));
    Ref<Dispatch> t = objectOf(getById(*tools, tool::kItem, {Variant(key)}));
    if (!t) raise(E_POINTER);
    m_tools[key] = t;
    return *t;
}

void ViewerCore::setToolEnabled(const std::string& key, bool enabled) {
    putById(tool(key), tool::kToolEnabled, Variant(enabled));
}
void ViewerCore::setToolVisible(const std::string& key, bool visible) {
    putById(tool(key), tool::kToolVisible, Variant(visible));
}
// The tool is disabled as well as hidden. EnablePageDisplay() may enable it again later, but does
// not make it visible.
void ViewerCore::hideTool(const std::string& key) {
    setToolVisible(key, false);
    setToolEnabled(key, false);
}
bool ViewerCore::toolEnabled(const std::string& key) { return CBool(getById(tool(key), tool::kToolEnabled)); }
bool ViewerCore::toolVisible(const std::string& key) { return CBool(getById(tool(key), tool::kToolVisible)); }
std::string ViewerCore::toolText(const std::string& key) { return str(getById(tool(key), tool::kToolText)); }
void ViewerCore::setToolText(const std::string& key, const std::string& text) {
    // The same text again would only repaint the bar.
    Dispatch& t = tool(key);
    if (str(getById(t, tool::kToolText)) == text) return;
    putById(t, tool::kToolText, Variant(text));
}

// Goes through the keys in order; if one fails, the exception leaves those after it unchanged.
void ViewerCore::enableTools(const std::vector<const char*>& keys, bool enabled) {
    for (const char* k : keys) setToolEnabled(k, enabled);
}

// --- layout and view modes --------------------------------------------------------------------

void ViewerCore::UserControl_Resize() {
    try {
        // Mode 0 means that none was chosen yet: the first pass settles on 3, page view and
        // thumbnails side by side.
        if (m_viewMode == 0) m_viewMode = 3;
        const float w = m_surface->scaleWidth();
        const float h = m_surface->scaleHeight();
        // Below 400 twips the earlier layout is left as it is; ShowViewMode() applies the same
        // limit.
        if (w < 400) return;
        m_picToolBar->setWidth(w);
        m_toolbarSite->setWidth(m_picToolBar->width());
        m_picToolBar->setHeight(h);
        // What is left under the toolbar less a margin of 400 twips: a height of 6000 with the 390
        // toolbar gives 6000 - 390 - 400 = 5210. A surface lower than 790 gives 0, not a negative
        // height.
        const float paneHeight = std::max(0.0f, h - m_toolbarSite->height() - 400);
        m_viewSite->setHeight(paneHeight);
        m_indexSite->setHeight(paneHeight);
        // Comes before the switch, because it gives a single pane the full width, which cases 1
        // and 2 then reduce by 200. With no page shown it returns early, and the switch still
        // sizes the panes for later.
        ShowViewMode(m_viewMode);
        switch (m_viewMode) {
        case 1:
            m_viewSite->setLeft(0);
            m_viewSite->setWidth(std::max(0.0f, w - 200));
            break;
        case 2: m_indexSite->setWidth(std::max(0.0f, w - 200)); break;
        case 3: layoutMixed(w); break;
        default: break;
        }
    } catch (const std::exception&) {
        // The layout pass ends silently.
    }
}

// Gives the strip a fifth of the width and the page view the rest. For w = 10000 the strip is 2000
// wide, the splitter starts at 2010, the page view at 2020, and its width is 10000 - 2020 - 10 =
// 7970. Without a splitter the page view also starts at 2020. The strip's own left edge is not
// taken into account.
void ViewerCore::layoutMixed(float w) {
    m_indexSite->setWidth(w / 5);
    if (m_cmdbar) {
        m_cmdbar->setLeft(m_indexSite->width() + 10);
        m_viewSite->setLeft(m_cmdbar->left() + 10);
        m_cmdbar->setHeight(m_indexSite->height());
    } else {
        m_viewSite->setLeft(m_indexSite->width() + 20);
    }
    m_viewSite->setWidth(std::max(0.0f, w - m_viewSite->left() - 10));
}

// Shows and hides the panes for `mode` and sets the tools that depend on it. It does not store the
// mode: callers set m_viewMode themselves, and a later resize lays out by that value. With no page
// or a narrow surface it changes nothing.
void ViewerCore::ShowViewMode(std::int16_t mode) {
    trap("ShowViewMode", [&] {
        const float w = m_surface->scaleWidth();
        if (w < 400 || m_currentPage == 0) return;
        // Deleting is offered from a right of 2 upwards; mode 2 leaves the delete tool as it was.
        const bool canDelete = m_settings.right > 1;
        // In mixed view the page view starts 10 twips right of the splitter's left
        // edge: the splitter lies above it there, so that the whole bar takes the drag,
        // and behind the panes in the other modes, where it has nothing to split.
        if (m_cmdbar && mode >= 1 && mode <= 3)
            m_cmdbar->zOrder(mode == 3 ? forms::ZOrderPosition::Front : forms::ZOrderPosition::Back);
        switch (mode) {
        case 1:
            m_viewSite->setLeft(0);
            m_viewSite->setWidth(w);
            m_viewSite->setVisible(true);
            m_indexSite->setVisible(false);
            setToolEnabled("btnDelPage", canDelete);
            enableTools({"btnRotateLeft", "btnRotateRight", "btnReLean", "cboZoom"}, true);
            break;
        case 2:
            m_indexSite->setWidth(w);
            m_indexSite->setVisible(true);
            m_viewSite->setVisible(false);
            // These tools act on the page view, which is hidden in this mode.
            enableTools({"btnRotateLeft", "btnRotateRight", "btnReLean", "cboZoom"}, false);
            break;
        case 3:
            layoutMixed(w);
            m_indexSite->setVisible(true);
            m_viewSite->setVisible(true);
            setToolEnabled("btnDelPage", canDelete);
            enableTools({"btnRotateLeft", "btnRotateRight", "btnReLean", "cboZoom"}, true);
            break;
        default: break;
        }
    });
}

void ViewerCore::btnView_Click() {
    trap("btnView_Click", [&] {
        // Steps 1, 2, 3 and back to 1; a mode of 0 also becomes 1.
        m_viewMode = m_viewMode >= 3 ? 1 : m_viewMode + 1;
        ShowViewMode(m_viewMode);
    });
}

void ViewerCore::btnPageView_Click() {
    trap("btnPageView_Click", [&] {
        m_viewMode = 1;
        ShowViewMode(1);
        // ShowViewMode() changes only the stacking of the splitter, so its visibility is set here
        // and in the two commands below.
        if (m_cmdbar) m_cmdbar->setVisible(false);
    });
}

void ViewerCore::btnIndexView_Click() {
    trap("btnIndexView_Click", [&] {
        m_viewMode = 2;
        ShowViewMode(2);
        if (m_cmdbar) m_cmdbar->setVisible(false);
    });
}

void ViewerCore::btnMixView_Click() {
    trap("btnMixView_Click", [&] {
        m_viewMode = 3;
        ShowViewMode(3);
        if (m_cmdbar) m_cmdbar->setVisible(true);
    });
}

// --- pages -------------------------------------------------------------------------------------

void ViewerCore::showPageNumber() {
    // The number is our own m_currentPage, the total is read from the page view: page 3 of 12
    // shows as "3/12".
    const std::int32_t count = CLng(getById(*m_imgView, view::kPageCount));
    setToolText("txtPageNumber", std::to_string(m_currentPage) + "/" + std::to_string(count));
}

// Brings the page view, thumbnail strip and tools to one page; page 0 means no document and only
// switches the tools off. Callers set m_currentPage first: the page view is given `page`, but the
// arrows, the strip and the page box go by m_currentPage, so the two must agree.
void ViewerCore::EnablePageDisplay(std::int16_t page, bool rebuildThumbnails) {
    trap(m_options.pageDisplayLabel, [&] {
        const std::vector<const char*> always = {"btnView",    "btnDelPage",    "btnSaveAs",   "btnPrint",
                                                 "btnTextOCR", "btnPrevPage",   "txtPageNumber", "btnNextPage"};
        std::vector<const char*> paged = {"btnRotateLeft", "btnRotateRight", "btnReLean", "cboZoom"};
        if (m_options.zoomToolsFollowPage) paged.insert(paged.end(), {"btnzoomin", "btnzoomout", "btnPrintCurPage"});
        if (page == 0) {
            enableTools(always, false);
            enableTools(paged, false);
            return;
        }
        enableTools(always, true);
        // With only thumbnails shown, these tools keep the disabled state ShowViewMode() gave
        // them.
        if (m_viewMode != 2) enableTools(paged, true);
        Dispatch& v = *m_imgView;
        putById(v, view::kPage, Variant(std::int32_t(page)));
        // Image type 1 gets scale algorithm 2, every other type 0. Page and algorithm are put
        // before kDisplay is called, so that the page is drawn with both.
        const bool blackAndWhite = CLng(getById(v, view::kImageType)) == 1;
        putById(v, view::kScaleAlgorithm, Variant(std::int32_t(blackAndWhite ? 2 : 0)));
        callById(v, view::kDisplay);
        setToolText("cboZoom", zoomText(CSng(getById(v, view::kZoom))) + "%");
        // The page view can report a failure by status without throwing. A status of 255 is shown
        // as "FF"; a negative one is printed as its unsigned 32-bit pattern. The return leaves the
        // strip and the page box untouched.
        const std::int32_t status = CLng(getById(v, view::kStatusCode));
        if (status != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(status));
            ShowMsgBox(std::string(" (ImgView error ") + hex + ")", forms::MsgBoxStyle::Critical, "错误");
            return;
        }
        Dispatch& strip = *m_imgIndex;
        // Needed when the document changed. Plain page changes pass false and keep the thumbnails,
        // which would otherwise all be generated again at each step.
        if (rebuildThumbnails) {
            putById(strip, thumb::kImage, getById(v, view::kImage));
            callById(strip, thumb::kClearThumbs);
            callById(strip, thumb::kGenerateThumbs, {Variant(std::int32_t(0))});
        }
        const std::int32_t count = CLng(getById(v, view::kPageCount));
        // Both arrows were switched on with the `always` list; this corrects them at the ends. A
        // document of one page gets both disabled.
        setToolEnabled("btnPrevPage", m_currentPage != 1);
        setToolEnabled("btnNextPage", m_currentPage != count);
        // The old selection is cleared first, so that the current page alone is marked.
        callById(strip, thumb::kClearSelection);
        putById(strip, thumb::kThumbSelected, Variant(true), {Variant(std::int32_t(m_currentPage))});
        callById(strip, thumb::kScrollToThumb, {Variant(std::int32_t(m_currentPage)), Variant(std::int32_t(1))});
        setToolText("txtPageNumber", std::to_string(m_currentPage) + "/" + std::to_string(count));
    });
}

void ViewerCore::btnPrevPage_Click() {
    trap("btnPrevPage_Click", [&] {
        // The scroll rule also comes here from the top of a page, so page 1 must end quietly.
        if (m_currentPage == 1) return;
        m_currentPage = static_cast<std::int16_t>(m_currentPage - 1);
        putById(*m_imgView, view::kPage, Variant(std::int32_t(m_currentPage)));
        EnablePageDisplay(m_currentPage, false);
        // EnablePageDisplay() reports its own errors and returns normally, so the page box gets
        // the new number even after a failed display.
        showPageNumber();
    });
}

void ViewerCore::btnNextPage_Click() {
    trap("btnNextPage_Click", [&] {
        // The count is read at each click, so pages added meanwhile are reached. On the last page
        // nothing happens, also when the call comes from the scroll rule.
        if (m_currentPage == CLng(getById(*m_imgView, view::kPageCount))) return;
        m_currentPage = static_cast<std::int16_t>(m_currentPage + 1);
        putById(*m_imgView, view::kPage, Variant(std::int32_t(m_currentPage)));
        EnablePageDisplay(m_currentPage, false);
        showPageNumber();
    });
}

void ViewerCore::KtImgIndex_Click(std::int32_t page) {
    trap("KtImgIndex_Click", [&] {
        resetPointerTools();
        // Page 0, also used when the event came without arguments, names no thumbnail: the click
        // then only ends the pointer mode.
        if (page == 0) return;
        m_currentPage = CInt(Variant(page));
        EnablePageDisplay(m_currentPage, false);
    });
}

// Switches from thumbnails alone to the single page. It does not set the page itself;
// m_currentPage stays as the last selection left it.
void ViewerCore::KtImgIndex_DblClick(std::int32_t page) {
    trap("KtImgIndex_DblClick", [&] {
        if (page != 0 && m_viewMode == 2) {
            m_viewMode = 1;
            ShowViewMode(1);
        }
    });
}

// Turns pages by scrolling past an edge. The same position above 0 twice running means the bottom
// was reached: at 120, 300, 300 the first two are stored and the third goes to the next page.
// Position 0 goes to the previous page.
void ViewerCore::KtImgView_Scroll() {
    if (m_currentPage == 0) return;
    const std::int16_t s = CInt(getById(*m_imgView, view::kScrollY));
    if (s == m_lastScroll && m_lastScroll > 0) {
        btnNextPage_Click();
        // Forgotten after the turn, so that an equal position on the new page is not taken for a
        // repeat.
        m_lastScroll = 0;
    } else if (s == 0) {
        btnPrevPage_Click();
    } else {
        m_lastScroll = s;
    }
}

// Runs at each key in the page box but acts only on key codes 13 and 108, and only with a page
// shown. Text that is no number, too long or outside 1 to the page count gets one and the same
// message.
void ViewerCore::txtPageNumber_TextChange(int keyCode) {
    trap("txtPageNumber_TextChange", [&] {
        if (m_currentPage == 0 || (keyCode != 13 && keyCode != 108)) return;
        const std::string s = toolText("txtPageNumber");
        const std::string t = Trim(s);
        bool ok = IsNumeric(Variant(t));
        // InStr counts from 1 and gives 0 when there is no point. "123.4" has its point at 4 and
        // passes, "1234.5" at 5 does not; without a point four characters are the limit. Plain
        // digits thus stay at 9999 or less, within the 16-bit page number.
        if (ok && InStr(s, ".") > 4) ok = false;
        if (ok && InStr(s, ".") == 0 && Len(s) > 4) ok = false;
        if (ok) {
            const std::int16_t n = CInt(Variant(t));
            const std::int32_t count = CLng(getById(*m_imgView, view::kPageCount));
            if (n > count || n < 1) {
                ok = false;
            } else {
                m_currentPage = n;
                EnablePageDisplay(m_currentPage, false);
            }
        }
        if (!ok) {
            ShowMsgBox("输入值无效！", forms::MsgBoxStyle::Critical, "提示");
            // The current page is put back without the total, because the box still takes a
            // number; the total returns when the focus leaves.
            setToolText("txtPageNumber", std::to_string(m_currentPage));
        }
    });
}

// --- zoom --------------------------------------------------------------------------------------

void ViewerCore::btnzoomin_Click() {
    const float z = CSng(getById(*m_imgView, view::kZoom)) * 2;
    // Doubling from 100 passes 200, 400 and so on up to 6400; the next step, 12800, is refused and
    // the zoom stays.
    if (z >= 6554) {
        ShowMsgBox("超出最高范围，不能再放大！", forms::MsgBoxStyle::OkOnly);
        return;
    }
    putById(*m_imgView, view::kZoom, Variant(z));
    callById(*m_imgView, view::kRefresh);
    setToolText("cboZoom", zoomText(z) + "%");
}

void ViewerCore::btnzoomout_Click() {
    const float z = CSng(getById(*m_imgView, view::kZoom)) / 2;
    // Halving from 100 passes 50, 25, 12.5 and 6.25 down to 3.125; the next step, 1.5625, is
    // refused.
    if (z < 2) {
        ShowMsgBox("超出最低范围，不能再缩小！", forms::MsgBoxStyle::OkOnly);
        return;
    }
    putById(*m_imgView, view::kZoom, Variant(z));
    callById(*m_imgView, view::kRefresh);
    setToolText("cboZoom", zoomText(z) + "%");
}

// Applies a typed zoom on key codes 13 and 108. "150%" loses its sign, passes the checks as 150,
// is put as the zoom and shown again as "150%". The limits on length are those of the page box,
// here applied to the trimmed text without the sign.
void ViewerCore::cboZoom_TextChange(int keyCode) {
    trap("cboZoom_TextChange", [&] {
        if (keyCode != 13 && keyCode != 108) return;
        const std::string s = Trim(Replace(Trim(toolText("cboZoom")), "%", ""));
        bool ok = IsNumeric(Variant(s));
        if (ok && InStr(s, ".") > 4) ok = false;
        if (ok && InStr(s, ".") == 0 && Len(s) > 4) ok = false;
        if (ok) {
            const std::int32_t n = CLng(Variant(s));
            // Accepts 2 to 6500, which also keeps the CInt below within 16 bits.
            if (n > 1 && n < 6501) {
                putById(*m_imgView, view::kZoom, Variant(static_cast<float>(CInt(Variant(s)))));
                callById(*m_imgView, view::kDisplay);
                setToolText("cboZoom", s + "%");
            } else {
                ok = false;
            }
        }
        if (!ok) {
            ShowMsgBox("输入错误！", forms::MsgBoxStyle::Critical, "提示");
            // Refused input is replaced by the zoom the page view really has.
            setToolText("cboZoom", zoomText(CSng(getById(*m_imgView, view::kZoom))) + "%");
        }
    });
}

// --- toolbar ----------------------------------------------------------------------------------

void ViewerCore::KttbrControl_Click(Dispatch& clicked) {
    resetPointerTools();
    // picToolBar holds the toolbar, the strip and the page view, so disabling it blocks input to
    // them all while a command runs.
    if (m_options.disableDuringCommand) m_picToolBar->setEnabled(false);
    // The surface comes back even when a command's report fails in turn.
    struct Reenable {
        ViewerCore* self;
        ~Reenable() {
            if (self->m_options.disableDuringCommand) self->m_picToolBar->setEnabled(true);
        }
    } reenable{this};
    trap("KttbrControl_Click", [&] {
        // View, zoom and page commands are handled here and the others go to runCommand(). Help
        // has an empty branch, so that it does not reach runCommand().
        const std::string key = str(getById(clicked, tool::kToolKey));
        if (key == "btnzoomin") btnzoomin_Click();
        else if (key == "btnzoomout") btnzoomout_Click();
        else if (key == "btnView") btnView_Click();
        else if (key == "btnPageView") btnPageView_Click();
        else if (key == "btnIndexView") btnIndexView_Click();
        else if (key == "btnMixView") btnMixView_Click();
        else if (key == "btnPrevPage") btnPrevPage_Click();
        else if (key == "btnNextPage") btnNextPage_Click();
        else if (key == "Help") {
        } else runCommand(key);
    });
}

// Keys not listed, such as btnOpen or btnTextOCR, do nothing here.
void ViewerCore::runCommand(const std::string& key) {
    if (key == "btnPrintCurPage") btnPrintCurPage_Click();
    else if (key == "btnSaveAs") btnSaveAs_Click();
    else if (key == "btnPrint") btnPrint_Click();
    else if (key == "btnRotateLeft") btnRotateLeft_Click();
    else if (key == "btnRotateRight") btnRotateRight_Click();
}

void ViewerCore::KttbrControl_ComboDrop(Dispatch& t) {
    trap("KttbrControl_ComboDrop", [&] {
        resetPointerTools();
        if (m_currentPage == 0) return;
        // The list is refilled at every drop; without clearing it the six entries would pile up.
        callById(t, tool::kToolClear);
        for (const char* z : {"25%", "50%", "75%", "100%", "200%", "400%"})
            callById(t, tool::kToolAddItem, {Variant(z)});
    });
}

void ViewerCore::KttbrControl_ComboSelChange(Dispatch& t) {
    trap("KttbrControl_ComboSelChange", [&] {
        resetPointerTools();
        if (m_currentPage == 0) return;
        const std::int32_t index = CLng(getById(t, tool::kToolListIndex));
        const std::string entry = str(getById(t, tool::kToolList, {Variant(index)}));
        // The entry "75%" becomes "75" and then a zoom of 75.
        const std::int16_t z = CInt(Variant(Replace(Trim(entry), "%", "")));
        putById(*m_imgView, view::kZoom, Variant(static_cast<float>(z)));
        callById(*m_imgView, view::kDisplay);
    });
}

// Replaces "3/12" by the plain "3" for editing, since the key handler accepts only a numeric text.
void ViewerCore::KttbrControl_ToolGotFocus(Dispatch& t) {
    trap("KttbrControl_ToolGotFocus", [&] {
        resetPointerTools();
        if (str(getById(t, tool::kToolKey)) == "txtPageNumber")
            putById(t, tool::kToolText, Variant(std::to_string(m_currentPage)));
    });
}

// Puts the total back behind the page number. It writes m_currentPage, so a number typed but not
// confirmed by key is discarded.
void ViewerCore::KttbrControl_ToolLostFocus(Dispatch& t) {
    if (str(getById(t, tool::kToolKey)) != "txtPageNumber") return;
    const std::int32_t count = CLng(getById(*m_imgView, view::kPageCount));
    putById(t, tool::kToolText, Variant(std::to_string(m_currentPage) + "/" + std::to_string(count)));
}

void ViewerCore::KttbrControl_ToolKeyDown(Dispatch& t, Variant& keyCode, Variant&) {
    trap("KttbrControl_ToolKeyDown", [&] {
        const std::string key = str(getById(t, tool::kToolKey));
        if (key == "txtPageNumber") txtPageNumber_TextChange(CInt(keyCode));
        else if (key == "cboZoom") cboZoom_TextChange(CInt(keyCode));
    });
}

// Ends the current pointer mode, in our own state and in the page view. The handlers for clicks on
// the bar or a thumbnail, for the zoom list and for a tool gaining focus call it before their own
// work.
void ViewerCore::resetPointerTools() {
    m_mouseMode = 0;
    putById(*m_imgView, view::kAnnotationType, Variant(std::int32_t(0)));
}

// --- errors ----------------------------------------------------------------------------------

int ViewerCore::ShowMsgBox(const std::string& text, int style, const std::string& caption) {
    // An empty caption is passed as no caption at all, not as an empty title.
    std::optional<std::string> c;
    if (!caption.empty()) c = caption;
    return forms::msgBox(m_surface.get(), text, style, c);
}

// The message comes first: if the box throws, neither the enabling nor logError() is reached, and
// after a toolbar click Reenable then restores the surface.
void ViewerCore::DisplayError(const std::string& label, const std::string& description) {
    ShowMsgBox(label + "\r\n" + description, forms::MsgBoxStyle::Critical, "错误");
    if (!m_picToolBar->enabled()) m_picToolBar->setEnabled(true);
    logError(label, description);
}

// Ignores both arguments, so nothing is recorded here.
void ViewerCore::logError(const std::string&, const std::string&) {}

// Runs a handler body and turns its exceptions into a message headed by `label`. Traps nest: the
// inner one uses up the error, and the outer body goes on as if the call had succeeded. Code that
// must stop after a failed step therefore cannot rely on an exception from a trapped method.
void ViewerCore::trap(const std::string& label, const std::function<void()>& body) {
    try {
        body();
    } catch (const forms::FormsError&) {
        // A box that a script left unanswered is the script's error, not the command's.
        throw;
    } catch (const std::exception& e) {
        DisplayError(label, errorText(e));
    }
}

// --- wheel hook ------------------------------------------------------------------------------

void ViewerCore::installWheelHook() {
    // A connection id of 0 means no hook; a repeated focus event must not add a second one, or
    // each notch would send two keys.
    if (m_wheelConnection) return;
    // Runs before the page view's own wheel handling, as a window hook does.
    m_wheelConnection = m_viewSite->onMouseWheel.connect([](const forms::MouseWheelEvent& e) {
        // The high word is the signed wheel distance: 0x0078 is 120, one notch up, and 0xFF88 is
        // -120, one notch down. The whole value is compared, so a held key or button in the low
        // word, or a larger distance, sends nothing.
        const std::uint32_t wParam = e.wParam();
        if (wParam == 0xFF880000u) forms::app().sendKeys("{PGDN}");
        else if (wParam == 0x00780000u) forms::app().sendKeys("{PGUP}");
    });
}

void ViewerCore::removeWheelHook() {
    if (!m_wheelConnection) return;
    m_viewSite->onMouseWheel.disconnect(m_wheelConnection);
    // Back to 0, so that the next focus installs the hook again and a second removal, as from the
    // destructor, does nothing.
    m_wheelConnection = 0;
}

}  // namespace kt::scancore
