// The thumbnail control headless: members by dispatch id, clicks through the input
// simulation, removal, selection, rebuilding after a turn, decoding order, bad input.
//   fixture        - a form holding the control, documents written with libtiff
//   members        - registration, path, count, selection, removal, scrolling
//   input          - clicks and double clicks with their page numbers, wheel, scroll bar
//   rebuilding     - 109 after a page was turned on disk; the same file is kept
//   decoding order - visible pages first, promoted pages after a scroll
//   bad input      - missing, foreign, truncated files; pages out of range; a bad page

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <tiffio.h>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "eventsink.h"
#include "fixtures.h"
#include "imgthumbnail.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/input.h"
#include "platform/forms/site.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"

namespace kt::thumbnail {
namespace {

using imaging::test::FixturePage;
using ::testing::ElementsAre;

// Pages of 2:3 upright or 3:2 lying; the seed tells them apart.
FixturePage page(int seed, bool upright = true) {
    FixturePage p;
    p.width = upright ? 400 : 600;
    p.height = upright ? 600 : 400;
    p.seed = seed;
    return p;
}

std::vector<FixturePage> pages(int n) {
    std::vector<FixturePage> v;
    for (int i = 1; i <= n; ++i) v.push_back(page(i));
    return v;
}

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = forms::Form::create("frmHost");
        form->move(0, 0, 9000, 9000);
        form->adopt(control->userControl());
        // The strip of the scan controls: 1845 x 6945 twips (123 x 463 pixels).
        control->userControl()->move(120, 480, 1845, 6945);
        form->show();
        sink = eventSink();
        control->advise(sink);
    }
    void TearDown() override { forms::app().doEvents(); }

    std::string sitePath() const { return control->userControl()->name() + ".picThumbs"; }

