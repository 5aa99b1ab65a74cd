// The thumbnail control under Qt on the off-screen platform: its Qt face, clicks
// on the real widget, scrolling that moves what is shown, and screenshots of a real
// scanned document (written to <build>/thumbnail-screens/ to be looked at).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include "common/testing/testroot.h"
#include "eventsink.h"
#include "fixtures.h"
#include "imgthumbnail.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/painter.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "sampledocument.h"
#include "thumbnailwidget.h"

namespace kt::thumbnail {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

const std::filesystem::path& sampleDocument() {
    static const std::filesystem::path path = [] {
        const auto dir = std::filesystem::path(KT_BINARY_DIR) / "thumbnail-screens";
        std::filesystem::create_directories(dir);
        const auto p = dir / "scan-12.tif";
        sample::writeSampleDocument(p, 12, 300);
        return p;
    }();
    return path;
}

class ThumbnailQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &qt::QtBackend::install();
        ThumbnailWidget::registerFace();
        form = forms::Form::create("frmHost");
        form->move(0, 0, 9600, 7500);
        form->adopt(control->userControl());
        control->userControl()->move(0, 0, 1845, 6945);
        form->show();
        sink = eventSink();
        control->advise(sink);
        control->setImage(sampleDocument().string());
        waitForAll();
    }
    void TearDown() override {
        form->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void waitForAll() {
        for (int i = 0; i < 20000 && control->thumbsDone() < control->thumbCount(); ++i) {
            backend->processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(control->thumbsDone(), control->thumbCount());
        backend->processEvents();
    }
    QWidget* face() const {
        QWidget* siteWidget = backend->widgetOf(control->site());
        return siteWidget ? siteWidget->findChild<ThumbnailWidget*>() : nullptr;
    }
    QPoint centreOf(int page) const {
        const forms::Rect r = control->strip().thumbRect(page);
        return {r.left + r.width / 2, r.top + r.height / 2};
    }
    /// What the strip paints from scratch, as a QImage.
    QImage fullPaint() const {
        const forms::Size size = control->strip().viewSize();
        forms::Image image(size.width, size.height);
        auto painter = backend->createPainter(image);
        control->strip().paint(*painter);
        painter.reset();
        return QImage(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
                      QImage::Format_ARGB32)
            .convertToFormat(QImage::Format_RGB32);
    }
    std::filesystem::path screenshot(const std::string& name) {
        const auto p = std::filesystem::path(KT_BINARY_DIR) / "thumbnail-screens" / name;
        backend->screenshot(*control->userControl(), p.string());
        return p;
    }

    test::TempRoot root;
    qt::QtBackend* backend = nullptr;
    Ref<ImgThumbnail> control{new ImgThumbnail};
    std::shared_ptr<forms::Form> form;
    Ref<kt::test::EventLog> sink;
};

TEST_F(ThumbnailQtTest, TheQtFaceShowsTheStripAndItsClicksReachTheControl) {
    QWidget* w = face();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(123, 463));
    QTest::mouseClick(w, Qt::LeftButton, {}, centreOf(2));
    // A double click: the first press and release, then the second press as a
    // double click (QTest sends that one alone).
    QTest::mouseClick(w, Qt::LeftButton, {}, centreOf(1));
    QTest::mouseDClick(w, Qt::LeftButton, {}, centreOf(1));
    ASSERT_GE(sink->log.size(), 2u);
    EXPECT_EQ(sink->log[0], "Click 2");
    EXPECT_THAT(sink->log, Contains("Click 1"));
    EXPECT_THAT(sink->log, Contains("DblClick 1"));
    EXPECT_TRUE(control->thumbSelected(1));
    EXPECT_FALSE(control->thumbSelected(2));
    backend->processEvents();
    // What the face shows, repainted cell by cell, is what a full paint gives.
    EXPECT_EQ(w->grab().toImage().convertToFormat(QImage::Format_RGB32), fullPaint());
}

TEST_F(ThumbnailQtTest, ScrollingMovesWhatIsShownAndPaintsOnlyWhatCameIntoView) {
    QWidget* w = face();
    ASSERT_NE(w, nullptr);
    control->setThumbSelected(3, true);
    backend->processEvents();
    // The face leaves the wheel to the site's widget, which hands it to the model.
    QWidget* siteWidget = w->parentWidget();
    for (int notch = 0; notch < 5; ++notch) {
        QWheelEvent wheel(QPointF(60, 200), w->mapToGlobal(QPointF(60, 200)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(siteWidget, &wheel);
        backend->processEvents();
    }
    EXPECT_GT(control->strip().scrollTop(), 0);
    waitForAll();
    EXPECT_EQ(w->grab().toImage().convertToFormat(QImage::Format_RGB32), fullPaint());
    control->ScrollToThumb(12, 1);
    backend->processEvents();
    EXPECT_EQ(control->strip().scrollTop(), control->strip().maxScroll());
    EXPECT_EQ(w->grab().toImage().convertToFormat(QImage::Format_RGB32), fullPaint());
}

TEST_F(ThumbnailQtTest, MarkingMovedAndScrolledBeforeAPaintIsPaintedWhereItsCellWent) {
    QWidget* w = face();
    ASSERT_NE(w, nullptr);
    waitForAll();
    // What the scan controls do on each page turn, with no paint in between: clear
    // the marking, mark the next page, bring it into view.
    for (int page = 2; page <= 8; ++page) {
        control->ClearSelection();
        control->setThumbSelected(page, true);
        control->ScrollToThumb(page, 1);
    }
    backend->processEvents();
    EXPECT_GT(control->strip().scrollTop(), 0);
    EXPECT_EQ(w->grab().toImage().convertToFormat(QImage::Format_RGB32), fullPaint());
}

TEST_F(ThumbnailQtTest, ScreenshotsOfAScannedDocumentShowGrayThumbnailsAndTheMarking) {
    control->ClearSelection();
    control->setThumbSelected(2, true);
    backend->processEvents();
    const QImage narrow(QString::fromStdString(screenshot("strip-mixed-view.png").string()));
    ASSERT_EQ(narrow.size(), QSize(123, 463));
    // The first page's thumbnail: scaled to gray, so shades between black and white.
    const forms::Rect t = control->strip().thumbRect(1);
    int shades = 0;
    for (int y = t.top; y < t.bottom(); ++y)
        for (int x = t.left; x < t.right(); ++x) {
            const int g = qGray(narrow.pixel(x, y));
            shades += g > 40 && g < 215;
        }
    EXPECT_GT(shades, 20);
    // The marked page's number stands on the marking colour.
    const forms::Rect marked = control->strip().cellRect(2);
    EXPECT_THAT(narrow.pixel(marked.left + marked.width / 2, control->strip().thumbRect(2).bottom() + 3) & 0xFFFFFF,
                0x0078D7u);

    // In index view the strip takes the control's width: rows of thumbnails.
    control->userControl()->move(0, 0, 9000, 6945);
    waitForAll();
    const QImage wide(QString::fromStdString(screenshot("strip-index-view.png").string()));
    EXPECT_EQ(wide.width(), 600);
    EXPECT_GE(control->strip().columns(), 4);
}

}  // namespace
}  // namespace kt::thumbnail
