// Input simulation: the events of clicks, drags, double clicks, the wheel, keys,
// typing and focus, in the order a user's action raises them.
#include <gmock/gmock-matchers.h>

#include "fixture.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/sendkeys.h"
#include "platform/forms/site.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"

namespace kt::forms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives controls on a form through Ui and checks the exact order of the events they raise. The
// watch helpers connect handlers that append one line per event to the shared log, so they have to
// run before the action under test. Tests clear the log to drop what showing the form or moving
// the focus has added. ElementsAre then demands the whole list, so a missing, extra or swapped
// event fails. The SendKeys cases at the end call parseSendKeys directly, without a form.
class InputTest : public FormsTest {
protected:
    void watchMouse(Control& c) {
        // The handlers run long after this helper has returned, so they capture the name by value.
        const std::string n = c.name();
        // Yields button, shift and position, as in " 1 0 600,200". The casts cut fractions toward
        // zero, so -230.5 would read -230.
        auto fmt = [](const MouseEvent& e) {
            return " " + std::to_string(e.button) + " " + std::to_string(e.shift) + " " +
                   std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y));
        };
        c.onMouseDown.connect([this, n, fmt](const MouseEvent& e) { log.push_back(n + " MouseDown" + fmt(e)); });
        c.onMouseMove.connect([this, n, fmt](const MouseEvent& e) { log.push_back(n + " MouseMove" + fmt(e)); });
        c.onMouseUp.connect([this, n, fmt](const MouseEvent& e) { log.push_back(n + " MouseUp" + fmt(e)); });
        c.onClick.connect([this, n] { log.push_back(n + " Click"); });
        c.onDblClick.connect([this, n] { log.push_back(n + " DblClick"); });
    }
    void watchFocus(Control& c) {
        const std::string n = c.name();
        c.onGotFocus.connect([this, n] { log.push_back(n + " GotFocus"); });
        c.onLostFocus.connect([this, n] { log.push_back(n + " LostFocus"); });
    }
};

TEST_F(InputTest, ClickMovesTheFocusThenPressesAndReleases) {
    auto frm = Form::create("frmDemo");
    auto& txt = frm->add<TextBox>("txtName");
    txt.move(120, 600, 2000, 300);
    auto& cmd = frm->add<CommandButton>("cmdOk");
    cmd.move(120, 120, 1200, 400);
    // Keeps the button behind the text box in the tab order; the test needs the text box to hold
    // the focus first, or the click would raise no LostFocus.
    cmd.setTabIndex(1);
    watchFocus(txt);
    watchFocus(cmd);
    watchMouse(cmd);
    frm->show();
    ASSERT_EQ(app().focused(), &txt);
    log.clear();

    // The click lands on the centre of the 1200 × 400 button, hence 600,200. Both focus events
    // have to come before MouseDown.
    Ui(*frm).click("cmdOk");
    EXPECT_THAT(log, ElementsAre("txtName LostFocus", "cmdOk GotFocus", "cmdOk MouseDown 1 0 600,200",
                                 "cmdOk MouseUp 1 0 600,200", "cmdOk Click"));

    // A right click raises the mouse events but no Click and moves no focus.
    log.clear();
    // With the focus back on the text box, a right click that wrongly moved it would show up as
    // two focus lines. The second clear drops the lines this call itself logs.
    frm->control("txtName").setFocus();
    log.clear();
    Ui(*frm).mouseDown("cmdOk", {10, 10}, MouseButton::Right);
    Ui(*frm).mouseUp("cmdOk", {10, 10}, MouseButton::Right);
    EXPECT_THAT(log, ElementsAre("cmdOk MouseDown 2 0 10,10", "cmdOk MouseUp 2 0 10,10"));
}

TEST_F(InputTest, DoubleClickRaisesTheSystemsSequence) {
    auto frm = Form::create("frmDemo");
    auto& pic = frm->add<PictureBox>("picView");
    pic.move(0, 0, 3000, 3000);
    watchMouse(pic);
    frm->show();
    // The second press arrives as DblClick in place of a MouseDown, and the release after it
    // raises no second Click.
    Ui(*frm).dblClick("picView");
    EXPECT_THAT(log, ElementsAre("picView MouseDown 1 0 1500,1500", "picView MouseUp 1 0 1500,1500", "picView Click",
                                 "picView DblClick", "picView MouseUp 1 0 1500,1500"));
}