    /// Runs posted work until every page shown has its thumbnail (or a bound is hit).
    void waitForAll() {
        for (int i = 0; i < 20000; ++i) {
            forms::app().doEvents();
            bool done = true;
            for (int p = 1; p <= control->strip().count() && done; ++p)
                done = control->strip().state(p) != CellState::Pending;
            if (done) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the thumbnails did not arrive";
    }

    Variant call(DispId id, std::vector<Variant> args, InvokeKind kind = InvokeKind::Method) {
        return control->invoke(id, kind, Args(args));
    }

    /// A click at a point of the strip in pixels.
    void clickAt(forms::Point px, bool twice = false) {
        forms::Ui ui(*form);
        const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
        const forms::PointF pos{(px.x + 0.5f) * tx, (px.y + 0.5f) * ty};
        ui.mouseDown(sitePath(), pos);
        ui.mouseUp(sitePath(), pos);
        if (twice) {
            forms::input::doubleClick(control->site(), forms::MouseButton::Left, 0, pos);
            ui.mouseUp(sitePath(), pos);
        }
    }
    forms::Point centreOf(int p) {
        const forms::Rect r = control->strip().thumbRect(p);
        return {r.left + r.width / 2, r.top + r.height / 2};
    }

    test::TempRoot root;
    imaging::test::TempDir dir;
    Ref<ImgThumbnail> control{new ImgThumbnail};
    std::shared_ptr<forms::Form> form;
    Ref<kt::test::EventLog> sink;
};

// --- members -------------------------------------------------------------------------

TEST_F(ThumbnailTest, TheServerRegistersTheClassAndTheMembersWorkByDispatchId) {
    ASSERT_EQ(test::registerServerFile(test::serverFile("ktthumbnail.so")), 0);
    Ref<Dispatch> created = createObject("ThumbnailLibCtl.ImgThumbnail");
    ASSERT_TRUE(created);
    EXPECT_NE(dynamic_cast<forms::ControlSurface*>(created.get()), nullptr);

    imaging::test::writeTiff(dir / "doc.tif", pages(5));
    call(ImgThumbnail::kImage, {Variant((dir / "doc.tif").string())}, InvokeKind::PropertyPut);
    EXPECT_EQ(call(ImgThumbnail::kThumbCount, {}, InvokeKind::PropertyGet).i4(), 5);
    EXPECT_EQ(call(ImgThumbnail::kImage, {}, InvokeKind::PropertyGet).toUtf8(), (dir / "doc.tif").string());

    // 200 read and written per page; 102 clears every marking.
    call(ImgThumbnail::kThumbSelected, {Variant(std::int32_t(2)), Variant(true)}, InvokeKind::PropertyPut);
    call(ImgThumbnail::kThumbSelected, {Variant(std::int32_t(4)), Variant(true)}, InvokeKind::PropertyPut);
    std::vector<bool> marked;
    for (int p = 1; p <= 5; ++p)
        marked.push_back(call(ImgThumbnail::kThumbSelected, {Variant(std::int32_t(p))}, InvokeKind::PropertyGet).boolValue());
    EXPECT_THAT(marked, ElementsAre(false, true, false, true, false));
    call(ImgThumbnail::kClearSelection, {});
    EXPECT_FALSE(control->thumbSelected(2));
    EXPECT_FALSE(control->thumbSelected(4));

    // 105 discards, 109 builds again; "" empties.
    call(ImgThumbnail::kClearThumbs, {});
    EXPECT_EQ(control->thumbCount(), 0);
    call(ImgThumbnail::kGenerateThumbs, {Variant(std::int32_t(0))});
    EXPECT_EQ(control->thumbCount(), 5);
    waitForAll();
    control->setImage("");
    EXPECT_EQ(control->thumbCount(), 0);
    EXPECT_EQ(control->image(), "");
}

TEST_F(ThumbnailTest, OnePageBitPagesAreScaledToGrayIntoTheStripsBox) {
    imaging::test::writeTiff(dir / "doc.tif", {page(1), page(2, false)});
    control->setImage((dir / "doc.tif").string());
    waitForAll();
    const forms::Size box = control->strip().thumbBox();
    EXPECT_EQ(control->strip().columns(), 1);
    EXPECT_LE(box.width + 2 * 6 + ThumbnailStrip::kScrollBarWidth, 123);
    auto upright = control->strip().thumbnail(1);
    auto lying = control->strip().thumbnail(2);
    ASSERT_TRUE(upright && lying);
    EXPECT_EQ(upright->height(), box.height < box.width * 3 / 2 ? box.height : box.width * 3 / 2);
    EXPECT_EQ(lying->width(), box.width);
    EXPECT_LT(lying->height(), lying->width());
    // Reduced 1-bit pages are gray: there are shades between black and white.
    bool gray = false;
    for (int y = 0; y < upright->height() && !gray; ++y)
        for (int x = 0; x < upright->width() && !gray; ++x) {
            const std::uint32_t v = upright->pixel(x, y) & 0xFF;
            gray = v > 0x10 && v < 0xF0;
        }
    EXPECT_TRUE(gray);
}

TEST_F(ThumbnailTest, RemovingPagesKeepsTheThumbnailsOfTheOthers) {
    imaging::test::writeTiff(dir / "doc.tif", pages(6));
    control->setImage((dir / "doc.tif").string());
    waitForAll();
    std::vector<std::shared_ptr<const forms::Image>> before;
    for (int p = 1; p <= 6; ++p) before.push_back(control->strip().thumbnail(p));
    control->setThumbSelected(5, true);

    call(ImgThumbnail::kDeleteThumbs, {Variant(std::int32_t(2)), Variant(std::int32_t(2))});
    ASSERT_EQ(control->thumbCount(), 4);
    EXPECT_EQ(control->strip().thumbnail(1), before[0]);
    EXPECT_EQ(control->strip().thumbnail(2), before[3]);
    EXPECT_EQ(control->strip().thumbnail(3), before[4]);
    EXPECT_EQ(control->strip().thumbnail(4), before[5]);
    EXPECT_TRUE(control->thumbSelected(3));  // the old page 5 keeps its marking

    call(ImgThumbnail::kDeleteThumbs, {Variant(std::int32_t(4)), Variant(std::int32_t(1))});
    EXPECT_EQ(control->thumbCount(), 3);
    EXPECT_EQ(control->strip().thumbnail(3), before[4]);
}

TEST_F(ThumbnailTest, ScrollToThumbBringsThePageIntoViewAndWideStripsHaveColumns) {
    imaging::test::writeTiff(dir / "doc.tif", pages(30));
    control->setImage((dir / "doc.tif").string());
    ThumbnailStrip& strip = control->strip();
    EXPECT_EQ(strip.visiblePages().front(), 1);
    call(ImgThumbnail::kScrollToThumb, {Variant(std::int32_t(20)), Variant(std::int32_t(1))});
    const forms::Rect r = strip.cellRect(20);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom(), strip.viewSize().height);
    call(ImgThumbnail::kScrollToThumb, {Variant(std::int32_t(1)), Variant(std::int32_t(1))});
    EXPECT_EQ(strip.scrollTop(), 0);

