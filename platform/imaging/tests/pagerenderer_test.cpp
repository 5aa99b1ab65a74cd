// Background decoding: thumbnails of every page, shared results, urgency,
// errors and withdrawal.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "fixtures.h"
#include "imaging/pagerenderer.h"

namespace kt::imaging {
namespace {

using namespace std::chrono_literals;
using test::FixturePage;
using test::TempDir;

// Runs a PageRenderer on small TIFF files and checks the futures, callbacks and cached images it
// hands out. Requests are decoded on a ThreadPool, so results reach the test from other threads
// and shared lists are guarded by a mutex. Where the order of work matters, the pool has one
// thread and a Gate blocks it: the gate is set first, the requests are queued, and it must be
// released before a future is waited for, or the wait would not end. Page widths of 400 plus the
// index tell the pages apart.
std::shared_ptr<const TiffDocument> makeDocument(const TempDir& dir, int pages) {
    std::vector<FixturePage> list(static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        list[static_cast<std::size_t>(i)].width = 400 + static_cast<std::uint32_t>(i);
        list[static_cast<std::size_t>(i)].height = 560;
        list[static_cast<std::size_t>(i)].seed = i;
    }
    test::writeTiff(dir / "doc.tif", list);
    return TiffDocument::open(dir / "doc.tif");
}

// Holds a one-thread pool busy until released, so that the order of the
// queued work can be observed.
class Gate {
public:
    // Returns once the worker is inside the blocking job, not merely once the job is queued.
    // Otherwise a later request could be taken by the thread first and the observed order would be
    // chance.
    explicit Gate(ThreadPool& pool) {
        pool.post(TaskPriority::Visible, [this] {
            std::unique_lock lock(m_mutex);
            m_started = true;
            m_open.notify_all();
            // Waiting gives up the mutex, so the constructor and release() can take it while the
            // worker stands here.
            m_open.wait(lock, [this] { return m_released; });
        });
        std::unique_lock lock(m_mutex);
        // The predicate also covers a job that started before this wait began, when the
        // notification has already passed.
        m_open.wait(lock, [this] { return m_started; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        // The one condition variable serves both flags, so all waiters are woken and each checks
        // its own predicate.
        m_open.notify_all();
    }

private:
    // Guards both flags, which the worker and the test thread share.
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_started = false;
    bool m_released = false;
};

TEST(PageRendererTest, MakesTheThumbnailsOfEveryPage) {
    TempDir dir;
    auto document = makeDocument(dir, 20);
    // Before the renderer, so that they outlive the callbacks it still runs.
    std::mutex mutex;
    std::set<int> seen;
    // Atomic because the polling loop below reads it without the mutex.
    std::atomic<int> calls = 0;
    PageRenderer renderer(document, {std::make_shared<ThreadPool>(4), 64 << 20});
    renderer.thumbnails(100, 100, [&](int page, const PageRenderer::Future& result) {
        auto image = result.get();
        EXPECT_LE(image->width(), 100);
        EXPECT_EQ(image->height(), 100);
        std::lock_guard lock(mutex);
        seen.insert(page);
        ++calls;
    });
    for (int i = 0; i < 20; ++i) {
        auto thumb = renderer.thumbnail(i, 100, 100).get();
        // The height limits the fit, so the width is scaled by 100 / 560: page 0 gives 71.4,
        // rounded to 71, and page 19 gives 74.8, rounded to 75.
        EXPECT_EQ(thumb->width(), std::lround((400.0 + i) * 100 / 560));
    }
    // A ready future does not mean that its callback has run, so the count gets up to a second to
    // reach 20.
    for (int i = 0; i < 100 && calls < 20; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_NE(renderer.cachedThumbnail(7, 100, 100), nullptr);
    // Thumbnails are cached by box size as well as by page; the 100 x 100 one does not answer for
    // 50 x 50.
    EXPECT_EQ(renderer.cachedThumbnail(7, 50, 50), nullptr);
}

TEST(PageRendererTest, SharesOneDecodeBetweenRequests) {
    TempDir dir;
    auto pool = std::make_shared<ThreadPool>(1);
    PageRenderer renderer(makeDocument(dir, 3), {pool, 64 << 20});
    Gate gate(*pool);
    auto first = renderer.page(1, TaskPriority::Background);
    auto second = renderer.page(1, TaskPriority::Visible);
    EXPECT_EQ(renderer.cachedPage(1), nullptr);  // not decoded yet, and nobody waited
    gate.release();
    // Pointers are compared, not pixels: both requests must share the very same decoded image,
    // although they asked with different priorities.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(renderer.cachedPage(1), first.get());
    EXPECT_EQ(renderer.page(1).get(), first.get());
}

TEST(PageRendererTest, ThePageShownNowGoesFirst) {
    TempDir dir;
    auto pool = std::make_shared<ThreadPool>(1);
    // Before the renderer, so that they outlive it: a future is ready before
    // its callbacks have run, and the renderer waits for them when it goes.
    std::mutex mutex;
    std::vector<int> order;
    PageRenderer renderer(makeDocument(dir, 10), {pool, 64 << 20});
    Gate gate(*pool);
    // Pages in the order they finished; a page asked for twice reports twice.
    auto record = [&](int page, const PageRenderer::Future&) {
        std::lock_guard lock(mutex);
        // Page 5 is asked for by the strip and again by itself, so its second report is dropped
        // and the list keeps first finishes.
        if (std::find(order.begin(), order.end(), page) == order.end()) order.push_back(page);
    };
    renderer.thumbnails(64, 64, record);
    renderer.page(8, TaskPriority::Visible, record);
    renderer.thumbnail(5, 64, 64, TaskPriority::Visible, record);  // promoted from the background
    gate.release();
    renderer.thumbnail(9, 64, 64).wait();
    renderer.page(8).wait();
    // Callbacks may still be adding to the list while it is read. This lock is declared after the
    // renderer and so is let go before it; the renderer waits for callbacks that need the same
    // mutex.
    std::lock_guard lock(mutex);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 5);  // the most recent visible request first
    EXPECT_EQ(order[1], 8);
    EXPECT_EQ(order[2], 0);  // then the strip in page order
}

TEST(PageRendererTest, ACorruptPageFailsItsOwnRequestOnly) {
    TempDir dir;
    std::vector<FixturePage> pages(3);
    for (auto& s : pages) {
        s.bitsPerSample = 8;
        s.photometric = PHOTOMETRIC_MINISBLACK;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
    }
    test::writeTiff(dir / "doc.tif", pages);
    auto bytes = test::readBytes(dir / "doc.tif");
    TIFF* tif = TIFFOpen((dir / "doc.tif").c_str(), "r");
    TIFFSetDirectory(tif, 1);
    const auto offset = TIFFGetStrileOffset(tif, 0), count = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    // Flipping bits in place keeps the length, so the directories and the other pages stay where
    // they were. The zlib method in the low half of the first byte turns from 8 into 2, which is
    // no valid method.
    for (std::uint64_t i = 0; i < count; ++i) bytes[offset + i] ^= 0x5A;
    test::writeBytes(dir / "doc.tif", bytes);

    PageRenderer renderer(TiffDocument::open(dir / "doc.tif"), {std::make_shared<ThreadPool>(2), 64 << 20});
    auto bad = renderer.thumbnail(1, 32, 32);
    auto good = renderer.thumbnail(2, 32, 32);
    try {
        bad.get();
        ADD_FAILURE();
    } catch (const ImagingError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt);
    }
    EXPECT_EQ(good.get()->width(), 32);
    // The pages are 0 to 2. A wrong index throws from the call itself, while a corrupt page fails
    // later, through its future.
    EXPECT_THROW(renderer.page(3), ImagingError);
}

TEST(PageRendererTest, WithdrawnRequestsResolveAsCancelled) {
    TempDir dir;
    auto pool = std::make_shared<ThreadPool>(1);
    std::vector<PageRenderer::Future> futures;
    {
        PageRenderer renderer(makeDocument(dir, 5), {pool, 64 << 20});
        Gate gate(*pool);
        for (int i = 0; i < 5; ++i) futures.push_back(renderer.page(i));
        renderer.cancelPending();
        // The new request must start a decode of its own and not share the withdrawn future of
        // page 0.
        futures.push_back(renderer.page(0));  // asked again after the withdrawal
        gate.release();
        EXPECT_EQ(futures.back().get()->width(), 400);
    }
    for (int i = 0; i < 5; ++i) {
        try {
            futures[static_cast<std::size_t>(i)].get();
            ADD_FAILURE() << i;
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), ErrorCode::Cancelled);
        }
    }
}

TEST(PageRendererTest, KeepsFullPagesWithinTheBudget) {
    TempDir dir;
    auto document = makeDocument(dir, 6);
    const std::uint64_t pageBytes = document->decode(0).byteSize();
    // The budget holds two and a half pages, so a third page pushes out the oldest. Waiting for
    // each page in turn fixes the order, and pages 4 and 5 remain.
    PageRenderer renderer(document, {std::make_shared<ThreadPool>(1), 2 * pageBytes + pageBytes / 2});
    for (int i = 0; i < 6; ++i) renderer.page(i).wait();
    EXPECT_EQ(renderer.cachedPage(0), nullptr);
    EXPECT_EQ(renderer.cachedPage(3), nullptr);
    EXPECT_NE(renderer.cachedPage(4), nullptr);
    EXPECT_NE(renderer.cachedPage(5), nullptr);
}

}  // namespace
}  // namespace kt::imaging
