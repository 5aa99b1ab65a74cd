// Signing through the input simulation.
//
// Contents:
//   pen       - drags in frame pixels, points outside, clicks, partial repaints,
//               a resize during a stroke, Locked, a pen's eraser end
//   eraser    - own strokes only, OnChange per move; undo; clear
//   seals     - GetSeal, bad answers, the file dialog, permission and deleting
//   toolbar   - showing, its menus and their check marks, owner drawing
//   zoom      - layout, the work coming back, clearing there
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/testroot.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/menu.h"
#include "platform/forms/softwarepainter.h"
#include "platform/forms/ui.h"
#include "platform/forms/input.h"
#include "platform/msxml/msxmlmodule.h"
#include "signctl/latebound.h"
#include "signctl/signtoolbar.h"
#include "signctl/signzoom.h"
#include "support.h"

namespace kt::signctl {
namespace {

namespace MouseButton = kt::forms::MouseButton;
using kt::forms::PointF;
using support::seal;
using support::stroke;
using Points = std::vector<CSignPoint>;

class SigningTest : public support::OstrelTest {
protected:
    void SetUp() override {
        OstrelTest::SetUp();
        m_form->show();
    }
    // Tests may take a new Ui for each action: a press through one and the release through another
    // still make one stroke, so the button state does not live in this object.
    kt::forms::Ui ui() { return kt::forms::Ui(*m_form); }
    static std::string name(Ostrel& c) { return c.userControl()->name(); }
    // Collects only the texts of the message boxes, in the order shown, so a test can compare the
    // whole list at once and notice a box too many as well as one missing.
    static std::vector<std::string> messages(kt::forms::HeadlessBackend& h) {
        std::vector<std::string> out;
        for (const auto& b : h.messages()) out.push_back(b.text);
        return out;
    }
    /// A picture file of w x h in the test root.
    std::string pictureAt(const std::string& file, int w, int h, const char* format = "BMP") {
        const std::filesystem::path p = m_root.dir("seals") / file;
        // The content follows `format`, not the file name, so a test can pair picture bytes with a
        // refused extension. The fill colour 0xD02020 is what a drawn seal is later recognised by.
        const std::vector<std::uint8_t> bytes = support::pictureFile(w, h, 0xFFD02020, format);
        kt::test::writeFile(p, std::string(bytes.begin(), bytes.end()));
        return p.string();
    }

    /// The zoom window's toolbar: a shown frame titled "签名工具条" other than `zoom`.
    static kt::forms::Form* shownToolBar(const kt::forms::Form& zoom) {
        // The control's own toolbar carries the same caption, so the visible check is what tells
        // it from the zoom window's. The result is null until a right click has shown that
        // toolbar.
        for (kt::forms::Form* g : kt::forms::app().forms())
            if (g != &zoom && g->caption() == "签名工具条" && g->visible()) return g;
        return nullptr;
    }

    kt::test::TempRoot m_root;
};

// --- pen ---------------------------------------------------------------------------

TEST_F(SigningTest, DragDrawsAStrokeInFramePixels) {
    // SignXmlNode is read as an MSXML node further down, so the MSXML classes are registered
    // before the control is used.
    kt::msxml::registerMsxmlInProcess();
    kt::Ref<Ostrel> c = make(400, 200);
    auto events = listen(*c);
    c->put("EntryID", kt::Variant(std::int32_t(7)));
    // COM colours keep red in the low byte, so 0xFF0000 is blue. The XML holds the swapped form,
    // 0x0000FF = 255, and the rendered pixel is 0x0000FF in RGB order.
    c->put("ForeColor", kt::Variant(std::int32_t(0xFF0000)));
    c->put("PenWidth", kt::Variant(std::int32_t(3)));
    // Four steps from (10, 20) to (110, 70) move 25 and 12.5 pixels each. Fractions are cut off,
    // so y runs 20, 32, 45, 57, 70. The press gives the first point and each move one more; the
    // release adds none.
    ui().drag(name(*c), PointF{10, 20}, PointF{110, 70}, MouseButton::Left, 0, 4);
    ASSERT_EQ(c->store().lines.size(), 1u);
    const CSignLine& l = *c->store().lines[0];
    EXPECT_EQ(l.points, (Points{{10, 20}, {35, 32}, {60, 45}, {85, 57}, {110, 70}}));
    EXPECT_EQ(l.ownerId, 7);
    EXPECT_EQ(l.authorName, "当前用户");
    EXPECT_EQ(l.fw, 400);
    EXPECT_EQ(l.fh, 200);
    // A stroke is reported once as a whole, not once for each of its points.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 1);
    const std::string xml = getObject(*c, "SignXmlNode")->get("xml").toUtf8();
    EXPECT_EQ(xml,
              "<s_sign_content><curve><cl>255</cl><tn>3</tn><fw>400</fw><fh>200</fh><ps><p>10,20</p><p>35,32</p>"
              "<p>60,45</p><p>85,57</p><p>110,70</p></ps></curve></s_sign_content>");
    // The live segments are in what the window shows, in the stroke's colour.
    const QImage shown = c->render();
    EXPECT_EQ(shown.pixel(60, 45) & 0xFFFFFF, 0x0000FFu);
}

// Moves outside the window are dropped without ending the stroke, so (10, 10) is followed directly
// by (400, 200) in one line. The release at (60, 60) does not repeat the last point.
TEST_F(SigningTest, OnlyPointsInsideAreRecordedAndThePenStaysDown) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto u = ui();
    u.mouseDown(name(*c), {10, 10});
    u.mouseMove(name(*c), {500, 10});   // outside: the capture still delivers it
    u.mouseMove(name(*c), {-5, 10});
    u.mouseMove(name(*c), {400, 200});  // the edges belong to the window
    u.mouseMove(name(*c), {50, 50}, kt::forms::ShiftState::Shift);  // Shift draws nothing
    u.mouseMove(name(*c), {60, 60});
    u.mouseUp(name(*c), {60, 60});
    ASSERT_EQ(c->store().lines.size(), 1u);
    EXPECT_EQ(c->store().lines[0]->points, (Points{{10, 10}, {400, 200}, {60, 60}}));
}

// Press and release without a move still store a stroke and raise OnChange; a double click
// therefore leaves such a point behind, which the zoom test counts on.
TEST_F(SigningTest, AClickMakesAOnePointStroke) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto events = listen(*c);
    ui().mouseDown(name(*c), {30, 40});
    ui().mouseUp(name(*c), {30, 40});
    ASSERT_EQ(c->store().lines.size(), 1u);
    EXPECT_EQ(c->store().lines[0]->points, (Points{{30, 40}}));
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 1);
}

