// The example form in both backends: the headless script, the program's two modes,
// and a Qt screenshot in which the Chinese caption must have rendered.
#include <gmock/gmock-matchers.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QRawFont>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "examples/forms/demoform.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/label.h"
#include "platform/qt/qtbackend.h"
#include "platform/qt/qtpainter.h"

namespace kt::examples {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

// A folder of this test run, removed when the tests end.
struct Scratch {
    // The process id keeps test runs that overlap from sharing a folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kt_forms_demo_" + std::to_string(::getpid()));
    ~Scratch() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::filesystem::path scratch(const std::string& name) {
    // Created on first use and destroyed at normal program exit, so files from all tests stay
    // until then. create_directories accepts a folder that already exists.
    static Scratch s;
    std::filesystem::create_directories(s.dir);
    return s.dir / name;
}

TEST(FormDemo, HeadlessScriptRaisesTheUsersEvents) {
    // The backend has to be in place before the form is created, and the script throws without a
    // headless one.
    forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
    auto demo = DemoForm::create();
    const auto out = runHeadlessScript(*demo);
    // Checks presence only, not order, and allows further lines. The page goes 1, 2 by typing, 3
    // by the wheel; the zoom 100, 200, 100. The press and six drag steps make 7 points. Style 33
    // is OkCancel (1) with Question (32), and that box, given no title, is expected to carry the
    // form's library name.
    EXPECT_THAT(out, IsSupersetOf({
                         "page 2",
                         "picView_MouseDown 300,300",
                         "picView_MouseUp 1 3000,1500",
                         "picView_MouseWheel -120",
                         "picView_MouseWheel 120 ctrl",
                         "mnuZoom_Click 1",
                         "mnuAbout_Click",
                         "frmAbout_QueryUnload 0",
                         "frmAbout closed",
                         "cmdOk_Click",
                         "Cancel",
                         "shown: 提示 | 输入值无效！ | 16 -> 1",
                         "shown: ktformdemo | 当前是第 3 页，继续吗？ | 33 -> 2",
                         "status: 第 3 页，缩放 100%",
                         "strokes: 1 of 7 points",
                     }));
    // The close box was cancelled and turned into a hide, so the window is gone from view but
    // still loaded.
    EXPECT_TRUE(demo->about->isLoaded());
    EXPECT_FALSE(demo->about->visible());
}

TEST(FormDemo, ProgramRunsHeadlessAndTakesAScreenshot) {
    const auto out = scratch("headless.txt");
    const std::string headless = std::string(KTFORMDEMO) + " --headless > " + out.string();
    // The program returns 1 after an exception and 2 for bad arguments, so 0 means that the script
    // ran through.
    ASSERT_EQ(std::system(headless.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("status: 第 3 页，缩放 100%"), std::string::npos) << text.str();

    const auto png = scratch("demo.png");
    // Qt's offscreen platform lets the program draw without a display.
    const std::string shot = "QT_QPA_PLATFORM=offscreen " + std::string(KTFORMDEMO) + " --screenshot " + png.string();
    ASSERT_EQ(std::system(shot.c_str()), 0);
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // The form is 7200 x 4800 twips, which at 15 twips per pixel is 480 x 320.
    EXPECT_EQ(image.size(), QSize(480, 320));
}

// Pixels of `rect` that differ clearly from `background`, and the columns they span.
struct Ink {
    int pixels = 0;
    // The start values lie outside any image, so the first ink pixel sets both ends. With no ink,
    // right - left is negative and fails a minimum width check.
    int left = 1 << 30;
    int right = -1;
};

// Both ends of the loops are included, because QRect's right() and bottom() are the last pixels
// inside.
Ink inkIn(const QImage& img, const QRect& rect, QRgb background) {
    Ink ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                          std::abs(qBlue(p) - qBlue(background));
            // The three channel differences are summed. Against white the page fill (240, 244,
            // 255) gives 26 and is ignored, while a ruled line (170, 170, 200) gives 225 and
            // counts.
            if (d > 120) {
                ++ink.pixels;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    return ink;
}

TEST(FormDemo, QtScreenshotIsNotBlankAndShowsTheChineseCaption) {
    qt::QtBackend::install();
    auto demo = DemoForm::create();
    // Added directly in picture box pixels, without mouse events, so the test knows exactly where
    // red must appear.
    demo->strokes.push_back({{20, 60}, {200, 160}});
    demo->form->show();
    const auto png = scratch("qt.png");
    forms::app().backend().screenshot(*demo->form, png.string());
    QImage img(QString::fromStdString(png.string()));
    ASSERT_FALSE(img.isNull());
    // A fixed format gives opaque pixels that compare directly with qRgb values.
    img = img.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.size(), QSize(480, 320));

    // Not blank: many colours, the page outline and the red stroke in the picture box.
    std::set<QRgb> colours;
    // Every second pixel in each direction is enough to count colours.
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    const forms::Rect view = demo->form->control("picView").boundsPixels();
    const QRect viewRect(view.left, view.top, view.width, view.height);
    EXPECT_GT(inkIn(img, viewRect, qRgb(255, 255, 255)).pixels, 500);
    // The middle of the stroke from (20, 60) to (200, 160) is (110, 110). Strokes are painted
    // after the page and its lines, so pure red is expected there.
    EXPECT_EQ(img.pixel(view.left + 20 + 90, view.top + 60 + 50), qRgb(220, 0, 0));

    // The caption "扫描件预览": ink over the form's background across about five
    // glyphs of a 16-point font, drawn with a font that has those characters.
    const auto& title = demo->form->controlAs<forms::Label>("lblTitle");
    const forms::Rect t = title.boundsPixels();
    const QRgb face = forms::toArgb(forms::SystemColor::ButtonFace);
    // The label's top right corner must still show the background, so the caption neither fills
    // the label nor changes its back colour.
    EXPECT_EQ(img.pixel(t.left + t.width - 2, t.top + 1), face);
    const Ink ink = inkIn(img, QRect(t.left, t.top, t.width, t.height), face);
    EXPECT_GT(ink.pixels, 300);
    // At 96 dpi a 16-point glyph is about 21 pixels wide, so five take about 107; the limits of 80
    // and 150 leave room for different fonts.
    EXPECT_GT(ink.right - ink.left, 5 * 16);
    EXPECT_LT(ink.right - ink.left, 5 * 30);
    // Ink alone could come from placeholder boxes, so the font itself is asked about each
    // character of the caption.
    const QRawFont raw = QRawFont::fromFont(qt::toQFont(title.font()));
    for (char32_t c : QString::fromStdString(title.caption()).toUcs4())
        EXPECT_TRUE(raw.supportsCharacter(c)) << raw.familyName().toStdString();
    demo->form->unload();
}

}  // namespace
}  // namespace kt::examples