TEST_F(InputTest, DragKeepsTheMouseOnThePressedControlInItsTwips) {
    // The splitter between a thumbnail strip and the page view: the release is
    // reported relative to the splitter even far to its left, over the strip.
    auto frm = Form::create("frmDemo");
    frm->move(0, 0, 8355, 7635);
    auto& bar = frm->add<PictureBox>("picToolBar");
    bar.move(0, 0, 8355, 7635);
    auto& strip = bar.add<PictureBox>("KtImgIndex");
    strip.move(120, 480, 1845, 6945);
    auto& splitter = bar.add<PictureBox>("cmdbar");
    // In the bar's twips the splitter starts at x 2040 and the strip covers 120 to 1965, so an x
    // of -480 on the splitter is 1560 in the bar, well inside the strip.
    splitter.move(2040, 360, 45, 7215);
    watchMouse(splitter);
    watchMouse(strip);
    frm->show();
    log.clear();

    // Two steps split the 500 twips to the left evenly: 20 - 250 = -230, then 20 - 500 = -480. Ui
    // hit tests every step and finds the strip there, so the log proves that the pressed button
    // redirects the moves to the splitter and converts the position back.
    Ui(*frm).drag("cmdbar", {20, 1000}, {-480, 1000}, MouseButton::Left, 0, 2);
    EXPECT_THAT(log, ElementsAre("cmdbar MouseDown 1 0 20,1000", "cmdbar MouseMove 1 0 -230,1000",
                                 "cmdbar MouseMove 1 0 -480,1000", "cmdbar MouseUp 1 0 -480,1000"));
    // Released outside: no Click. Moves with no button reach the control below.
    log.clear();
    // The same point without a button: 2040 - 480 - 120 = 1440 and 360 + 1000 - 480 = 880 in the
    // strip's own twips.
    Ui(*frm).mouseMove("cmdbar", {-480, 1000});
    EXPECT_THAT(log, ElementsAre("KtImgIndex MouseMove 0 0 1440,880"));
}

TEST_F(InputTest, PixelSurfaceGetsPixelsAndExplicitCaptureGetsEverything) {
    auto page = Form::create("page");
    page->setScaleMode(ScaleMode::Pixels);
    auto surface = UserControl::create("Ostrel", ScaleMode::Pixels);
    page->adopt(surface);
    surface->move(10, 10, 400, 100);
    auto& other = page->add<Label>("lblOther");
    other.move(10, 200, 400, 50);
    watchMouse(*surface);
    watchMouse(other);
    // The surface takes the capture inside its own MouseDown and gives it up inside MouseUp; Click
    // must still follow although the capture is gone by then.
    surface->onMouseDown.connect([&](const MouseEvent&) { surface->setCapture(); });
    surface->onMouseUp.connect([&](const MouseEvent&) { surface->releaseCapture(); });
    page->show();

    Ui ui(*page);
    ui.mouseDown("Ostrel", {30, 40});
    ui.mouseUp("Ostrel", {30, 40});
    ui.mouseMove("lblOther", {5, 5});  // capture released: the label gets it
    // No button is down here, so only the explicit capture can pull the next move away from the
    // label.
    surface->setCapture();
    // Point 5,5 of the label is 15,205 on the page. Less the surface's origin of 10,10 that makes
    // 5,195, which lies below its height of 100 and is still reported.
    ui.mouseMove("lblOther", {5, 5});  // captured: the surface gets it, in its pixels
    surface->releaseCapture();
    EXPECT_THAT(log, ElementsAre("Ostrel MouseDown 1 0 30,40", "Ostrel MouseUp 1 0 30,40", "Ostrel Click",
                                 "lblOther MouseMove 0 0 5,5", "Ostrel MouseMove 0 0 5,195"));
}