// Checks the pending rectangle after one short move, then paints through it. It must cover the
// segment from (100, 100) to (110, 104), yet stay far below the size of the control.
TEST_F(SigningTest, AMoveRepaintsOnlyItsSegment) {
    kt::Ref<Ostrel> c = make(400, 200);
    // Without this refresh the first full paint would still be pending, and the rectangle measured
    // below would cover the whole control.
    c->userControl()->refresh();  // paints: nothing waits any more
    EXPECT_TRUE(c->surface().pendingRect().isEmpty());
    ui().mouseDown(name(*c), {100, 100});
    ui().mouseMove(name(*c), {110, 104});
    const kt::forms::Rect r = c->surface().pendingRect();
    EXPECT_LE(r.left, 100);
    EXPECT_LE(r.top, 100);
    // right() and bottom() lie one past the last pixel, so covering x = 110 and y = 104 takes at
    // least 111 and 105.
    EXPECT_GE(r.right(), 111);
    EXPECT_GE(r.bottom(), 105);
    // The segment itself spans 11 x 5 pixels; a limit of 280 leaves room for the pen's width and a
    // margin, but not for repainting the control.
    EXPECT_LE(r.width * r.height, 20 * 14);
    // A painter asked for that part only gets that part, from the same picture.
    kt::forms::Image part(400, 200, 0xFF000000);
    {
        kt::forms::SoftwarePainter p(part);
        p.setDirtyRect(r);
        c->surface().paint(p);
    }
    EXPECT_EQ(part.pixel(105, 102) & 0xFFFFFF, 0u);  // black ink of the segment
    EXPECT_EQ(part.pixel(r.right() + 5, r.top), 0xFF000000u);  // untouched outside
    ui().mouseUp(name(*c), {110, 104});
}

// The stroke under way has to survive the control shrinking to 0 x 0: the move at (30, 30) adds no
// point, and the release still finishes the line with the two points it had.
TEST_F(SigningTest, ResizeToNothingDuringAStrokeLosesNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    ui().mouseDown(name(*c), {10, 10});
    ui().mouseMove(name(*c), {20, 20});
    resize(*c, 0, 0);
    kt::forms::input::mouseMove(*c->userControl(), 0, PointF{30, 30});  // outside the empty window now
    kt::forms::input::mouseUp(*c->userControl(), MouseButton::Left, 0, PointF{30, 30});
    ASSERT_EQ(c->store().lines.size(), 1u);
    EXPECT_EQ(c->store().lines[0]->points, (Points{{10, 10}, {20, 20}}));
    EXPECT_TRUE(c->render().isNull());
    // Back at the size the stroke was drawn in, it appears unscaled: (15, 15) lies midway between
    // its two points and is black.
    resize(*c, 400, 200);
    EXPECT_EQ(c->render().pixel(15, 15) & 0xFFFFFF, 0u);
}

