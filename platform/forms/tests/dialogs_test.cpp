// Message boxes, file, colour, folder and printer dialogs, the common dialog object
// and pop-up menus, answered from the headless script of answers.
#include <gmock/gmock-matchers.h>

#include "common/comerror.h"
#include "common/paths.h"
#include "common/testing/testroot.h"
#include "fixture.h"
#include "platform/forms/commondialog.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/painter.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"

namespace kt::forms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One message box style number with what it should decode to: the button results in display order,
// the result of the default button, the result of Escape, and the icon. An escapeResult of 0 marks
// a box that Escape cannot answer, such as Yes/No.
struct StyleCase {
    int style;
    std::vector<int> buttons;
    int defaultResult;
    int escapeResult;
    MsgBoxIcon icon;
};

class MsgBoxStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(MsgBoxStyleTest, DecodesButtonsDefaultEscapeAndIcon) {
    const StyleCase& c = GetParam();
    EXPECT_EQ(msgBoxButtons(c.style), c.buttons);
    EXPECT_EQ(msgBoxDefaultResult(c.style), c.defaultResult);
    EXPECT_EQ(msgBoxEscapeResult(c.style), c.escapeResult);
    EXPECT_EQ(msgBoxIcon(c.style), c.icon);
}

// A style is a sum of button set, icon and default button. In 2 + 48 + 512, the 2 gives Abort,
// Retry, Ignore (3, 4, 5), the 48 the exclamation icon, and the 512 makes the third button, 5, the
// default. In 4 + 512 there is no third button, so the default falls back to the first, 6.
INSTANTIATE_TEST_SUITE_P(Styles, MsgBoxStyleTest,
                         ::testing::Values(StyleCase{0, {1}, 1, 1, MsgBoxIcon::None},
                                           StyleCase{16, {1}, 1, 1, MsgBoxIcon::Critical},
                                           StyleCase{21, {4, 2}, 4, 2, MsgBoxIcon::Critical},
                                           StyleCase{33, {1, 2}, 1, 2, MsgBoxIcon::Question},
                                           StyleCase{36, {6, 7}, 6, 0, MsgBoxIcon::Question},
                                           StyleCase{64, {1}, 1, 1, MsgBoxIcon::Information},
                                           StyleCase{2 + 48 + 512, {3, 4, 5}, 5, 0, MsgBoxIcon::Exclamation},
                                           StyleCase{3 + 256, {6, 7, 2}, 7, 2, MsgBoxIcon::None},
                                           StyleCase{4 + 512, {6, 7}, 6, 0, MsgBoxIcon::None}));

class DialogsTest : public FormsTest {
protected:
    void SetUp() override {
        // The base set-up must run first, because it installs the fresh headless backend;
        // placeControl then creates the page that is shown.
        FormsTest::SetUp();
        placeControl();
        page->show();
    }
};

TEST_F(DialogsTest, RetryThenCancelIsRecordedBoxByBox) {
    // Each box takes one answer from the front of the queue. Retry sends the loop round once more
    // and Cancel ends it, so two attempts use up both answers.
    headless().pushAnswers({MsgBoxResult::Retry, MsgBoxResult::Cancel});
    int attempts = 0;
    int r = 0;
    do {
        ++attempts;
        r = msgBox(control.get(), "打开文件错误！", MsgBoxStyle::RetryCancel | MsgBoxStyle::Critical, "打开");
    } while (r == MsgBoxResult::Retry);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(r, MsgBoxResult::Cancel);
    const auto boxes = headless().messages();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.owner, "page.KtOCRCtl");
        EXPECT_EQ(b.text, "打开文件错误！");
        EXPECT_EQ(b.caption, "打开");
        // 21 is the Retry/Cancel set, 5, plus the critical icon, 16.
        EXPECT_EQ(b.style, 21);
    }
    // Answers are recorded as text, so Retry reads "4" and Cancel "2".
    EXPECT_EQ(boxes[0].answer, "4");
    EXPECT_EQ(boxes[1].answer, "2");
    EXPECT_EQ(headless().pendingAnswers(), 0u);
}

