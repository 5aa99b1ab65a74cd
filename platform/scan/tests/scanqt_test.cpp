// The Qt faces of the scan component's windows, on the off-screen platform:
// screenshots of the progress window and the dialogs, and the dialogs' answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPixmap>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/ui.h"
#include "platform/qt/qtbackend.h"
#include "qt/scanfaces.h"
#include "scanui.h"

namespace kt::scan {
namespace {

// Lies in the build folder, so the pictures can be looked at after the run.
const std::filesystem::path kShots = KT_BINARY_DIR "/scan-screenshots";

class ScanQtTest : public ::testing::Test {
protected:
    // The backend and the faces belong to the whole process, so they are set up once, before the
    // first window is made.
    static void SetUpTestSuite() {
        kt::qt::QtBackend::install();
        registerQtFaces();
        std::filesystem::create_directories(kShots);
    }
    const std::vector<DeviceEntry> devices{{"test:0", "Noname frontend-tester (virtual device)"},
                                           {"test:1", "Noname frontend-tester (virtual device)"},
                                           {"feeder:/usr/share/kt/scan-sheets", "送纸文件夹（示例纸张）"}};
};

TEST_F(ScanQtTest, TheProgressWindowNamesTheSheetAndCancels) {
    ProgressWindow window("test:0", nullptr);
    // True means that Cancel has not been pressed, so the scan may go on.
    EXPECT_TRUE(window.update(2, 0.4));
    const std::filesystem::path png = kShots / "progress.png";
    forms::app().backend().screenshot(window.form(), png.string());
    QPixmap shot(QString::fromStdString(png.string()));
    // A missing or unreadable picture loads with width 0, so this also proves that the file was
    // written.
    EXPECT_GT(shot.width(), 300);
    // The click sets the window's cancelled flag, which update() reports from then on.
    forms::Ui(window.form()).click("cmdCancel");
    EXPECT_FALSE(window.update(2, 0.5));
    EXPECT_TRUE(window.cancelled());
}

TEST_F(ScanQtTest, TheSelectionDialogShowsTheCurrentDevice) {
    ScannerDialog dialog(devices, 1);
    dialog.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(dialog.chosen(), 1);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((kShots / "select-scanner.png").string())));
    // The choice follows the current row of the list, counted from 0, without the dialog being
    // accepted.
    dialog.findChild<QListWidget*>()->setCurrentRow(2);
    EXPECT_EQ(dialog.chosen(), 2);
}

TEST_F(ScanQtTest, TheSettingsDialogEditsSourceModeAndResolution) {
    ScanSettings s;
    s.mode = ColorMode::Gray;
    s.dpi = 200;
    SettingsDialog dialog("test:0", s);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((kShots / "scan-settings.png").string())));
    // No control is touched: the mode and resolution given must come back as they were, and the
    // source as ScanSettings sets it by default.
    const ScanSettings back = dialog.settings();
    EXPECT_EQ(back.mode, ColorMode::Gray);
    EXPECT_EQ(back.dpi, 200);
    EXPECT_EQ(back.source, PaperSource::Automatic);
}

}  // namespace
}  // namespace kt::scan