// Locking hides a toolbar that is already showing and then ignores drags, right clicks and double
// clicks. Unlocking brings drawing back, but the strokes tried in between are not made up for.
TEST_F(SigningTest, LockedMakesTheSurfaceReadOnly) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto events = listen(*c);
    c->surface().showToolBar();
    c->put("Locked", kt::Variant(true));
    EXPECT_FALSE(c->surface().toolBarVisible());
    ui().drag(name(*c), {10, 10}, {100, 100});
    ui().mouseDown(name(*c), {50, 50}, MouseButton::Right);
    ui().mouseUp(name(*c), {50, 50}, MouseButton::Right);
    ui().dblClick(name(*c));  // no zoom window: nothing is queued for one
    EXPECT_TRUE(c->store().lines.empty());
    EXPECT_FALSE(c->surface().toolBarVisible());
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 0);
    c->put("Locked", kt::Variant(false));
    ui().drag(name(*c), {10, 10}, {100, 100});
    EXPECT_EQ(c->store().lines.size(), 1u);
}

// --- eraser, undo, clear --------------------------------------------------------------

TEST_F(SigningTest, TheEraserTakesOnlyOwnStrokesAndTellsEveryMove) {
    // Both strokes pass through the eraser, two pixels apart, but only the one whose owner matches
    // EntryID 1 may change.
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("EntryID", kt::Variant(std::int32_t(1)));
    c->store().lines.push_back(stroke(2, {{0, 100}, {100, 100}, {200, 100}, {300, 100}}));
    c->store().lines.push_back(stroke(1, {{0, 102}, {100, 102}, {200, 102}, {300, 102}}));
    auto events = listen(*c);
    c->surface().command(cmd::kBigEraser);
    EXPECT_EQ(c->surface().currentCursor(), CursorKind::BigEraser);
    auto u = ui();
    u.mouseDown(name(*c), {190, 90});  // the square (190, 90)-(222, 122)
    u.mouseMove(name(*c), {190, 90});
    u.mouseMove(name(*c), {10, 10});   // nothing there: still an OnChange
    u.mouseUp(name(*c), {10, 10});
    // Two moves give two events; the press alone neither erases nor reports anything.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 2);
    ASSERT_EQ(c->store().lines.size(), 3u);
    EXPECT_EQ(c->store().lines[0]->points, (Points{{0, 100}, {100, 100}, {200, 100}, {300, 100}}));
    // Only the point (200, 102) lies in the square. The part after it stays in the stroke's old
    // place, and the part before it is appended as a new stroke, so the order of the store
    // changes.
    EXPECT_EQ(c->store().lines[1]->points, (Points{{300, 102}}));
    EXPECT_EQ(c->store().lines[2]->points, (Points{{0, 102}, {100, 102}}));
    // The small eraser's square lies 8 pixels in.
    c->surface().command(cmd::kSmallEraser);
    u.mouseDown(name(*c), {285, 85});  // (293, 93)-(309, 109)
    u.mouseMove(name(*c), {285, 85});
    u.mouseUp(name(*c), {285, 85});
    // The square also covers (300, 100) of the other owner's stroke, which is spared. The own
    // stroke had just the point (300, 102) left and disappears altogether.
    ASSERT_EQ(c->store().lines.size(), 2u);
    EXPECT_EQ(c->store().lines[0]->ownerId, 2);
}

// No EntryID is set, so owner -1 counts as the user's own. The single move ends at (88, 88), whose
// small square starts at (96, 96) and catches only (100, 100), splitting the stroke in two.
TEST_F(SigningTest, APensEraserEndErasesWithoutChangingTheTool) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(-1, {{0, 100}, {100, 100}, {200, 100}}));
    auto events = listen(*c);
    kt::forms::app().setPointer(kt::forms::PointerKind::PenEraser);
    ui().drag(name(*c), {85, 85}, {88, 88}, MouseButton::Left, 0, 1);  // the small square at (96, 96)
    // The pointer kind belongs to the application, not to the control. Left on PenEraser, the drag
    // at the end of the test would erase instead of drawing the third stroke.
    kt::forms::app().setPointer(kt::forms::PointerKind::Mouse);
    ASSERT_EQ(c->store().lines.size(), 2u);
    EXPECT_EQ(c->store().lines[0]->points, (Points{{200, 100}}));
    EXPECT_EQ(c->store().lines[1]->points, (Points{{0, 100}}));
    EXPECT_EQ(c->tools().mode, ToolMode::Pen);
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 1);  // one eraser move, no stroke
    EXPECT_EQ(c->surface().currentCursor(), CursorKind::Pen);
    ui().drag(name(*c), {10, 10}, {20, 20});
    EXPECT_EQ(c->store().lines.size(), 3u);
}

// Undo looks at the last stroke only. While that one belongs to owner 5 nothing happens and no
// event is raised; it does not reach past it for the user's own earlier stroke.
TEST_F(SigningTest, UndoTakesTheLastStrokeOnlyWhenItIsOwn) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(-1, {{1, 1}}));
    c->store().lines.push_back(stroke(5, {{2, 2}}));
    auto events = listen(*c);
    c->surface().command(cmd::kUndo);
    EXPECT_EQ(c->store().lines.size(), 2u);
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 0);
    c->store().lines.pop_back();
    c->surface().command(cmd::kUndo);
    EXPECT_TRUE(c->store().lines.empty());
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 1);
}

