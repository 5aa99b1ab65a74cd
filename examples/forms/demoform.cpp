// The example form: construction, painting, input handling and the headless script.
#include <algorithm>

#include "demoform.h"

#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/label.h"
#include "platform/forms/menu.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"

namespace kt::examples {

using namespace kt::forms;

namespace {

// The upper page limit for the status text, the wheel and the check of typed numbers; pages count
// from 1.
constexpr int kPageCount = 3;

// The handlers keep a reference to d, so the DemoForm must stay at its address while its windows
// can raise events. create() ensures that by building it on the heap before calling this.
void buildAbout(DemoForm& d) {
    d.about = Form::create("frmAbout");
    Form& f = *d.about;
    f.setCaption("关于示例");
    f.setBorderStyle(BorderStyle::FixedDialog);
    f.move(3000, 3000, 4200, 1800);
    auto& text = f.add<Label>("lblText");
    text.setCaption("Kt 控件框架示例，版本 1.0");
    text.move(240, 240, 3600, 360);
    auto& close = f.add<CommandButton>("cmdClose");
    close.setCaption("关闭(&C)");
    close.move(2880, 1080, 1095, 420);
    close.setCancel(true);
    close.onClick.connect([&d] {
        d.log.push_back("cmdClose_Click");
        // Hiding keeps the form and its handlers, so the menu can show the same window again.
        d.about->hide();
    });
    f.onQueryUnload.connect([&d](bool& cancel, UnloadMode mode) {
        d.log.push_back("frmAbout_QueryUnload " + std::to_string(static_cast<int>(mode)));
        // Only the window's own close box is turned into a hide. Other unload reasons are not
        // cancelled, which leaves a way to unload the form for good.
        if (mode == UnloadMode::FormControlMenu) {
            cancel = true;
            d.about->hide();
        }
    });
}

// Brings everything that shows the page or zoom up to date, so handlers call it after changing
// either. It also overwrites the text box with the "2/3" form, discarding anything typed there.
void setStatus(DemoForm& d) {
    d.form->controlAs<Label>("lblStatus").setCaption("第 " + std::to_string(d.page) + " 页，缩放 " +
                                                      std::to_string(d.zoom) + "%");
    d.form->controlAs<TextBox>("txtPage").setText(std::to_string(d.page) + "/" + std::to_string(kPageCount));
    d.form->control("picView").invalidate();
}

// Repaints the whole box from the current state, back to front. Sizes are multiplied before the
// integer division: a 296 x 224 pixel box at 100% gets a page of 148 x 160, and at 400% the page
// is twice as wide as the box.
void paintView(DemoForm& d, Painter& p) {
    const int w = p.width(), h = p.height();
    p.fillRect({0, 0, w, h}, rgb(255, 255, 255));
    // A page outline scaled by the zoom, and the strokes drawn on it.
    const int pw = w * d.zoom / 200, ph = h * d.zoom / 140;
    p.fillRect({12, 12, pw, ph}, rgb(240, 244, 255));
    p.drawRect({12, 12, pw, ph}, rgb(0, 0, 160), 2);
    // Ruled lines every 14 pixels, kept 12 pixels inside the page's left and right edges and
    // ending more than 8 pixels above its bottom edge.
    for (int y = 28; y < 12 + ph - 8; y += 14)
        p.drawLine({24, y}, {12 + pw - 12, y}, rgb(170, 170, 200));
    // Strokes are stored in pixels of the box and drawn there unscaled, so zooming changes the
    // page but not them.
    for (const auto& s : d.strokes)
        p.drawPolyline(s, rgb(220, 0, 0), 3);
    // Drawn last so that a page larger than the box cannot paint over the frame.
    p.drawRect({0, 0, w, h}, SystemColor::ButtonShadow);
}

}  // namespace

std::shared_ptr<DemoForm> DemoForm::create() {
    auto d = std::make_shared<DemoForm>();
    d->form = Form::create("frmDemo");
    Form& f = *d->form;
    f.setCaption("Kt 控件示例");
    f.setLibraryName("ktformdemo");
    f.move(1500, 1500, 7200, 4800);

    auto& title = f.add<Label>("lblTitle");
    title.setCaption("扫描件预览");
    title.setFont({"宋体", 16, true});
    title.move(240, 120, 3000, 480);
    auto& status = f.add<Label>("lblStatus");
    status.move(240, 4200, 4200, 300);

    auto& view = f.add<PictureBox>("picView");
    view.move(240, 720, 4440, 3360);
    view.setBackColor(rgb(255, 255, 255));
    view.setToolTipText("拖动左键画线，右键打开菜单");

    auto& pageLabel = f.add<Label>("lblPage");
    pageLabel.setCaption("页码：");
    pageLabel.move(4920, 780, 960, 300);
    auto& txt = f.add<TextBox>("txtPage");
    txt.move(5880, 720, 1080, 330);
    auto& ok = f.add<CommandButton>("cmdOk");
    ok.setCaption("确定(&O)");
    ok.move(5400, 3600, 1560, 480);

    // Gives the text box the first place in the tab order although the picture box was added
    // before it.
    txt.setTabIndex(0);
    view.setTabIndex(1);
    ok.setTabIndex(2);

    Menu& popup = f.addMenu("mnuPopUP", "视图");
    // This menu is opened through popupMenu() by the right button on the picture.
    popup.setVisible(false);
    // Both zoom items share one name and are told apart by the index, 0 to enlarge and 1 to
    // reduce; the loop that connects them relies on this.
    popup.addItem("mnuZoom", "放大(&I)", 0);
    popup.addItem("mnuZoom", "缩小(&O)", 1);
    popup.addSeparator();
    popup.addItem("mnuClear", "清除笔迹(&C)");
    popup.addItem("mnuAbout", "关于(&A)…");
    buildAbout(*d);

    // The handlers take a plain pointer because the DemoForm owns the form that stores them. A
    // shared_ptr here would close a cycle and neither would be freed.
    DemoForm* self = d.get();
    for (int i = 0; i < 2; ++i)
        popup.item("mnuZoom", i).onClick.connect([self, i] {
            self->log.push_back("mnuZoom_Click " + std::to_string(i));
            // Doubles or halves within 25 to 400: enlarging from 100 gives 200, 400, 400, and
            // reducing gives 50, 25, 25.
            self->zoom = i == 0 ? std::min(self->zoom * 2, 400) : std::max(self->zoom / 2, 25);
            setStatus(*self);
        });
    popup.item("mnuClear").onClick.connect([self] {
        self->log.push_back("mnuClear_Click");
        self->strokes.clear();
        self->form->control("picView").invalidate();
    });
    popup.item("mnuAbout").onClick.connect([self] {
        self->log.push_back("mnuAbout_Click");
        // A modal show returns only once the window is gone, so the next log line marks its
        // closing.
        self->about->show(ShowMode::Modal, self->form.get());
        self->log.push_back("frmAbout closed");
    });

    view.onPaint.connect([self](Painter& p) { paintView(*self, p); });
    view.onMouseDown.connect([self](const MouseEvent& e) {
        if (e.button != MouseButton::Left)
            return;
        const float tpp = app().screen().twipsPerPixelX();
        // Opens a new stroke with its first point. The event comes in twips and the stroke is kept
        // in pixels: at 15 twips per pixel, 300 becomes 20. The log line keeps the twips.
        self->strokes.push_back({{static_cast<int>(e.x / tpp), static_cast<int>(e.y / tpp)}});
        self->log.push_back("picView_MouseDown " + std::to_string(static_cast<int>(e.x)) + "," +
                            std::to_string(static_cast<int>(e.y)));
    });
    view.onMouseMove.connect([self](const MouseEvent& e) {
        // The empty check protects back(), since a move may arrive with no stroke begun or after
        // the strokes were cleared.
        if (e.button != MouseButton::Left || self->strokes.empty())
            return;
        const float tpp = app().screen().twipsPerPixelX();
        self->strokes.back().push_back({static_cast<int>(e.x / tpp), static_cast<int>(e.y / tpp)});
        self->form->control("picView").invalidate();
    });
    view.onMouseUp.connect([self](const MouseEvent& e) {
        // Logged before the menu opens, so the release precedes the menu item's own entry in the
        // log.
        self->log.push_back("picView_MouseUp " + std::to_string(e.button) + " " + std::to_string(static_cast<int>(e.x)) +
                            "," + std::to_string(static_cast<int>(e.y)));
        if (e.button == MouseButton::Right)
            self->form->popupMenu(self->form->menu("mnuPopUP"));
    });
    view.onMouseWheel.connect([self](const MouseWheelEvent& e) {
        const bool zoom = e.keys & WheelKeys::Control;
        self->log.push_back("picView_MouseWheel " + std::to_string(e.delta) + (zoom ? " ctrl" : ""));
        // With Ctrl a positive delta enlarges. Without it a negative delta goes to the next page
        // and a positive one to the previous, stopping at 1 and kPageCount.
        if (zoom)
            self->zoom = e.delta > 0 ? std::min(self->zoom * 2, 400) : std::max(self->zoom / 2, 25);
        else
            self->page = std::clamp(self->page + (e.delta < 0 ? 1 : -1), 1, kPageCount);
        setStatus(*self);
    });

    // Swaps the "2/3" display for the bare page number and selects it, so typing replaces it. The
    // slash would fail the digit check on Enter.
    txt.onGotFocus.connect([self] {
        auto& t = self->form->controlAs<TextBox>("txtPage");
        t.setText(std::to_string(self->page));
        t.setSelLength(static_cast<int>(t.text().size()));
    });
    // Returns to the "2/3" display; a number typed without Enter is dropped, as the page changes
    // only there.
    txt.onLostFocus.connect([self] { setStatus(*self); });
    txt.onKeyPress.connect([self](int& ascii) {
        if (ascii != 13)
            return;
        // Clearing the code swallows the Enter key before the text box can act on it.
        ascii = 0;
        auto& t = self->form->controlAs<TextBox>("txtPage");
        const std::string s = t.text();
        // At most four digits reach stoi, which therefore cannot throw or overflow. Empty, longer
        // or non-numeric input becomes 0 and fails the range test below.
        const bool digits = !s.empty() && s.size() <= 4 && s.find_first_not_of("0123456789") == std::string::npos;
        const int n = digits ? std::stoi(s) : 0;
        if (n < 1 || n > kPageCount) {
            // The current page is put back and selected before the message appears, so the user
            // can type again right after closing it.
            t.setText(std::to_string(self->page));
            t.setSelLength(static_cast<int>(t.text().size()));
            msgBox(self->form.get(), "输入值无效！", MsgBoxStyle::Critical, "提示");
            return;
        }
        // The label and the "2/3" text follow when the box loses focus and setStatus() runs.
        self->page = n;
        self->log.push_back("page " + std::to_string(n));
    });
    ok.onClick.connect([self] {
        self->log.push_back("cmdOk_Click");
        const int r = msgBox(self->form.get(), "当前是第 " + std::to_string(self->page) + " 页，继续吗？",
                             MsgBoxStyle::OkCancel | MsgBoxStyle::Question);
        self->log.push_back(r == MsgBoxResult::Ok ? "OK" : "Cancel");
    });

    // Has to come after the controls are added, because it looks them up by name.
    setStatus(*d);
    return d;
}

std::vector<std::string> runHeadlessScript(DemoForm& d) {
    // headless() gives null when another backend is in use; without scripted answers the boxes and
    // menus below could not be driven.
    HeadlessBackend* h = app().headless();
    if (!h)
        throw FormsError("the demo script needs the headless backend");
    d.form->show();
    Ui ui(*d.form);

    // Type a page that does not exist, then one that does.
    h->pushAnswer(MsgBoxResult::Ok);
    // 9 is above the last page, so this Enter raises the warning that uses up the answer queued
    // above; the next line is accepted and sets page 2.
    ui.typeText("txtPage", "9\r");
    ui.typeText("txtPage", "2\r");
    // Draw a stroke across the picture box, in twips.
    ui.drag("picView", {300, 300}, {3000, 1500}, MouseButton::Left, 0, 6);
    // The wheel pages; with Ctrl it zooms.
    ui.setFocus("picView");
    ui.wheel(-1);
    // The step before moved from page 2 to 3; this one raises the zoom from 100 to 200.
    ui.wheel(1, ShiftState::Ctrl);
    // The pop-up menu: zoom out, then open the modal window and close it by its box.
    h->pushAnswers({std::string("缩小(O)"), 4});
    ui.mouseDown("picView", {2000, 2000}, MouseButton::Right);
    ui.mouseUp("picView", {2000, 2000}, MouseButton::Right);
    // Must be queued before the click that opens the window, since the modal show does not return
    // until something closes it.
    h->queueModal("frmAbout", [](Form& about) { Ui(about).closeBox(); });
    ui.mouseDown("picView", {2000, 2000}, MouseButton::Right);
    ui.mouseUp("picView", {2000, 2000}, MouseButton::Right);
    // The button asks a question; Cancel.
    h->pushAnswer(MsgBoxResult::Cancel);
    ui.click("cmdOk");

    // Events come first, then the boxes shown, then two summary lines, so the output as a whole is
    // not in order of time.
    std::vector<std::string> out = d.log;
    for (const ShownBox& b : h->shown()) {
        std::string text = b.text;  // a pop-up's items, one per line
        // Puts a pop-up's items on one line. The replacement holds no line break, so the loop
        // ends.
        for (std::size_t at; (at = text.find('\n')) != std::string::npos;)
            text.replace(at, 1, " / ");
        out.push_back("shown: " + b.caption + " | " + text + " | " + std::to_string(b.style) + " -> " + b.answer);
    }
    out.push_back("status: " + d.form->controlAs<Label>("lblStatus").caption());
    // The point count is that of the first stroke only, and 0 when there is none.
    out.push_back("strokes: " + std::to_string(d.strokes.size()) + " of " +
                  std::to_string(d.strokes.empty() ? 0 : d.strokes.front().size()) + " points");
    return out;
}

}  // namespace kt::examples
