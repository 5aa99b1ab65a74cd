// The common dialog component: headless with scripted answers, and the open and
// printer dialogs under Qt's off-screen platform.
//
// Contents:
//   headless   open and save, CancelError, bad filters and actions, the multi-select
//              layout, flags that refuse answers, Windows paths back, colour and
//              printer, the printer chosen becoming current
//   under Qt   the open dialog (screenshot comdlg-open.png), the printer dialog
//              (comdlg-printer.png)
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>

#include "common/comerror.h"
#include "common/paths.h"
#include "common/testing/testroot.h"
#include "platform/comdlg/commondialogobject.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/printer/printer.h"
#include "platform/qt/qtbackend.h"

namespace kt::comdlg {
namespace {

namespace fs = std::filesystem;
using kt::forms::app;

// The low word carries the error number: 0x7FF3 is 32755, the cancel error, and 0x017C in the next
// constant is 380.
constexpr kt::HRESULT kCancel = static_cast<kt::HRESULT>(0x800A7FF3u);
constexpr kt::HRESULT kInvalidValue = static_cast<kt::HRESULT>(0x800A017Cu);

// Drives the component through its dispatch interface, by property and method name as a script
// would. Answers are queued on the headless backend before a show, because the show call consumes
// one and returns without a user.
class CommonDialogTest : public ::testing::Test {
protected:
    // A new backend and a new object for each test, so that neither unread answers, the list of
    // shown boxes nor property values carry over from the test before.
    void SetUp() override {
        app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        dlg = kt::Ref<CommonDialogObject>(new CommonDialogObject);
    }
    // Dereferences the application's headless backend, so it may be used only while one is
    // installed, as SetUp does.
    kt::forms::HeadlessBackend& headless() { return *app().headless(); }
    std::string fileName() { return dlg->get("FileName").toUtf8(); }