// Without ids set, the user's own strokes carry -1 and own seals -2, so both kinds go while
// everything of owner 3 stays. Answering No leaves the store as it was.
TEST_F(SigningTest, ClearAsksThenTakesOwnStrokesAndSeals) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(-1, {{1, 1}}));
    c->store().lines.push_back(stroke(3, {{2, 2}}));
    c->store().lines.push_back(stroke(-1, {{3, 3}}));
    c->store().seals.push_back(seal(-2, 0, 0, 4, 4));
    c->store().seals.push_back(seal(3, 0, 0, 4, 4));
    auto events = listen(*c);
    headless().pushAnswer(kt::forms::MsgBoxResult::No);
    c->surface().command(cmd::kClear);
    EXPECT_EQ(c->store().lines.size(), 3u);
    headless().pushAnswer(kt::forms::MsgBoxResult::Yes);
    c->surface().command(cmd::kClear);
    ASSERT_EQ(c->store().lines.size(), 1u);
    EXPECT_EQ(c->store().lines[0]->ownerId, 3);
    ASSERT_EQ(c->store().seals.size(), 1u);
    EXPECT_EQ(c->store().seals[0]->ownerId, 3);
    // Two strokes and a seal go with a single event, and the refused first try raised none. The
    // zoom window's clear counts differently.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 1);
    const auto boxes = headless().messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "您确认要清除您的笔迹与图章吗？");
    EXPECT_EQ(boxes[0].caption, "确认清除");
    EXPECT_EQ(boxes[0].style, kt::forms::MsgBoxStyle::YesNo | kt::forms::MsgBoxStyle::Question);
}

// --- seals ------------------------------------------------------------------------------

TEST_F(SigningTest, ASealFromGetSealIsPlacedWhereClicked) {
    kt::Ref<Ostrel> c = make(400, 200);
    // With BJava set the seal file is asked from the host through the GetSeal event; otherwise the
    // control opens its own file dialog.
    c->put("BJava", kt::Variant(true));
    c->put("SealEntryID", kt::Variant(std::int32_t(9)));
    c->put("WorkItemID", kt::Variant(std::int32_t(44)));
    // A Windows path on the C: drive of the data root, with blanks around it.
    const std::filesystem::path drive = m_root.path() / "drive_c" / "seal";
    std::filesystem::create_directories(drive);
    const auto jpg = support::pictureFile(40, 30, 0xFFD02020, "JPG");
    kt::test::writeFile(drive / "Chop.JPG", std::string(jpg.begin(), jpg.end()));
    auto events = listen(*c);
    // The answer has to be trimmed of blanks and the tab, and its C: drive mapped to drive_c below
    // the data root, before the file can be found.
    events->sealAnswer = "  C:\\seal\\Chop.JPG \t";
    c->surface().command(cmd::kChooseSeal);
    EXPECT_EQ(events->count(Ostrel::kDispGetSeal), 1);
    EXPECT_EQ(c->tools().mode, ToolMode::Seal);
    EXPECT_EQ(c->tools().sealType, 3);
    EXPECT_EQ(c->surface().currentCursor(), CursorKind::Seal);
    ui().click(name(*c));  // the centre (200, 100)
    // A seal is placed on the press; no release is needed for it to be stored.
    ui().mouseDown(name(*c), {100, 60});
    ASSERT_EQ(c->store().seals.size(), 2u);
    const CSignImage& s = *c->store().seals[1];
    // The corner lies 16 pixels left of and above the click, 100 - 16 = 84 and 60 - 16 = 44,
    // whatever the picture's size; here that is 40 x 30.
    EXPECT_EQ(s.x, 84);
    EXPECT_EQ(s.y, 44);
    EXPECT_EQ(s.w, 40);
    EXPECT_EQ(s.h, 30);
    EXPECT_EQ(s.fw, 400);
    EXPECT_EQ(s.ownerId, 9);
    EXPECT_EQ(s.workItemId, 44);
    EXPECT_EQ(s.typeCode, 3);
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 2);
    // Near an edge the 32 x 32 box does not fit.
    for (PointF p : {PointF{15, 100}, PointF{200, 15}, PointF{385, 100}, PointF{200, 185}}) {
        headless().pushAnswer(kt::forms::MsgBoxResult::Ok);
        ui().mouseDown(name(*c), p);
    }
    EXPECT_EQ(c->store().seals.size(), 2u);
    EXPECT_EQ(messages(headless()), std::vector<std::string>(4, "对不起,您的图章位置超出边界!"));
    // A right click returns to the pen; the picture stays for the next choice.
    ui().mouseDown(name(*c), {100, 100}, MouseButton::Right);
    ui().mouseUp(name(*c), {100, 100}, MouseButton::Right);
    EXPECT_EQ(c->tools().mode, ToolMode::Pen);
}