TEST_F(DialogsTest, MessageBoxCaptionsAndAnswersThatDoNotFit) {
    headless().pushAnswers({1, 6});
    // With no caption given, the box takes the library name of its owner's control. An empty
    // caption passed explicitly, as in the next call, stays empty.
    msgBox(control.get(), "超出最高范围，不能再放大！");
    msgBox(nullptr, "no owner", 4, "");
    EXPECT_EQ(headless().messages()[0].caption, "KtOCR");
    EXPECT_EQ(headless().messages()[1].caption, "");
    EXPECT_EQ(headless().messages()[1].owner, "");

    // The box has only an OK button, so Yes must be refused, with an error that names the answer
    // and quotes the box's text.
    headless().pushAnswer(MsgBoxResult::Yes);
    EXPECT_THAT(errorOf([&] { msgBox(control.get(), "正文识别结束！", 64, "正文识别"); }),
                AllOf(HasSubstr("answer 6 is not a button"), HasSubstr("正文识别结束！"), HasSubstr("1")));
    headless().pushAnswer(std::string("yes"));
    EXPECT_THAT(errorOf([&] { msgBox(control.get(), "x", 0); }), HasSubstr("the text \"yes\""));
    // Nothing is queued at this point, which also shows that the two refused answers above were
    // taken from the queue rather than left for the next box.
    EXPECT_THAT(errorOf([&] { msgBox(control.get(), "输入值无效！", 16, "提示"); }),
                AllOf(HasSubstr("no answer queued"), HasSubstr("输入值无效！")));
    // An unknown button set fails before the box is recorded, so the last record is still the box
    // that found no answer.
    EXPECT_THAT(errorOf([&] { msgBox(control.get(), "x", 7); }), HasSubstr("button set 7"));
    // The failing box is still in the record.
    EXPECT_EQ(headless().messages().back().text, "输入值无效！");

    // An empty queue now yields the box's default button instead of an error. 33 + 256 is
    // OK/Cancel with the second button as default, hence Cancel.
    headless().setEmptyQueue(EmptyQueue::DefaultAnswer);
    EXPECT_EQ(msgBox(control.get(), "确定要取代现有的图片吗？", 33 + 256, "询问"), MsgBoxResult::Cancel);
}

struct FilterCase {
    const char* filter;
    std::vector<FileFilter> parsed;
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, Parses) { EXPECT_EQ(parseFileFilter(GetParam().filter), GetParam().parsed); }

// The cases pin down the details: blanks at the end of a description are kept, a closing bar adds
// no entry, several patterns are split at semicolons with blanks around them trimmed, and an empty
// filter gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Syntax, FileFilterTest,
    ::testing::Values(FilterCase{"Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|",
                                 {{"Tiff Image Files ", {"*.tif"}}, {"TIFF Files (*.tif)", {"*.tif"}}}},
                      FilterCase{"TIFF files (*.tif)|*.tif|", {{"TIFF files (*.tif)", {"*.tif"}}}},
                      FilterCase{"All Files|*.*", {{"All Files", {"*.*"}}}},
                      FilterCase{"Pictures|*.bmp; *.jpg;*.gif", {{"Pictures", {"*.bmp", "*.jpg", "*.gif"}}}},
                      FilterCase{"", {}}));

// Descriptions and patterns come in pairs. A description on its own and a pattern made only of
// blanks are separate errors, and the second names the description concerned.
TEST(FileFilterErrors, RejectDescriptionsWithoutPatterns) {
    EXPECT_THAT(errorOf([] { parseFileFilter("Tiff Image Files"); }), HasSubstr("without patterns"));
    EXPECT_THAT(errorOf([] { parseFileFilter("Tiff| |"); }), HasSubstr("no pattern for \"Tiff\""));
}