    // In index view the strip takes the control's whole width: rows of thumbnails.
    control->userControl()->move(0, 480, 8155, 6945);
    EXPECT_GE(strip.columns(), 4);
    EXPECT_EQ(strip.thumbBox().width, ThumbnailStrip::kMaxThumbWidth);
    EXPECT_EQ(strip.cellRect(2).top, strip.cellRect(1).top);
    waitForAll();
}

// --- input ---------------------------------------------------------------------------

TEST_F(ThumbnailTest, ClicksRaiseTheirEventsWithThePageNumber) {
    imaging::test::writeTiff(dir / "doc.tif", pages(2));
    control->setImage((dir / "doc.tif").string());
    clickAt(centreOf(2));
    EXPECT_TRUE(control->thumbSelected(2));
    clickAt(centreOf(1), true);
    // Beside every thumbnail (below the last one) the page is 0.
    const forms::Rect last = control->strip().cellRect(2);
    clickAt({last.left + 2, last.bottom() + 4});
    EXPECT_THAT(sink->log, ElementsAre("Click 2", "Click 1", "DblClick 1", "Click 0"));
    EXPECT_TRUE(control->thumbSelected(1));
    EXPECT_FALSE(control->thumbSelected(2));
    waitForAll();
}

TEST_F(ThumbnailTest, TheWheelAndTheScrollBarScrollWithoutClicks) {
    imaging::test::writeTiff(dir / "doc.tif", pages(20));
    control->setImage((dir / "doc.tif").string());
    ThumbnailStrip& strip = control->strip();
    ASSERT_GT(strip.maxScroll(), 0);
    forms::Ui ui(*form);
    ui.setFocus(sitePath());
    ui.wheel(-2);
    const int afterWheel = strip.scrollTop();
    EXPECT_GT(afterWheel, 0);
    ui.wheel(2);
    EXPECT_EQ(strip.scrollTop(), 0);

    // A press on the track below the scroll thumb pages down; it is no click on a page.
    const forms::Size view = strip.viewSize();
    clickAt({view.width - 4, view.height - 4});
    EXPECT_EQ(strip.scrollTop(), std::min(strip.maxScroll(), view.height));
    ui.pressKey(forms::KeyCode::End);
    EXPECT_EQ(strip.scrollTop(), strip.maxScroll());
    ui.pressKey(forms::KeyCode::Home);
    EXPECT_EQ(strip.scrollTop(), 0);

    // Dragging the scroll thumb to the bottom of the track scrolls to the end.
    const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
    const float x = (view.width - 7) * tx;
    ui.drag(sitePath(), {x, 10 * ty}, {x, (view.height + 40) * ty});
    EXPECT_EQ(strip.scrollTop(), strip.maxScroll());
    EXPECT_TRUE(sink->log.empty());
    waitForAll();
}

// --- rebuilding ----------------------------------------------------------------------------

TEST_F(ThumbnailTest, RebuildingAfterATurnShowsThePageAsTheFileNowHasIt) {
    const auto path = dir / "doc.tif";
    imaging::test::writeTiff(path, {page(1), page(2), page(3)});
    control->setImage(path.string());
    waitForAll();
    ASSERT_GT(control->strip().thumbnail(2)->height(), control->strip().thumbnail(2)->width());

    // Page 2 turned and written back under the same name, in the same second and
    // with the same size: only reading the file again can show it.
    const auto stamp = std::filesystem::last_write_time(path);
    imaging::test::writeTiff(dir / "turned.tif", {page(1), page(2, false), page(3)});
    std::filesystem::rename(dir / "turned.tif", path);
    std::filesystem::last_write_time(path, stamp);

    call(ImgThumbnail::kClearThumbs, {});
    call(ImgThumbnail::kGenerateThumbs, {Variant(std::int32_t(1))});
    waitForAll();
    auto turned = control->strip().thumbnail(2);
    ASSERT_TRUE(turned);
    EXPECT_GT(turned->width(), turned->height());
    EXPECT_GT(control->strip().thumbnail(1)->height(), control->strip().thumbnail(1)->width());
}

TEST_F(ThumbnailTest, NamingTheSameUnchangedFileAgainKeepsWhatIsShown) {
    const auto path = dir / "doc.tif";
    imaging::test::writeTiff(path, pages(3));
    control->setImage(path.string());
    waitForAll();
    auto first = control->strip().thumbnail(1);
    control->setThumbSelected(3, true);
    control->setImage(path.string());
    EXPECT_EQ(control->strip().thumbnail(1), first);
    EXPECT_TRUE(control->thumbSelected(3));

    // A file that changed is read again, also under the same name.
    imaging::test::writeTiff(dir / "new.tif", pages(5));
    std::filesystem::rename(dir / "new.tif", path);
    control->setImage(path.string());
    EXPECT_EQ(control->thumbCount(), 5);
    call(ImgThumbnail::kClearThumbs, {});
    call(ImgThumbnail::kGenerateThumbs, {Variant(std::int32_t(0))});
    EXPECT_EQ(control->thumbCount(), 5);
    waitForAll();
}

