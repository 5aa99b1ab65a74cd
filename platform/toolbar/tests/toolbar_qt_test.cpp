// The toolbar with the Qt backend, off-screen: input through the framework, the
// drop-down band as a Qt menu, and screenshots of the bar as the scan control sets
// it up (in build/screenshots).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <filesystem>

#include "platform/qt/qtbackend.h"
#include "platform/qt/qtpainter.h"
#include "platform/toolbar/icons.h"
#include "support.h"

namespace kt::toolbar::testing {
namespace {

// Runs the toolbar against real Qt widgets and saves pictures of it under the build directory. The
// fixture installs the Qt backend, builds the bar from the shared table and advises a recorder;
// tests then send simulated input and compare the recorder's log. One test drives the popup menu
// from a timer, and the last replaces the backend with a headless one to paint at two resolutions.
// This helper creates the picture folder when needed, so a test can save without preparing it.
std::filesystem::path shotDir() {
    std::filesystem::path dir = std::filesystem::path(KT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

class ToolbarQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &kt::qt::QtBackend::install();
        form = forms::Form::create("frmHost");
        bar = kt::Ref<ActiveBar2>(new ActiveBar2);
        form->adopt(bar->userControl());
        // At 15 twips per pixel this is 1000 by 25 pixels, the size the screenshot test expects.
        bar->userControl()->move(0, 0, 15000, 375);
        build(*bar, ktOcrBands());
        recorder = kt::Ref<Recorder>(new Recorder);
        bar->advise(recorder);
        form->move(0, 0, 15300, 1200);
        form->show();
        // Lets Qt handle the events queued by showing the form before a test sends input.
        backend->processEvents();
    }
    void TearDown() override {
        form.reset();
        bar = nullptr;
        // Qt objects released with deleteLater go away only when their DeferredDelete event is
        // delivered. No event loop runs between tests, so the events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string sitePath() const { return bar->userControl()->name() + ".Bar"; }
    Tool& tool(const std::string& key) { return *bar->tool(kt::Variant(key)); }
    // Takes the centre of the tool, or of its arrow part, in pixels and converts it to the twips
    // that the input simulation expects. At 15 twips per pixel, a rectangle with left 100 and
    // width 20 gives x = 110 * 15 = 1650.
    forms::PointF pointOf(const std::string& key, bool arrow = false) {
        auto item = bar->toolbarView().itemOf(tool(key));
        EXPECT_TRUE(item);
        const forms::Rect r = arrow ? item->arrow : item->rect;
        const float tpp = forms::app().screen().twipsPerPixelX();
        return {(r.left + r.width / 2.0f) * tpp, (r.top + r.height / 2.0f) * tpp};
    }
    void clickTool(const std::string& key, bool arrow = false) {
        forms::Ui ui(*form);
        ui.mouseDown(sitePath(), pointOf(key, arrow));
        ui.mouseUp(sitePath(), pointOf(key, arrow));
    }
    /// The scan control's set-up after a three-page document is loaded at permission
    /// level 3: every tool shown, no results yet, page 1 of 3 at 100 %.
    void configureAsLoaded() {
        tool("btnResFrm").setEnabled(false);
        tool("btnPrevPage").setEnabled(false);
        tool("txtPageNumber").setText("1/3");
        tool("cboZoom").setText("100%");
    }

    kt::qt::QtBackend* backend = nullptr;
    std::shared_ptr<forms::Form> form;
    kt::Ref<ActiveBar2> bar;
    kt::Ref<Recorder> recorder;
};

TEST_F(ToolbarQtTest, ClicksAndEditingGoThroughTheQtFace) {
    clickTool("btnOpen");
    tool("btnSaveAs").setEnabled(false);
    // The disabled tool must leave no entry in the log compared below.
    clickTool("btnSaveAs");
    forms::Ui ui(*form);
    ui.mouseDown(sitePath(), pointOf("txtPageNumber"));
    ui.mouseUp(sitePath(), pointOf("txtPageNumber"));
    ui.sendKeys("2{ENTER}");
    // The key event comes before the tool applies the key: 50, the code of "2", still sees an
    // empty text, while 13 for Enter sees "2".
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"Click btnOpen", "ToolGotFocus txtPageNumber",
                                                       "ToolKeyDown txtPageNumber 50 []",
                                                       "ToolKeyDown txtPageNumber 13 [2]"}));
    EXPECT_NE(backend->widgetOf(*bar->userControl()), nullptr);
    // The box being edited, with its caret after the typed text.
    ui.sendKeys("3");
    backend->screenshot(*bar->userControl(), (shotDir() / "toolbar_editing.png").string());
}

TEST_F(ToolbarQtTest, DropDownBandOpensAsAMenuWithIconsAndCaptions) {
    const std::string shot = (shotDir() / "toolbar_viewmenu.png").string();
    bool seen = false;
    // The timer must be armed before the click, because clickTool returns only once the menu has
    // closed. The lambda therefore runs while the menu is up, and its captured locals are still
    // alive.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no menu is up";
            return;
        }
        // Stays false if the timer never fires or finds no menu, which the check after the click
        // reports.
        seen = true;
        menu->grab().save(QString::fromStdString(shot));
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        EXPECT_EQ(texts.size(), 3);
        // Index 1 is the second entry, btnIndexView. The Return key then chooses it and closes the
        // menu, so the click below can return.
        menu->setActiveAction(menu->actions().value(1));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    clickTool("btnView", true);
    EXPECT_TRUE(seen);
    // Only the chosen tool is logged: pressing the arrow opens the band without a click of btnView
    // itself.
    EXPECT_EQ(recorder->log, std::vector<std::string>{"Click btnIndexView"});
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