// An answer passes two gates. The name and the file decide whether seal mode starts, with or
// without a message; whether the content can be decoded decides only if there is a picture to
// draw.
TEST_F(SigningTest, BadAnswersOfTheHostAreRefused) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("BJava", kt::Variant(true));
    const std::string notPicture = pictureAt("fake.bmp", 1, 1);
    kt::test::writeFile(notPicture, "this is text, not a bitmap at all");
    const std::string tiny = (m_root.dir("seals") / "tiny.gif").string();
    kt::test::writeFile(tiny, "GIF8");
    // A bitmap header that claims 30000 x 30000 pixels: more than a picture may hold.
    std::string huge = "BM" + std::string(52, '\0');
    // Stores a number with its low byte first, as the BMP format wants it. The fields set are the
    // pixel offset (14 + 40 = 54), the header size and both dimensions; at 24 bits a pixel they
    // claim 2.7 billion bytes, though no pixel data follows.
    auto put32 = [&huge](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) huge[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put32(10, 54);
    put32(14, 40);
    put32(18, 30000);
    put32(22, 30000);
    huge[26] = 1;
    huge[28] = 24;
    const std::string hugePath = (m_root.dir("seals") / "huge.bmp").string();
    kt::test::writeFile(hugePath, huge);
    // A name without an extension gets the short message and an unsupported extension the long
    // one. Blank answers, a missing file and the four byte GIF are turned down without a word.
    struct Case {
        std::string answer;
        const char* message;  // nullptr: none
        ToolMode mode;
    } const cases[] = {
        {"", nullptr, ToolMode::Pen},
        {"   ", nullptr, ToolMode::Pen},
        {"C:\\seal\\chop", "只能读取BMP和ICO文件!", ToolMode::Pen},
        {"C:\\seal\\chop.png", "只能读取BMP、ICO、GIF、JPG,JPEG文件!", ToolMode::Pen},
        {"/no/such/folder/chop.bmp", nullptr, ToolMode::Pen},
        {tiny, nullptr, ToolMode::Pen},
        {std::string("\x01\x02\xff garbage", 12), "只能读取BMP和ICO文件!", ToolMode::Pen},
        // An accepted name whose content is no picture (or too big a one) still gives
        // seal mode.
        {hugePath, nullptr, ToolMode::Seal},
        {notPicture, nullptr, ToolMode::Seal},
    };
    auto events = listen(*c);
    for (const auto& k : cases) {
        // An accepted case leaves seal mode on, and boxes shown stay in the list, so both are
        // reset to keep one case from passing on the result of another.
        c->tools().mode = ToolMode::Pen;
        headless().clearShown();
        // An answer is queued only where a box is expected, so none is left over for a later case.
        if (k.message) headless().pushAnswer(kt::forms::MsgBoxResult::Ok);
        events->sealAnswer = k.answer;
        c->surface().command(cmd::kOpenSeal);
        EXPECT_EQ(messages(headless()), k.message ? std::vector<std::string>{k.message} : std::vector<std::string>{})
            << k.answer;
        EXPECT_EQ(c->tools().mode, k.mode) << k.answer;
    }
    EXPECT_FALSE(c->tools().sealPicture->hasPicture());
    // Seals of no picture are 0 x 0 and draw nothing.
    ui().mouseDown(name(*c), {100, 100});
    ASSERT_EQ(c->store().seals.size(), 1u);
    EXPECT_EQ(c->store().seals[0]->w, 0);
    // A seal with a size would start at (84, 84) and cover this pixel; the 0 x 0 one leaves the
    // white background.
    EXPECT_EQ(c->render().pixel(90, 90) & 0xFFFFFF, 0xFFFFFFu);
}

// BJava is not set, so the dialog supplies the path. Answers are used up in the order queued: a
// path for the first dialog, Ok for the message it causes, then an empty path and a good one for
// the next two dialogs.
TEST_F(SigningTest, ASealFromTheFileDialog) {
    kt::Ref<Ostrel> c = make(400, 200);
    // Only the last extension counts: the file holds a valid bitmap and has .ico in its name, but
    // .txt gets it refused.
    headless().pushAnswer(pictureAt("chop.ico.txt", 20, 20));
    headless().pushAnswer(kt::forms::MsgBoxResult::Ok);
    c->surface().command(cmd::kOpenSeal);
    EXPECT_EQ(c->tools().mode, ToolMode::Pen);
    headless().pushAnswer("");  // cancelled
    c->surface().command(cmd::kOpenSeal);
    // The extension is compared without regard to case, so .BMP is accepted.
    headless().pushAnswer(pictureAt("chop.BMP", 20, 20));
    c->surface().command(cmd::kOpenSeal);
    EXPECT_EQ(c->tools().mode, ToolMode::Seal);
    EXPECT_EQ(c->tools().sealType, 0);
    const auto& shown = headless().shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, kt::forms::BoxKind::OpenFile);
    EXPECT_NE(shown[0].text.find("Bitmap Files(*.bmp)"), std::string::npos);
    // One message in all: the cancelled dialog ends the command without a word.
    EXPECT_EQ(messages(headless()), std::vector<std::string>{"只能读取BMP、ICO、GIF、JPG,JPEG文件!"});
    ui().mouseDown(name(*c), {50, 50});
    ASSERT_EQ(c->store().seals.size(), 1u);
    // The 20 x 20 seal starts at 50 - 16 = 34 and reaches to 54 both ways, so (40, 40) shows its
    // fill colour.
    EXPECT_EQ(c->render().pixel(40, 40) & 0xFFFFFF, 0xD02020u);
}