// A page view whose container pages it by keyboard on a plain wheel notch, as a
// window hook on WM_MOUSEWHEEL does: the keystrokes arrive after the notch.
class PageView : public SiteView {
public:
    explicit PageView(std::vector<std::string>& log) : m_log(log) {}
    void mouseWheel(const MouseWheelEvent& e) override { m_log.push_back("view wheel " + std::to_string(e.delta)); }
    void keyDown(KeyEvent& e) override { m_log.push_back("view key " + std::to_string(e.keyCode)); }

private:
    // A reference to the test's own log, so view calls and control events share one sequence. The
    // vector must outlive the view.
    std::vector<std::string>& m_log;
};

TEST_F(InputTest, WheelNotchesCarryTheirWParamAndTheHookPagesByKeys) {
    auto frm = Form::create("frmDemo");
    auto& site = frm->add<Site>("KtImgView");
    site.move(2160, 480, 6135, 7320);
    auto& other = frm->add<TextBox>("txtOther");
    other.move(0, 0, 1000, 300);
    PageView view(log);
    site.setView(&view);
    std::vector<std::uint32_t> params;
    // Shared by the two focus handlers: GotFocus stores the connection's id and LostFocus uses it
    // to disconnect, so the hook exists only while the site has the focus.
    Event<const MouseWheelEvent&>::Id hook = 0;
    site.onGotFocus.connect([&] {
        hook = site.onMouseWheel.connect([&](const MouseWheelEvent& e) {
            params.push_back(e.wParam());
            // The high word is the signed delta and the low word the modifier keys: 0xFF88 is -120
            // and 0x0078 is 120. Ctrl sets 8 in the low word, so a Ctrl notch equals neither
            // constant and sends no key.
            if (e.wParam() == 0xFF880000u)
                app().sendKeys("{PGDN}");
            else if (e.wParam() == 0x00780000u)
                app().sendKeys("{PGUP}");
        });
    });
    site.onLostFocus.connect([&] { site.onMouseWheel.disconnect(hook); });
    frm->show();
    Ui ui(*frm);
    ui.setFocus("KtImgView");

    ui.wheel(-1);
    ui.wheel(-1, ShiftState::Ctrl);
    // Two notches are two events of 120, not one of 240. Ui settles after each one, so key 33
    // (Page Up) arrives before the second notch; 34 in the log is Page Down.
    ui.wheel(2);
    EXPECT_THAT(params, ElementsAre(0xFF880000u, 0xFF880008u, 0x00780000u, 0x00780000u));
    EXPECT_THAT(log, ElementsAre("view wheel -120", "view key 34", "view wheel -120", "view wheel 120", "view key 33",
                                 "view wheel 120", "view key 33"));

    // Without the focus there is no hook; the wheel goes to the focused control.
    ui.setFocus("txtOther");
    // Dropping the earlier lines leaves the log empty unless the site's view gets the next notch;
    // the text box logs nothing in this test.
    log.clear();
    ui.wheel(-1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(params.size(), 4u);
}

TEST_F(InputTest, TypingEditsAtTheCaretAndKeyAsciiZeroCancels) {
    auto frm = Form::create("frmResult");
    auto& txt = frm->add<TextBox>("txtPage");
    txt.move(855, 4860, 600, 330);
    int changes = 0;
    txt.onChange.connect([&] { ++changes; });
    // Zeroing the character stops the edit but not the KeyDown before it, so 'X' is still among
    // the key codes while Change is raised only for 2 and 5.
    txt.onKeyPress.connect([&](int& ascii) {
        if (ascii == 'x')
            ascii = 0;
    });
    std::vector<int> downs;
    txt.onKeyDown.connect([&](KeyEvent& e) { downs.push_back(e.keyCode); });
    frm->show();
    Ui ui(*frm);

    ui.typeText("txtPage", "2x5");
    EXPECT_EQ(txt.text(), "25");
    EXPECT_EQ(changes, 2);
    EXPECT_THAT(downs, ElementsAre('2', 'X', '5'));
    EXPECT_EQ(txt.selStart(), 2);

    // Left takes the caret from 2 to 1, so the point lands between the digits. Typing into a box
    // that already has the focus must leave the caret where it is.
    ui.pressKey(KeyCode::Left);
    ui.typeText("txtPage", ".");
    EXPECT_EQ(txt.text(), "2.5");
    ui.pressKey(KeyCode::Home);
    // Delete at the start turns "2.5" into ".5"; Backspace at the end then leaves ".".
    ui.pressKey(KeyCode::Delete);
    ui.pressKey(KeyCode::End);
    ui.pressKey(KeyCode::Back);
    EXPECT_EQ(txt.text(), ".");

    txt.setText("3/12");
    // The start has to be set before the length, because setting SelStart clears the selection.
    txt.setSelStart(2);
    txt.setSelLength(2);
    EXPECT_EQ(txt.selText(), "12");
    ui.typeText("txtPage", "识别");  // committed by an input method: KeyPress only
    EXPECT_EQ(txt.text(), "3/识别");
    // Two characters replace "12" behind "3/", so the caret stands at 4; it counts characters, not
    // UTF-8 bytes.
    EXPECT_EQ(txt.selStart(), 4);

    // The text already has four characters, so only the "a" of "abc" fits.
    txt.setMaxLength(5);
    ui.typeText("txtPage", "abc");
    EXPECT_EQ(txt.text(), "3/识别a");
    txt.setLocked(true);
    ui.pressKey(KeyCode::Back);
    EXPECT_EQ(txt.text(), "3/识别a");
}

TEST_F(InputTest, EnterEscAndTabAreTheFormsKeys) {
    auto frm = Form::create("frmDemo");
    auto& txt = frm->add<TextBox>("txtPage");
    auto& ok = frm->add<CommandButton>("cmdOk");
    auto& cancel = frm->add<CommandButton>("cmdCancel");
    txt.setTabIndex(0);
    ok.setTabIndex(1);
    cancel.setTabIndex(2);
    std::vector<int> presses;
    txt.onKeyPress.connect([&](int& a) { presses.push_back(a); });
    watchMouse(ok);
    watchMouse(cancel);
    frm->show();
    Ui ui(*frm);

    // Without a default button Enter reaches the text box as KeyPress 13.
    ui.pressKey(KeyCode::Return);
    EXPECT_THAT(presses, ElementsAre(13));
    ok.setDefault(true);
    cancel.setCancel(true);
    // The default button takes Enter and the cancel button takes Esc while the text box has the
    // focus. Each gives a bare Click without mouse events, and the text box sees no further
    // KeyPress.
    ui.pressKey(KeyCode::Return);
    ui.pressKey(KeyCode::Escape);
    EXPECT_THAT(presses, ElementsAre(13));
    EXPECT_THAT(log, ElementsAre("cmdOk Click", "cmdCancel Click"));

    ui.pressKey(KeyCode::Tab);
    EXPECT_EQ(app().focused(), &ok);
    ui.pressKey(KeyCode::Tab, ShiftState::Shift);
    EXPECT_EQ(app().focused(), &txt);
    ui.setFocus("cmdCancel");
    log.clear();
    ui.pressKey(KeyCode::Space);
    EXPECT_THAT(log, ElementsAre("cmdCancel Click"));

    // Key preview lets the form see (and stop) keys first.
    frm->setKeyPreview(true);
    // The form's handler runs before the text box's and zeroes the character, so nothing is typed.
    frm->onKeyPress.connect([](int& a) { a = 0; });
    ui.setFocus("txtPage");
    ui.typeText("txtPage", "9");
    EXPECT_EQ(txt.text(), "");
}

TEST_F(InputTest, DropDownArrowRaisesDropDownInsteadOfClick) {
    auto frm = Form::create("frmToolBar");
    frm->setBorderStyle(BorderStyle::FixedToolWindow);
    auto& b = frm->add<CommandButton>("btnColor");
    b.move(0, 0, 600, 360);  // 40 × 24 pixels
    b.setDropDownArrow(true);
    int drops = 0;
    b.onDropDown.connect([&] { ++drops; });
    watchMouse(b);
    frm->show();
    Ui ui(*frm);
    // Ui aims at the middle of the arrow: 510 twips is pixel 34 of 40, at 15 twips a pixel. The
    // press there must not end in a Click.
    ui.dropDown("btnColor");
    EXPECT_EQ(drops, 1);
    EXPECT_THAT(log, ElementsAre("btnColor MouseDown 1 0 510,180", "btnColor MouseUp 1 0 510,180"));
    log.clear();
    // The centre, x 300, lies left of the arrow, so this press is an ordinary click and the drop
    // count stays at 1.
    ui.click("btnColor");
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(log.back(), "btnColor Click");
    EXPECT_THAT(errorOf([&] { Ui(*frm).dropDown("nope"); }), HasSubstr("nope"));
}

TEST_F(InputTest, FocusFollowsHidingAndDisabling) {
    auto frm = Form::create("frmDemo");
    auto& a = frm->add<TextBox>("txtA");
    auto& b = frm->add<TextBox>("txtB");
    watchFocus(a);
    watchFocus(b);
    frm->show();
    Ui ui(*frm);
    ui.setFocus("txtB");
    // Hiding the focused box hands the focus to the form itself and not to txtA, the other box.
    b.setVisible(false);
    EXPECT_EQ(app().focused(), frm.get());
    EXPECT_THAT(errorOf([&] { b.setFocus(); }), HasSubstr("not shown"));
    a.setEnabled(false);
    EXPECT_THAT(errorOf([&] { a.setFocus(); }), HasSubstr("disabled"));
    // The two refused setFocus calls leave no trace; the first line comes from showing the form,
    // which focuses txtA.
    EXPECT_THAT(log, ElementsAre("txtA GotFocus", "txtA LostFocus", "txtB GotFocus", "txtB LostFocus"));
}

// One SendKeys string and the strokes expected from it, each as key code, shift state and
// character. The shift bits are 1 for Shift, 2 for Ctrl and 4 for Alt; a 0 as the character means
// the key types nothing.
struct KeysCase {
    const char* text;
    std::vector<KeyStroke> strokes;
};

class SendKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(SendKeysTest, Parses) { EXPECT_EQ(parseSendKeys(GetParam().text), GetParam().strokes); }

// Key names ignore case, a group in parentheses takes the modifier on each of its keys, and braces
// make a special character literal. Ctrl+C carries the control character 3, and a character
// without a key of its own has key code 0.
INSTANTIATE_TEST_SUITE_P(
    Syntax, SendKeysTest,
    ::testing::Values(KeysCase{"{PGDN}", {{KeyCode::PageDown, 0, 0}}}, KeysCase{"{pgup}", {{KeyCode::PageUp, 0, 0}}},
                      KeysCase{"~", {{KeyCode::Return, 0, 13}}}, KeysCase{"+{TAB}", {{KeyCode::Tab, 1, 0}}},
                      KeysCase{"aB", {{'A', 0, 'a'}, {'B', 1, 'B'}}}, KeysCase{"^c", {{'C', 2, 3}}},
                      KeysCase{"%(fx)", {{'F', 4, 0}, {'X', 4, 0}}},
                      KeysCase{"{TAB 3}", {{9, 0, 0}, {9, 0, 0}, {9, 0, 0}}},
                      KeysCase{"{+}{}}", {{187, 1, '+'}, {221, 1, '}'}}}, KeysCase{"{F5}", {{KeyCode::F1 + 4, 0, 0}}},
                      KeysCase{"中", {{0, 0, 0x4E2D}}}));

// A missing brace and a missing parenthesis share one message, while an unknown key is quoted so
// the caller can find it in a long string.
TEST(SendKeysErrors, NameTheMistake) {
    EXPECT_THAT(errorOf([] { parseSendKeys("{PGDWN}"); }), HasSubstr("{PGDWN}"));
    EXPECT_THAT(errorOf([] { parseSendKeys("{PGDN"); }), HasSubstr("unbalanced"));
    EXPECT_THAT(errorOf([] { parseSendKeys("+(ab"); }), HasSubstr("unbalanced"));
    EXPECT_THAT(errorOf([] { parseSendKeys("{TAB x}"); }), HasSubstr("repeat"));
}

}  // namespace
}  // namespace kt::forms::testing