TEST_F(DialogsTest, CommonDialogOpenSaveAndMultiSelect) {
    CommonDialog dlg(control.get());
    dlg.filter = "Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|";
    dlg.filterIndex = 2;
    dlg.dialogTitle = "打开文件";
    headless().pushAnswer(std::string("C:\\scans\\a.tif"));
    EXPECT_TRUE(dlg.showOpen());
    EXPECT_EQ(dlg.fileName, "C:\\scans\\a.tif");
    EXPECT_EQ(dlg.fileTitle, "a.tif");
    EXPECT_EQ(dlg.filterIndex, 2);
    const ShownBox& box = headless().shown().back();
    EXPECT_EQ(box.kind, BoxKind::OpenFile);
    EXPECT_EQ(box.caption, "打开文件");
    EXPECT_EQ(box.text, "Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|");

    // Cancelling keeps the name; with CancelError it is the error 32755.
    headless().pushAnswer(std::string());
    EXPECT_FALSE(dlg.showOpen());
    EXPECT_EQ(dlg.fileName, "C:\\scans\\a.tif");
    dlg.cancelError = true;
    headless().pushAnswer(std::string());
    // Caught by hand because errorOf keeps only the message, while the number and the HRESULT
    // matter here. 32755 is 0x7FF3, which sits in the low half of 0x800A7FF3.
    try {
        dlg.showOpen();
        ADD_FAILURE() << "no error";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.number(), 32755);
        EXPECT_EQ(static_cast<std::uint32_t>(e.hr), 0x800A7FF3u);
    }

    // Several files: the folder and the names separated by blanks, or NULs in the
    // explorer style; one file alone is its full path.
    CommonDialog multi(control.get());
    multi.filter = "All Files|*.*";
    multi.flags = FileDialogFlags::AllowMultiselect;
    headless().pushAnswer(std::vector<std::string>{"C:\\d\\a.txt", "C:\\d\\b.txt"});
    EXPECT_TRUE(multi.showOpen());
    // The folder appears once, followed by the bare file names.
    EXPECT_EQ(multi.fileName, "C:\\d a.txt b.txt");
    multi.flags |= FileDialogFlags::Explorer;
    multi.fileName.clear();  // a Windows-style name given would bring Windows paths back
    headless().pushAnswer(std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"});
    EXPECT_TRUE(multi.showOpen());
    // The length must be given, since building a string from the literal alone would stop at the
    // first NUL: 7 characters of folder, two names of 5 and two NULs make 19.
    EXPECT_EQ(multi.fileName, std::string("/home/u\0a.txt\0b.txt", 19));
    headless().pushAnswer(std::vector<std::string>{"C:\\d\\a.txt"});
    EXPECT_TRUE(multi.showOpen());
    EXPECT_EQ(multi.fileName, "C:\\d\\a.txt");
    // Local paths the user picked come back through the drive mapping when the caller
    // speaks Windows paths.
    kt::test::TempRoot root;
    // A Windows folder as initDir is what marks this caller as using Windows paths, so files under
    // drive_c/d of the data root come back as C:\d.
    multi.initDir = "C:\\d";
    headless().pushAnswer(std::vector<std::string>{(kt::dataRoot() / "drive_c" / "d" / "a.txt").string(),
                                                   (kt::dataRoot() / "drive_c" / "d" / "b.txt").string()});
    EXPECT_TRUE(multi.showOpen());
    EXPECT_EQ(multi.fileName, std::string("C:\\d\0a.txt\0b.txt", 16));
    // Without AllowMultiselect an answer of two files does not fit and must be refused.
    CommonDialog single(control.get());
    headless().pushAnswer(std::vector<std::string>{"a", "b"});
    EXPECT_THAT(errorOf([&] { single.showOpen(); }), HasSubstr("multi-select"));

    // Save: a typed name without extension takes the default one, in the initial folder.
    CommonDialog save(control.get());
    save.filter = "TIFF files (*.tif)|*.tif|";
    save.defaultExt = "tif";
    save.initDir = "/srv/scans";
    // The result is joined from three sources: initDir, the typed name and defaultExt, giving
    // /srv/scans/page.tif.
    headless().pushAnswer(std::string("page"));
    EXPECT_TRUE(save.showSave());
    EXPECT_EQ(save.fileName, "/srv/scans/page.tif");
    EXPECT_EQ(headless().shown().back().caption, "另存为");

    // A malformed filter fails before anything is shown.
    const auto shownBefore = headless().shown().size();
    save.filter = "TIFF files";
    // No answer is queued, so getting the filter's message rather than the one about a missing
    // answer confirms that the filter is checked first.
    EXPECT_THAT(errorOf([&] { save.showSave(); }), HasSubstr("without patterns"));
    EXPECT_EQ(headless().shown().size(), shownBefore);
}