    // Declared before dlg and so destroyed after it: the temporary root outlives the object that
    // works with its paths.
    kt::test::TempRoot root;
    kt::Ref<CommonDialogObject> dlg;
};

TEST_F(CommonDialogTest, OpenWithTitleFilterAndIndex) {
    dlg->put("DialogTitle", kt::Variant("选择要打开的文件"));
    dlg->put("Filter", kt::Variant("Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|"));
    dlg->put("FilterIndex", kt::Variant(std::int16_t(2)));
    // The path is answered in Windows form and expected back unchanged; FileTitle is its last
    // component.
    headless().pushAnswer(std::string("C:\\scans\\第一页.tif"));
    dlg->call("ShowOpen");
    EXPECT_EQ(fileName(), "C:\\scans\\第一页.tif");
    EXPECT_EQ(dlg->get("FileTitle").toUtf8(), "第一页.tif");
    EXPECT_EQ(dlg->get("FilterIndex").i2(), 2);
    const auto& box = headless().shown().back();
    EXPECT_EQ(box.kind, kt::forms::BoxKind::OpenFile);
    EXPECT_EQ(box.caption, "选择要打开的文件");
    EXPECT_EQ(box.text, "Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|");
    // Action 2 is the save dialog, with the default extension.
    dlg->put("DefaultExt", kt::Variant("tif"));
    // Answered without an extension on purpose: DefaultExt "tif" has to turn copy into copy.tif.
    headless().pushAnswer(std::string("C:\\scans\\copy"));
    dlg->put("Action", kt::Variant(std::int16_t(2)));
    EXPECT_EQ(fileName(), "C:\\scans\\copy.tif");
    EXPECT_EQ(headless().shown().back().kind, kt::forms::BoxKind::SaveFile);
}

TEST_F(CommonDialogTest, CancelErrorDecidesWhatACancelIs) {
    dlg->put("FileName", kt::Variant("C:\\keep.tif"));
    // An empty string is the scripted cancel. CancelError is still off here, so the call returns
    // normally and FileName keeps its earlier value.
    headless().pushAnswer(std::string());
    dlg->call("ShowOpen");
    EXPECT_EQ(fileName(), "C:\\keep.tif");
    dlg->put("CancelError", kt::Variant(true));
    for (const char* show : {"ShowOpen", "ShowSave", "ShowColor", "ShowPrinter"}) {
        // Each show uses up one answer, so the cancel is queued again for every dialog in the
        // list.
        headless().pushAnswer(std::string());
        kt::ComError error;
        try {
            dlg->call(show);
            // Records the failure without leaving the test, so the remaining dialogs are still
            // tried.
            ADD_FAILURE() << show << " cancelled without an error";
        } catch (const kt::ComError& e) {
            error = e;
        }
        EXPECT_EQ(error.hr, kCancel) << show;
        EXPECT_EQ(error.number(), 32755) << show;
    }
    // The raised cancels must leave the properties alone too, just as the silent one did.
    EXPECT_EQ(fileName(), "C:\\keep.tif");
}

TEST_F(CommonDialogTest, BadFiltersAndActionsFailBeforeAnythingShows) {
    // A description with no pattern after it, which makes the filter malformed.
    dlg->put("Filter", kt::Variant("Tiff Image Files"));
    EXPECT_EQ(kt::test::errorOf([&] { dlg->call("ShowOpen"); }), kInvalidValue);
    // Action 9 is an unknown value and gives 380, while 4 is a known dialog that is not offered
    // and gives 5, the low word of 0x800A0005.
    EXPECT_EQ(kt::test::errorOf([&] { dlg->put("Action", kt::Variant(std::int16_t(9))); }), kInvalidValue);
    EXPECT_EQ(kt::test::errorOf([&] { dlg->put("Action", kt::Variant(std::int16_t(4))); }),
              static_cast<kt::HRESULT>(0x800A0005u));
    // No answer was queued in this test; the empty list shows that each call failed before a
    // dialog was recorded.
    EXPECT_TRUE(headless().shown().empty());
}

TEST_F(CommonDialogTest, MultiSelectResultLayout) {
    // Flag 0x200 allows several files, and 0x80000 added to it selects the layout separated by
    // NULs. The explicit length 16 is 4 for the folder, 5 for each name and 2 for the NULs;
    // without it the string would end at the first NUL. One file chosen alone comes back as a
    // plain path in either case of thinking: no folder split is made.
    struct Case {
        int flags;
        std::vector<std::string> chosen;
        std::string fileName;
        std::string fileTitle;
    } cases[] = {
        {0x200, {"C:\\d\\a.txt", "C:\\d\\b.txt"}, "C:\\d a.txt b.txt", "a.txt"},
        {0x80200, {"C:\\d\\a.txt", "C:\\d\\b.txt"}, std::string("C:\\d\0a.txt\0b.txt", 16), "a.txt"},
        {0x80200, {"C:\\d\\only.txt"}, "C:\\d\\only.txt", "only.txt"},
    };
    for (const auto& c : cases) {
        // Clears the result of the case before, so each case starts from an empty name.
        dlg->put("FileName", kt::Variant(""));
        dlg->put("Flags", kt::Variant(std::int32_t(c.flags)));
        headless().pushAnswer(c.chosen);
        dlg->call("ShowOpen");
        // Read from the BSTR itself because the comparison has to cover the embedded NULs.
        EXPECT_EQ(dlg->get("FileName").bstr().utf8(), c.fileName) << c.flags;
        EXPECT_EQ(dlg->get("FileTitle").toUtf8(), c.fileTitle) << c.flags;
    }
    // Without multi-select a list is no answer the dialog can give.
    dlg->put("Flags", kt::Variant(std::int32_t(0)));
    headless().pushAnswer(std::vector<std::string>{"C:\\a", "C:\\b"});
    EXPECT_EQ(kt::test::errorOf([&] { dlg->call("ShowOpen"); }), kInvalidValue);
}

TEST_F(CommonDialogTest, FlagsThatRefuseAnswersAndTheReadOnlyBox) {
    // The drive_c folder under the temporary root stands for drive C:, so C:\scans exists for the
    // dialog and C:\nowhere does not.
    fs::create_directories(root.path() / "drive_c" / "scans");
    kt::test::writeFile(root.path() / "drive_c" / "scans" / "a.tif", "II*");
    dlg->put("Flags", kt::Variant(std::int32_t(0x1000)));  // file must exist
    headless().pushAnswer(std::string("C:\\scans\\missing.tif"));
    // The same flag is tried both ways: a missing file is refused with 380, and the existing a.tif
    // is then accepted.
    EXPECT_EQ(kt::test::errorOf([&] { dlg->call("ShowOpen"); }), kInvalidValue);
    headless().pushAnswer(std::string("C:\\scans\\a.tif"));
    dlg->call("ShowOpen");
    EXPECT_EQ(fileName(), "C:\\scans\\a.tif");
    dlg->put("Flags", kt::Variant(std::int32_t(0x800)));  // path must exist
    headless().pushAnswer(std::string("C:\\nowhere\\new.tif"));
    // Here it is the folder that is missing. The name new.tif need not exist for a save, so only
    // the path check can refuse this answer.
    EXPECT_EQ(kt::test::errorOf([&] { dlg->call("ShowSave"); }), kInvalidValue);
    // The read-only box starts as the flag says and the flag reports it.
    dlg->put("Flags", kt::Variant(std::int32_t(0x1)));
    headless().pushAnswer(std::string("C:\\scans\\a.tif"));
    dlg->call("ShowOpen");
    // Masked to the one bit under test, so other bits in Flags do not matter.
    EXPECT_EQ(dlg->get("Flags").i4() & 1, 1);
}

TEST_F(CommonDialogTest, LocalChoicesComeBackAsWindowsPaths) {
    fs::create_directories(root.path() / "drive_c" / "scans");
    dlg->put("InitDir", kt::Variant("C:\\scans"));
    // The answer is a local path inside the temporary root; the Windows-style InitDir is what
    // makes it come back as C:\scans\b.tif.
    headless().pushAnswer((root.path() / "drive_c" / "scans" / "b.tif").string());
    dlg->call("ShowOpen");
    EXPECT_EQ(fileName(), "C:\\scans\\b.tif");
    // A caller speaking POSIX paths gets POSIX paths.
    dlg->put("InitDir", kt::Variant("/srv/scans"));
    // Clearing InitDir's Windows form is not enough: FileName still holds C:\scans\b.tif, and a
    // Windows-style value in either property asks for Windows paths.
    dlg->put("FileName", kt::Variant(""));
    headless().pushAnswer(std::string("/srv/scans/c.tif"));
    dlg->call("ShowOpen");
    EXPECT_EQ(fileName(), "/srv/scans/c.tif");
}

TEST_F(CommonDialogTest, ColourAndPrinter) {
    // Starts from a different colour, so that the value read back can only come from the answer.
    dlg->put("Color", kt::Variant(std::int32_t(0x00FF00)));
    headless().pushAnswer(0x0000FF);
    dlg->call("ShowColor");
    EXPECT_EQ(dlg->get("Color").i4(), 0x0000FF);
    dlg->put("Min", kt::Variant(std::int16_t(1)));
    dlg->put("Max", kt::Variant(std::int16_t(9)));
    // The fields are copies, first page, last page and printer name; the name is left empty here.
    // Pages 2 to 5 lie within the Min and Max of 1 to 9.
    headless().pushAnswer(kt::forms::PrintAnswer{3, 2, 5, {}});
    dlg->call("ShowPrinter");
    EXPECT_EQ(dlg->get("Copies").i2(), 3);
    EXPECT_EQ(dlg->get("FromPage").i2(), 2);
    EXPECT_EQ(dlg->get("ToPage").i2(), 5);
    // The test never sets this bit; the dialog reports it because the answer holds a page range.
    EXPECT_EQ(dlg->get("Flags").i4() & 2, 2);  // cdlPDPageNums
}

TEST_F(CommonDialogTest, ThePrinterChosenBecomesCurrent) {
    // KT_PRINTER belongs to the whole process, so it is put back at the end. The text is copied at
    // once, since the pointer from getenv may not survive the setenv calls below.
    const char* old = std::getenv("KT_PRINTER");
    const std::string saved = old ? old : "";
    const std::string folder = (root.path() / "pdf-out").string();
    ::setenv("KT_PRINTER", ("pdf:" + folder).c_str(), 1);
    // The PDF printer is offered, proposed as the current one.
    headless().pushAnswer(1);
    dlg->call("ShowPrinter");
    // The answer 1 accepts the dialog as proposed, so the name read here is the printer that
    // KT_PRINTER made current.
    EXPECT_EQ(dlg->get("PrinterName").toUtf8(), kt::printer::kPdfPrinterName);
    // Choosing a printer the dialog does not list is no answer it can give.
    headless().pushAnswer(kt::forms::PrintAnswer{1, 0, 0, "No Such Queue"});
    EXPECT_EQ(kt::test::errorOf([&] { dlg->call("ShowPrinter"); }), kInvalidValue);
    // With PrinterDefault the choice is what the printer stand-in uses from then on;
    // without it nothing changes.
    ::setenv("KT_PRINTER", "NoSuchQueue", 1);
    // The setting names a queue that does not exist, so any change made by the choice would show.
    // The same answer is then given twice, first with PrinterDefault off and then on.
    dlg->put("PrinterDefault", kt::Variant(false));
    headless().pushAnswer(kt::forms::PrintAnswer{1, 0, 0, std::string(kt::printer::kPdfPrinterName)});
    dlg->call("ShowPrinter");
    EXPECT_STREQ(std::getenv("KT_PRINTER"), "NoSuchQueue");
    EXPECT_EQ(kt::printer::defaultPrinter().deviceName, "NoSuchQueue");
    dlg->put("PrinterDefault", kt::Variant(true));
    headless().pushAnswer(kt::forms::PrintAnswer{1, 0, 0, std::string(kt::printer::kPdfPrinterName)});
    dlg->call("ShowPrinter");
    EXPECT_EQ(kt::printer::defaultPrinter().deviceName, kt::printer::kPdfPrinterName);
    // rfind with start 0 matches only at the beginning, so a result of 0 means the setting starts
    // with "pdf:": the PDF printer is stored by its folder and not by its device name.
    EXPECT_EQ(std::string(std::getenv("KT_PRINTER")).rfind("pdf:", 0), 0u);
    // A variable that was unset before is removed again, which differs from leaving it set to an
    // empty string.
    if (old) ::setenv("KT_PRINTER", saved.c_str(), 1);
    else ::unsetenv("KT_PRINTER");
}

// Under Qt: the open dialog as the user sees it, in Chinese, with the read-only box,
// and the local path chosen handed back in the caller's Windows style.
TEST(CommonDialogQt, OpenDialogOffscreen) {
    kt::test::TempRoot root;
    fs::create_directories(root.path() / "drive_c" / "扫描件");
    kt::test::writeFile(root.path() / "drive_c" / "扫描件" / "第一页.tif", "II*");
    kt::test::writeFile(root.path() / "drive_c" / "扫描件" / "第二页.tif", "II*");
    kt::test::writeFile(root.path() / "drive_c" / "扫描件" / "说明.txt", "x");
    // Replaces the application's backend for the whole process; the last line of the test puts a
    // headless one back for whichever test runs next.
    kt::qt::QtBackend::install();
    kt::Ref<CommonDialogObject> dlg(new CommonDialogObject);
    dlg->put("DialogTitle", kt::Variant("选择要打开的文件"));
    dlg->put("Filter", kt::Variant("Tiff Image Files |*.tif|All Files|*.*"));
    dlg->put("InitDir", kt::Variant("C:\\扫描件"));
    const std::string shot = std::string(KT_BINARY_DIR) + "/comdlg-open.png";
    QString title, readOnlyText;
    // ShowOpen blocks until the dialog closes, so the steps that act as the user are queued first
    // and run from the dialog's event loop. The lambda captures locals by reference, which works
    // because they outlive the call.
    QTimer::singleShot(0, [&] {
        QFileDialog* fd = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) fd = f;
        if (!fd) {
            ADD_FAILURE() << "no file dialog is shown";
            // With no dialog to accept, the event loop is told to quit so that the blocked call
            // can return.
            QApplication::exit(1);
            return;
        }
        title = fd->windowTitle();
        if (auto* box = fd->findChild<QCheckBox*>("chkReadOnly")) readOnlyText = box->text();
        fd->resize(640, 400);
        // Lets the new size take effect in the layout before the picture is taken.
        QApplication::processEvents();
        fd->grab().save(QString::fromStdString(shot), "PNG");
        // The user types the name into the dialog's name box.
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QStringLiteral("第二页.tif"));
        // QFileDialog declares accept as protected; through the QDialog base it is public and
        // still dispatches to the override.
        static_cast<QDialog*>(fd)->accept();
    });
    dlg->call("ShowOpen");
    EXPECT_EQ(title, "选择要打开的文件");
    EXPECT_EQ(readOnlyText, "以只读方式打开(&R)");
    EXPECT_EQ(dlg->get("FileName").toUtf8(), "C:\\扫描件\\第二页.tif");
    // A low bar on the size, enough to tell a written picture from a missing or nearly empty file.
    EXPECT_TRUE(fs::file_size(shot) > 1000);
    app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
}