// --- decoding order ----------------------------------------------------------------------

/// A task of the pool that waits until the test opens it; opened at the latest
/// when it goes, so that no worker stays blocked.
class Gate {
public:
    void hold(imaging::ThreadPool& pool, imaging::TaskPriority priority) {
        auto opened = m_open.get_future().share();
        pool.post(priority, [this, opened] {
            m_reached = true;
            opened.wait();
        });
    }
    bool reached() const { return m_reached; }
    void open() {
        if (!m_opened) m_open.set_value();
        m_opened = true;
    }
    ~Gate() { open(); }

private:
    std::promise<void> m_open;
    std::atomic<bool> m_reached{false};
    bool m_opened = false;
};

class DecodingOrderTest : public ::testing::Test {
protected:
    // One worker, held at a gate while the strip opens a 100-page document, so that
    // the order of completion is the order the strip asked for the pages in.
    void SetUp() override {
        imaging::test::writeTiff(dir / "doc.tif", pages(100));
        strip.setViewSize({123, 463});
        strip.onThumbnailDone = [&](int p) { done.push_back(p); };
        start.hold(*pool, imaging::TaskPriority::Visible);
        strip.open(dir / "doc.tif");
    }

    imaging::test::TempDir dir;
    std::shared_ptr<imaging::ThreadPool> pool = std::make_shared<imaging::ThreadPool>(1);
    ThumbnailStrip strip{{pool}};
    std::vector<int> done;
    Gate start, middle;  // opened before the pool goes