TEST_F(DialogsTest, ColourFolderAndPrinterDialogs) {
    CommonDialog dlg(control.get());
    headless().pushAnswers({0x0000FF, std::string()});
    EXPECT_TRUE(dlg.showColor());
    EXPECT_EQ(dlg.color, 0x0000FFu);
    EXPECT_FALSE(dlg.showColor());
    EXPECT_EQ(dlg.color, 0x0000FFu);

    headless().pushAnswers({std::string("/srv/out"), std::string()});
    EXPECT_EQ(showFolderDialog({control.get(), "请选择一个目录", {}}), "/srv/out");
    // A cancelled folder dialog returns no value at all, which callers can tell apart from a path.
    EXPECT_EQ(showFolderDialog({control.get(), "请选择一个目录", {}}), std::nullopt);
    EXPECT_EQ(headless().shown().back().text, "请选择一个目录");

    dlg.cancelError = true;
    dlg.fromPage = 1;
    dlg.toPage = 1;
    // Three answers for three calls: two copies of pages 2 to 5, then a plain 1 that accepts the
    // dialog as it stands, then 0 for cancel. The second call therefore keeps toPage at 5, and the
    // third throws because cancelError is set.
    headless().pushAnswers({PrintAnswer{2, 2, 5, {}}, 1, 0});
    EXPECT_TRUE(dlg.showPrinter());
    EXPECT_EQ(dlg.copies, 2);
    EXPECT_EQ(dlg.fromPage, 2);
    EXPECT_EQ(dlg.toPage, 5);
    EXPECT_EQ(dlg.flags & PrintDialogFlags::PageNums, PrintDialogFlags::PageNums);
    EXPECT_TRUE(dlg.showPrinter());
    EXPECT_EQ(dlg.toPage, 5);
    EXPECT_THROW(dlg.showPrinter(), kt::ComError);
    // A range that runs backwards is refused.
    headless().pushAnswer(PrintAnswer{1, 5, 2, {}});
    EXPECT_THAT(errorOf([&] { dlg.showPrinter(); }), HasSubstr("pages 5 to 2"));
}