// Without bSeal the three commands each end in the same message and change nothing. With it,
// deleting takes both own seals (-2) around the foreign one.
TEST_F(SigningTest, SealCommandsNeedPermissionAndDeleteOnlyOwnSeals) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().seals.push_back(seal(-2, 0, 0, 4, 4));
    c->store().seals.push_back(seal(8, 0, 0, 4, 4));
    c->store().seals.push_back(seal(-2, 9, 9, 4, 4));
    c->put("bSeal", kt::Variant(false));
    for (int id : {cmd::kOpenSeal, cmd::kChooseSeal, cmd::kDeleteSeal}) {
        headless().pushAnswer(kt::forms::MsgBoxResult::Ok);
        c->surface().command(id);
    }
    EXPECT_EQ(messages(headless()), std::vector<std::string>(3, "你没有盖章的权限!"));
    EXPECT_EQ(c->store().seals.size(), 3u);
    c->put("bSeal", kt::Variant(true));
    // Sets by hand the state the control is in after placing a seal, so the test can see that
    // deleting also goes back to the pen.
    c->tools().mode = ToolMode::Seal;
    c->tools().sealPlaced = true;
    auto events = listen(*c);
    c->surface().command(cmd::kDeleteSeal);
    ASSERT_EQ(c->store().seals.size(), 1u);
    EXPECT_EQ(c->store().seals[0]->ownerId, 8);
    // Deleting reports each seal on its own: two removed, two events.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 2);
    EXPECT_EQ(c->tools().mode, ToolMode::Pen);
}

// --- toolbar ---------------------------------------------------------------------------

TEST_F(SigningTest, TheToolbarShowsOnARightClickAndItsMenusSetThePen) {
    kt::Ref<Ostrel> c = make(400, 200);
    // The toolbar opens 60 pixels left of and 70 above the control, so the control is moved away
    // from the form's corner to leave room for it.
    c->userControl()->move(100, 120, 400, 200);
    ui().mouseDown(name(*c), {10, 10}, MouseButton::Right);
    ui().mouseUp(name(*c), {10, 10}, MouseButton::Right);
    ASSERT_TRUE(c->surface().toolBarVisible());
    CSignMiniFrame& tb = c->surface().toolBar();
    EXPECT_EQ(tb.frame().caption(), "签名工具条");
    EXPECT_FALSE(tb.toolBar().button(cmd::kFullToolbar)->visible());
    EXPECT_FALSE(tb.toolBar().button(cmd::kSimpleToolbar)->visible());
    EXPECT_EQ(tb.toolBar().button(cmd::kUndo)->toolTipText(), "逐线段清除");
    // Laid out in a row, 60 pixels left of and 70 above the control's origin.
    const kt::forms::Point origin = c->userControl()->toScreen({0, 0});
    const kt::forms::Rect at = tb.frame().screenRect();
    EXPECT_EQ(at.left, origin.x - 60);
    EXPECT_EQ(at.top, origin.y - 70);
    EXPECT_GT(at.width, at.height);

    kt::forms::Ui bar(tb.frame());
    // The queued answer is the label of the menu item to pick, and has to be there before the
    // drop-down opens the menu.
    headless().pushAnswer("中等");
    bar.dropDown(CSignToolBar::buttonName(cmd::kWidth));
    EXPECT_EQ(c->penWidth(), 3);
    headless().pushAnswer("蓝色");
    bar.dropDown(CSignToolBar::buttonName(cmd::kColor));
    // Blue, in the COM order with red in the low byte.
    EXPECT_EQ(c->foreColor(), 0xFF0000u);
    headless().pushAnswer("大橡皮");
    bar.dropDown(CSignToolBar::buttonName(cmd::kEraser));
    EXPECT_EQ(c->tools().mode, ToolMode::Eraser);
    EXPECT_TRUE(c->tools().bigEraser);
    // The main parts of the colour and width buttons do nothing; the pen button does.
    bar.click(CSignToolBar::buttonName(cmd::kColor));
    bar.click(CSignToolBar::buttonName(cmd::kWidth));
    EXPECT_EQ(c->tools().mode, ToolMode::Eraser);
    bar.click(CSignToolBar::buttonName(cmd::kPen));
    EXPECT_EQ(c->tools().mode, ToolMode::Pen);
    const auto menus = headless().shown();
    // Three drop-downs make three menus; the clicks on the main parts of the buttons opened none.
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].text, "最细\n较细\n中等\n较粗\n最粗");
    // The menu hangs from the lower edge of the button it belongs to.
    EXPECT_EQ(menus[0].screenPos.y, tb.toolBar().button(cmd::kWidth)->screenRect().bottom());
    // A resize hides the toolbar.
    resize(*c, 300, 150);
    EXPECT_FALSE(c->surface().toolBarVisible());
}