    /// Runs posted work until `n` thumbnails have arrived (or a bound is hit).
    static void drain(std::vector<int>& done, std::size_t n, const std::function<bool()>& also = {}) {
        for (int i = 0; i < 20000 && (done.size() < n || (also && !also())); ++i) {
            forms::app().doEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static std::vector<int> range(int first, int last) {
        std::vector<int> v;
        for (int p = first; p <= last; ++p) v.push_back(p);
        return v;
    }
};

TEST_F(DecodingOrderTest, AHundredPageDocumentShowsTheVisiblePagesBeforeTheRestIsDecoded) {
    const int visible = static_cast<int>(strip.visiblePages().size());
    ASSERT_GE(visible, 2);
    ASSERT_LT(visible, 10);
    // Queued behind the screenful and the one below it, ahead of everything else.
    middle.hold(*pool, imaging::TaskPriority::Soon);
    start.open();
    drain(done, static_cast<std::size_t>(2 * visible), [&] { return middle.reached(); });
    ASSERT_TRUE(middle.reached());
    // While the worker waits here, the screenful is painted and nothing else is done.
    EXPECT_EQ(done, range(1, 2 * visible));
    for (int p = 1; p <= visible; ++p) EXPECT_EQ(strip.state(p), CellState::Ready);
    EXPECT_EQ(strip.state(2 * visible + 1), CellState::Pending);
    middle.open();
    drain(done, 100);
    EXPECT_EQ(done, range(1, 100));
}

TEST_F(DecodingOrderTest, PagesScrolledIntoViewOvertakeTheQueue) {
    const std::vector<int> top = strip.visiblePages();
    strip.scrollIntoView(70);
    const std::vector<int> now = strip.visiblePages();
    ASSERT_TRUE(std::find(now.begin(), now.end(), 70) != now.end());
    start.open();
    drain(done, 100);
    ASSERT_EQ(done.size(), 100u);
    // What is on screen now, then what was on screen before, then the rest.
    std::vector<int> firsts(done.begin(), done.begin() + static_cast<long>(now.size()));
    EXPECT_EQ(firsts, now);
    std::vector<int> seconds(done.begin() + static_cast<long>(now.size()),
                             done.begin() + static_cast<long>(now.size() + top.size()));
    EXPECT_EQ(seconds, top);
}

// --- bad input ------------------------------------------------------------------------------

TEST_F(ThumbnailTest, BadFilesAndPagesAreAutomationErrorsWithTheSystemsText) {
    imaging::test::writeTiff(dir / "doc.tif", pages(3));
    test::writeFile(dir / "note.tif", "这不是图像");
    auto bytes = imaging::test::readBytes(dir / "doc.tif");
    bytes.resize(40);  // inside the first page
    imaging::test::writeBytes(dir / "cut.tif", bytes);

    struct Case {
        std::string file;
        int vbError;
    };
    for (const Case& c : {Case{"missing.tif", 53}, Case{"note.tif", 321}, Case{"cut.tif", 321}}) {
        control->setImage((dir / "doc.tif").string());
        try {
            control->setImage((dir / c.file).string());
            ADD_FAILURE() << c.file << " opened";
        } catch (const ComError& e) {
            EXPECT_EQ(e.hr, vbErrorHr(c.vbError)) << c.file;
            EXPECT_EQ(e.source, "ImgThumbnail");
            EXPECT_THAT(e.description, ::testing::StartsWith(standardDescription(vbErrorHr(c.vbError)))) << c.file;
        }
        EXPECT_EQ(control->thumbCount(), 0) << c.file;
    }

    control->setImage((dir / "doc.tif").string());
    const HRESULT outOfRange = vbErrorHr(vberr::SubscriptOutOfRange);
    EXPECT_EQ(test::errorOf([&] { control->thumbSelected(0); }), outOfRange);
    EXPECT_EQ(test::errorOf([&] { control->setThumbSelected(4, true); }), outOfRange);
    EXPECT_EQ(test::errorOf([&] { control->ScrollToThumb(9, 1); }), outOfRange);
    EXPECT_EQ(test::errorOf([&] { control->DeleteThumbs(3, 2); }), outOfRange);
    EXPECT_EQ(test::errorOf([&] { control->DeleteThumbs(1, 0); }), outOfRange);
    EXPECT_EQ(test::errorOf([&] { control->GenerateThumbs(2); }), vbErrorHr(vberr::InvalidCall));
    EXPECT_EQ(control->thumbCount(), 3);
    waitForAll();

    // The file went away: rebuilding reports it and leaves the strip empty.
    std::filesystem::remove(dir / "doc.tif");
    EXPECT_EQ(test::errorOf([&] { control->GenerateThumbs(1); }), vbErrorHr(vberr::FileNotFound));
    EXPECT_EQ(control->thumbCount(), 0);
}

TEST_F(ThumbnailTest, OfADocumentCutShortThePagesBeforeTheCutAreShown) {
    imaging::test::writeTiff(dir / "doc.tif", pages(4));
    auto bytes = imaging::test::readBytes(dir / "doc.tif");
    bytes.resize(bytes.size() * 5 / 8);
    imaging::test::writeBytes(dir / "cut.tif", bytes);
    control->setImage((dir / "cut.tif").string());
    ASSERT_GE(control->thumbCount(), 1);
    ASSERT_LT(control->thumbCount(), 4);
    waitForAll();
    for (int p = 1; p <= control->thumbCount(); ++p) EXPECT_EQ(control->strip().state(p), CellState::Ready) << p;
    // The pages shown are the file's own first pages.
    imaging::test::writeTiff(dir / "whole.tif", pages(4));
    ThumbnailStrip whole;
    whole.setViewSize(control->strip().viewSize());
    whole.open(dir / "whole.tif");
    for (int i = 0; i < 20000 && whole.doneCount() < 4; ++i) {
        forms::app().doEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(whole.doneCount(), 4);
    for (int p = 1; p <= control->thumbCount(); ++p) EXPECT_EQ(*control->strip().thumbnail(p), *whole.thumbnail(p)) << p;
}

TEST_F(ThumbnailTest, APageThatCannotBeDecodedIsCrossedOutAndTheOthersShow) {
    const auto path = dir / "doc.tif";
    imaging::test::writeTiff(path, pages(3));
    // Page 2's coded data overwritten with zeros: the directory is sound, the data not.
    {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tif);
        ASSERT_TRUE(TIFFSetDirectory(tif, 1));
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
        const uint64_t offset = offsets[0], n = counts[0];
        TIFFClose(tif);
        auto bytes = imaging::test::readBytes(path);
        std::fill(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + n), 0);
        imaging::test::writeBytes(path, bytes);
    }
    control->setImage(path.string());
    waitForAll();
    EXPECT_EQ(control->strip().state(1), CellState::Ready);
    EXPECT_EQ(control->strip().state(2), CellState::Failed);
    EXPECT_EQ(control->strip().state(3), CellState::Ready);
    clickAt(centreOf(2));
    EXPECT_THAT(sink->log, ElementsAre("Click 2"));
}

}  // namespace
}  // namespace kt::thumbnail