TEST_F(DialogsTest, PopupMenuChoicesRaiseTheItemsClick) {
    auto& field = control->addMenu("mnuPopUP", "表头属性");
    // A hidden menu can still be opened as a pop-up, which is the way this one is used.
    field.setVisible(false);
    const char* names[] = {"姓名", "日期", "金额"};
    for (int i = 0; i < 3; ++i) {
        Menu& item = field.addItem("mnuPropName", names[i], i);
        // The index is captured by value, as the handlers run long after the loop variable is
        // gone.
        item.onClick.connect([this, i] { log.push_back("mnuPropName_Click " + std::to_string(i)); });
    }
    field.addSeparator();
    field.addItem("mnuCancel", "取消(&C)");
    auto& pic = control->add<PictureBox>("picView");
    pic.move(0, 0, 3000, 3000);
    pic.onMouseUp.connect([&](const MouseEvent& e) {
        if (e.button == MouseButton::Right)
            control->popupMenu(field);
    });
    Ui ui(*control);
    auto rightClick = [&] {
        ui.mouseDown("picView", {600, 900}, MouseButton::Right);
        ui.mouseUp("picView", {600, 900}, MouseButton::Right);
    };

    // A menu answer can be a position counted from 1, a caption or an item's name. Position 2 is
    // the item with index 1, and the caption picks index 2. The item mnuCancel has no handler and
    // 0 chooses nothing, so four clicks leave only two log entries.
    headless().pushAnswers({2, std::string("金额"), std::string("mnuCancel"), 0});
    rightClick();
    rightClick();
    rightClick();
    rightClick();
    EXPECT_THAT(log, ElementsAre("mnuPropName_Click 1", "mnuPropName_Click 2"));
    const ShownBox& box = headless().shown().front();
    EXPECT_EQ(box.kind, BoxKind::PopupMenu);
    // The record lists one caption per line, with "-" for the separator and the "&" access key
    // marks removed.
    EXPECT_EQ(box.text, "姓名\n日期\n金额\n-\n取消(C)");
    EXPECT_EQ(box.answer, "mnuPopUP.mnuPropName(1)");
    EXPECT_EQ(box.owner, "page.KtOCRCtl");
    // 600 and 900 twips are 40 and 60 pixels; the page, the control and the picture box all lie at
    // the origin, so nothing is added.
    EXPECT_EQ(box.screenPos, (Point{40, 60}));  // where the pointer was released

    // Item arrays shrink and grow; a missing item is an error naming the menu.
    field.removeItem("mnuPropName", 2);
    EXPECT_EQ(field.arrayCount("mnuPropName"), 2);
    headless().pushAnswer(std::string("金额"));
    EXPECT_THAT(errorOf(rightClick), HasSubstr("has no item \"金额\""));
    headless().pushAnswer(9);
    // The count leaves out the separator: two items of the array remain, plus the cancel item.
    EXPECT_THAT(errorOf(rightClick), HasSubstr("offers 3 items"));
    field.item("mnuPropName", 0).setEnabled(false);
    headless().pushAnswer(1);
    EXPECT_THAT(errorOf(rightClick), HasSubstr("disabled"));
    EXPECT_THAT(errorOf([&] { control->menu("mnuNope"); }), HasSubstr("no menu item \"mnuNope\""));
    EXPECT_THAT(errorOf([&] { field.item("mnuPropName", 7); }), HasSubstr("mnuPropName(7)"));
    EXPECT_THAT(errorOf([&] { ui.chooseMenu("mnuPopUP.mnuGone"); }), HasSubstr("mnuGone"));
    // Reaches the item directly by its path, index included, and still raises its Click.
    ui.chooseMenu("mnuPopUP.mnuPropName(1)");
    EXPECT_EQ(log.back(), "mnuPropName_Click 1");
}

// The size returned by onMeasure must come back as the rectangle given to onDraw, and the checked
// state must arrive with it. Each item is drawn once, in menu order.
TEST_F(DialogsTest, OwnerDrawnItemsAreMeasuredAndDrawnWhenTheMenuOpens) {
    auto menu = Menu::create("eraser");
    std::vector<std::string> drawn;
    for (int id : {32793, 32792}) {
        Menu& item = menu->addItem("item" + std::to_string(id), id == 32793 ? "小橡皮" : "大橡皮");
        item.setId(id);
        item.setChecked(id == 32792);
        item.onMeasure = [] { return Size{65, 20}; };
        // The id is copied because each item needs its own, while the list is shared by reference
        // and outlives the menu's opening.
        item.onDraw = [&drawn, id](Painter& p, const Rect& r, const MenuItemState& s) {
            p.fillRect(r, SystemColor::MenuBar);
            drawn.push_back(std::to_string(id) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                            (s.checked ? " checked" : ""));
        };
    }
    int command = 0;
    menu->item("item32792").onClick.connect([&] { command = 32792; });
    headless().pushAnswer(2);
    // The call returns the chosen item as well as raising its Click. Answer 2 is the second item
    // added, 32792.
    Menu* chosen = control->popupMenuAtScreen(*menu, {100, 100});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->id(), 32792);
    EXPECT_EQ(command, 32792);
    EXPECT_THAT(drawn, ElementsAre("32793 65x20", "32792 65x20 checked"));
}

}  // namespace
}  // namespace kt::forms::testing