// The printer dialog over the printers the component lists, as the user sees it.
TEST(CommonDialogQt, PrinterDialogOffscreen) {
    // Uses the forms model directly, without the component, so the printers offered are the two
    // named here and not those of the machine.
    kt::qt::QtBackend::install();
    kt::forms::CommonDialog dlg;
    dlg.printers = {"HP_LaserJet", "Kt PDF"};
    dlg.printer = "Kt PDF";
    dlg.min = 1;
    dlg.max = 12;
    dlg.fromPage = 2;
    dlg.toPage = 5;
    // Marks the page range as chosen, so that pages 2 to 5 are in force when the dialog opens and
    // can be checked after it.
    dlg.flags = kt::forms::PrintDialogFlags::PageNums;
    const std::string shot = std::string(KT_BINARY_DIR) + "/comdlg-printer.png";
    QString title;
    QTimer::singleShot(0, [&] {
        QDialog* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ktPrintDialog" && w->isVisible()) d = static_cast<QDialog*>(w);
        if (!d) {
            ADD_FAILURE() << "no printer dialog is shown";
            return;
        }
        title = d->windowTitle();
        d->grab().save(QString::fromStdString(shot), "PNG");
        // Entry 0 is HP_LaserJet while the proposal was Kt PDF, so the name checked below proves
        // that the selection was carried back.
        if (auto* box = d->findChild<QComboBox*>("cboPrinter")) box->setCurrentIndex(0);
        d->accept();
    });
    // True means the dialog was accepted; after anything else the values below would say nothing.
    ASSERT_TRUE(dlg.showPrinter());
    EXPECT_EQ(title, "打印");
    EXPECT_EQ(dlg.printer, "HP_LaserJet");
    EXPECT_EQ(dlg.fromPage, 2);
    EXPECT_EQ(dlg.toPage, 5);
    EXPECT_TRUE(fs::file_size(shot) > 1000);
    app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
}

}  // namespace
}  // namespace kt::comdlg