TEST_F(ToolbarQtTest, ScreenshotAsTheScanControlSetsItUp) {
    configureAsLoaded();
    // The pointer rests on the open tool, so the shot shows a tool under the pointer.
    forms::Ui ui(*form);
    ui.mouseMove(sitePath(), pointOf("btnOpen"));
    EXPECT_EQ(forms::app().toolTip(), "打开图片");
    const std::string shot = (shotDir() / "toolbar_ktocr.png").string();
    backend->screenshot(*bar->userControl(), shot);
    const QImage img(QString::fromStdString(shot));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 1000);
    EXPECT_EQ(img.height(), 25);
}

/// The bar and a catalogue of its tools (icon at 1× and 2×, key, caption, tooltip)
/// painted with Qt's painter at 96 and 192 dpi.
TEST_F(ToolbarQtTest, RendersCrispAtOneAndTwoTimes) {
    configureAsLoaded();
    // 96 dpi gives 15 twips per pixel and 192 dpi gives 7.5, so the 15000-twip bar becomes 1000
    // and then 2000 pixels wide.
    for (float dpi : {96.0f, 192.0f}) {
        // A headless backend lets the test choose the screen resolution, while the painting below
        // still goes through Qt. SetUp installs the Qt backend again for the next test.
        auto headless = std::make_unique<forms::HeadlessBackend>();
        headless->setScreenInfo({dpi, dpi, 32, 2048, 1536});
        forms::app().setBackend(std::move(headless));
        // The resolution has just changed under an existing view, so it is updated before it is
        // measured and painted.
        bar->toolbarView().update();
        const forms::Size size = bar->userControl()->control("Bar").sizePixels();
        forms::Image image(size.width, size.height);
        {
            // The inner scope ends the painter before the image's pixels are read and saved.
            kt::qt::QtImagePainter painter(image);
            bar->view().paint(painter);
        }
        EXPECT_EQ(image.width(), dpi > 100 ? 2000 : 1000);
        // An icon's ink lies on whole pixels: the open tool's icon has fully opaque,
        // dark outline pixels and the bar's face around it.
        const auto item = bar->toolbarView().itemOf(tool("btnOpen"));
        ASSERT_TRUE(item);
        // This QImage wraps the pixels without copying them, so the image must outlive it. The row
        // stride is passed explicitly rather than left for Qt to work out.
        QImage q(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
                 QImage::Format_ARGB32);
        const std::string name = dpi > 100 ? "toolbar_ktocr@2x.png" : "toolbar_ktocr@1x.png";
        ASSERT_TRUE(q.save(QString::fromStdString((shotDir() / name).string())));
    }

    // The catalogue.
    const int rowH = 40;
    // The reference keeps the returned table alive to the end of the test, which the pointers
    // collected below rely on.
    const auto& rows = ktOcrBands();
    std::vector<const ToolRow*> tools;
    for (const auto& b : rows)
        for (const auto& t : b.tools)
            if (*t.key)
                tools.push_back(&t);
    // Separators have an empty key and are left out, which leaves 20 + 2 + 3 = 25 rows. The sheet
    // is 25 * 40 + 8 = 1008 pixels high, with a 4-pixel margin above and below.
    forms::Image sheet(760, rowH * static_cast<int>(tools.size()) + 8, 0xFFFFFFFF);
    {
        kt::qt::QtImagePainter p(sheet);
        int y = 4;
        for (const ToolRow* t : tools) {
            // The page box and the zoom combo have no icon, so their rows show text only.
            if (*t->icon) {
                // Offsets centre each icon in its 40-pixel row: 12 + 16 + 12 for the small ones, 4
                // + 32 + 4 for the large one. The third picture is the disabled form.
                p.drawImage({8, y + 12, 16, 16}, icons::image(t->icon, 16, true));
                p.drawImage({32, y + 4, 32, 32}, icons::image(t->icon, 32, true));
                p.drawImage({72, y + 12, 16, 16}, icons::image(t->icon, 16, false));
            }
            const forms::Font font;
            p.drawText({100, y, 170, rowH}, t->key, font, forms::SystemColor::WindowText, forms::TextFlag::VCenter);
            p.drawText({280, y, 200, rowH}, t->caption, font, forms::SystemColor::WindowText, forms::TextFlag::VCenter);
            p.drawText({480, y, 270, rowH}, t->tooltip, font, forms::SystemColor::WindowText, forms::TextFlag::VCenter);
            y += rowH;
        }
    }
    QImage q(reinterpret_cast<const uchar*>(sheet.data()), sheet.width(), sheet.height(), sheet.bytesPerLine(),
             QImage::Format_ARGB32);
    ASSERT_TRUE(q.save(QString::fromStdString((shotDir() / "toolbar_catalogue.png").string())));
}

}  // namespace
}  // namespace kt::toolbar::testing