TEST_F(SigningTest, MenuCheckMarksFollowThePen) {
    kt::Ref<Ostrel> c = make(400, 200);
    CSignMiniFrame& tb = c->surface().toolBar();
    // Builds the menu anew on every call, since the check marks are set from the pen's state at
    // that moment.
    auto checked = [&](int button) {
        std::vector<int> ids;
        const auto menu = tb.buildMenu(button);
        for (const auto& m : menu->items())
            if (m->checked()) ids.push_back(m->id());
        return ids;
    };
    EXPECT_EQ(checked(cmd::kColor), std::vector<int>{cmd::kBlack});
    EXPECT_EQ(checked(cmd::kWidth), std::vector<int>{cmd::kThin});
    c->put("PenWidth", kt::Variant(std::int32_t(7)));
    c->put("ForeColor", kt::Variant(std::int32_t(0x00FF00)));
    // Width 7 and pure green have no entry of their own, so nothing is checked; no nearest entry
    // is picked instead.
    EXPECT_TRUE(checked(cmd::kWidth).empty());
    EXPECT_TRUE(checked(cmd::kColor).empty());
    EXPECT_TRUE(checked(cmd::kEraser).empty());
    EXPECT_EQ(tb.buildMenu(cmd::kChooseSeal)->items().size(), 3u);  // with its separator
    EXPECT_EQ(tb.buildMenu(cmd::kPen), nullptr);
    // Owner-drawn: 65 x 20, the picture in the square and the label beside it.
    const auto colours = tb.buildMenu(cmd::kColor);
    kt::forms::Menu& red = *colours->items()[0];
    EXPECT_EQ(red.onMeasure(), (kt::forms::Size{65, 20}));
    // Filled with green, which the item does not use, so a pixel the drawing leaves out can be
    // told from a painted one.
    kt::forms::Image item(65, 20, 0xFF00FF00);
    kt::forms::SoftwarePainter p(item);
    red.onDraw(p, {0, 0, 65, 20}, kt::forms::MenuItemState{});
    EXPECT_EQ(item.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);  // the red square
    EXPECT_NE(item.pixel(40, 1), 0xFF00FF00u);            // the menu colour
}

// --- zoom ------------------------------------------------------------------------------------

TEST(ZoomLayout, KeepsTheControlsProportions) {
    // The smaller of the two scales wins and the rest is centred. For 400 x 100 that is min(2, 6)
    // = 2, so 800 x 200 at y = (600 - 200) / 2 = 200.
    EXPECT_EQ(CSignZoomDlg::viewRect(800, 600, 400, 100), (kt::forms::Rect{0, 200, 800, 200}));
    // Here the height limits: min(8, 3) = 3 gives 300 x 600 at x = (800 - 300) / 2 = 250.
    EXPECT_EQ(CSignZoomDlg::viewRect(800, 600, 100, 200), (kt::forms::Rect{250, 0, 300, 600}));
    EXPECT_EQ(CSignZoomDlg::viewRect(800, 600, 400, 300), (kt::forms::Rect{0, 0, 800, 600}));
    // An empty control has no proportions to keep, so the view fills the whole area.
    EXPECT_EQ(CSignZoomDlg::viewRect(800, 600, 0, 0), (kt::forms::Rect{0, 0, 800, 600}));
}

TEST_F(SigningTest, TheZoomWindowsWorkComesBackToTheControl) {
    kt::Ref<Ostrel> c = make(400, 100);
    auto events = listen(*c);
    c->put("BJava", kt::Variant(true));
    c->store().seals.push_back(seal(-2, 100, 50, 20, 20, 0xFF00C000));
    events->sealAnswer = pictureAt("zoom.bmp", 20, 20);
    bool ran = false;
    // The handler is queued first because the double click below opens the window modally and runs
    // it from within. `ran` proves that it did; otherwise the checks inside would be skipped
    // unnoticed.
    headless().queueModal("frmSignZoom", [&](kt::forms::Form& f) {
        ran = true;
        EXPECT_EQ(f.caption(), "放大显示");
        kt::forms::Ui zoom(f);
        const kt::forms::Rect view = zoom.control("zoom").boundsPixels();
        EXPECT_EQ(view, (kt::forms::Rect{0, 200, 800, 200}));
        // The double click's first click left a one-point stroke in the control.
        EXPECT_EQ(c->store().lines.size(), 1u);
        zoom.drag("zoom", {0, 100}, {799, 100}, MouseButton::Left, 0, 8);
        // The control's store already holds the new stroke while the window is still open; it is
        // not handed over on closing.
        EXPECT_EQ(c->store().lines.size(), 2u);
        // Colour and eraser size chosen here; a seal near the left edge.
        headless().pushAnswer("红色");
        zoom.mouseDown("zoom", {10, 10}, MouseButton::Right);
        zoom.mouseUp("zoom", {10, 10}, MouseButton::Right);
        kt::forms::Form* bar = shownToolBar(f);
        ASSERT_NE(bar, nullptr);
        kt::forms::Ui(*bar).dropDown(CSignToolBar::buttonName(cmd::kColor));
        kt::forms::Ui(*bar).click(CSignToolBar::buttonName(cmd::kChooseSeal));  // opens the chooser here too
        zoom.mouseDown("zoom", {20, 20});
        zoom.mouseUp("zoom", {20, 20});
        // The toolbar was clicked last, so the focus goes back to the drawing before the key is
        // sent. Leaving with Escape does not discard the work: stroke and seal are checked
        // afterwards.
        zoom.setFocus("zoom");
        zoom.pressKey(kt::forms::KeyCode::Escape);
    });
    ui().dblClick(name(*c));
    EXPECT_TRUE(ran);
    // The stroke is in the view's frame and comes back across the whole control.
    ASSERT_EQ(c->store().lines.size(), 2u);
    const CSignLine& l = *c->store().lines[1];
    EXPECT_EQ(l.fw, 800);
    EXPECT_EQ(l.fh, 200);
    const QImage shown = c->render();
    // The view is twice the control's size, so the line from x = 0 to 799 at y = 100 runs from 0
    // to 399 at y = 50. It is black because red was chosen only after it was drawn.
    EXPECT_EQ(shown.pixel(2, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(397, 50) & 0xFFFFFF, 0u);
    // The seal is in the control's frame, at the control's coordinates, unscaled.
    ASSERT_EQ(c->store().seals.size(), 2u);
    const CSignImage& s = *c->store().seals[1];
    // The click at (20, 20) puts the corner at 20 - 16 = 4 in the view, which halves to 2 in the
    // control. Only the position is scaled; the width stays 20.
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 2);
    EXPECT_EQ(s.w, 20);
    EXPECT_EQ(s.fw, 400);
    EXPECT_EQ(s.fh, 100);
    // Pen settings come back, the eraser size does not; events reached the host.
    EXPECT_EQ(c->foreColor(), 0x0000FFu);
    EXPECT_EQ(c->tools().mode, ToolMode::Seal);
    EXPECT_FALSE(c->tools().bigEraser);
    EXPECT_TRUE(c->tools().sealPlaced);
    EXPECT_EQ(events->count(Ostrel::kDispGetSeal), 1);
    EXPECT_GE(events->count(Ostrel::kDispOnChange), 2);
}

// Opened directly instead of by a double click, so no extra point joins the two strokes and the
// seal.
TEST_F(SigningTest, ClearingInTheZoomWindowTellsEveryObject) {
    kt::Ref<Ostrel> c = make(400, 100);
    c->store().lines.push_back(stroke(-1, {{1, 1}}));
    c->store().lines.push_back(stroke(-1, {{2, 2}}));
    c->store().seals.push_back(seal(-2, 0, 0, 4, 4));
    auto events = listen(*c);
    headless().queueModal("frmSignZoom", [&](kt::forms::Form& f) {
        headless().pushAnswer(kt::forms::MsgBoxResult::Yes);
        kt::forms::Ui zoom(f);
        // The right click comes first because shownToolBar finds only a toolbar that is visible.
        zoom.mouseDown("zoom", {10, 10}, MouseButton::Right);
        zoom.mouseUp("zoom", {10, 10}, MouseButton::Right);
        kt::forms::Form* bar = shownToolBar(f);
        ASSERT_NE(bar, nullptr);
        kt::forms::Ui(*bar).click(CSignToolBar::buttonName(cmd::kClear));
        zoom.setFocus("zoom");
        zoom.pressKey(kt::forms::KeyCode::Return);
    });
    c->openZoom();
    EXPECT_TRUE(c->store().lines.empty());
    EXPECT_TRUE(c->store().seals.empty());
    // Two strokes and one seal give three events, where the same command in the control itself
    // raises a single one.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 3);
    // The question differs from the control's own in its form of address, so the two texts cannot
    // be shared.
    EXPECT_EQ(headless().messages().at(0).text, "你确认要清除你的笔迹与图章吗？");
}

}  // namespace
}  // namespace kt::signctl
