// Decoding pages and thumbnails of a document in the background, with a cache.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "imaging/image.h"
#include "imaging/threadpool.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {

/// Serves decoded pages and thumbnails of one document without ever making
/// the caller wait: every request returns a future at once and the work runs
/// on a thread pool, most urgent first. Results are cached (full pages up to
/// a byte budget, least recently used first out; thumbnails all), and a
/// request for something already queued or cached shares that result, so a
/// thumbnail strip and a page view asking for the same page decode it once.
///
/// Callbacks run on a pool thread when the result is ready, or at once on
/// the calling thread when it is already there; a UI hands them on to its
/// own thread. A failed decode (a corrupt page) resolves the future with the
/// ImagingError; requests withdrawn by cancelPending() or by destruction
/// resolve with ImagingError(Cancelled).
class PageRenderer {
public:
    using ImagePtr = std::shared_ptr<const Image>;
    using Future = std::shared_future<ImagePtr>;
    using Callback = std::function<void(int page, const Future& result)>;

    struct Options {
        /// The pool to run on; null for ThreadPool::shared().
        std::shared_ptr<ThreadPool> pool;
        /// Budget for cached full pages.
        std::uint64_t pageCacheBytes = std::uint64_t{256} << 20;
    };

    explicit PageRenderer(std::shared_ptr<const TiffDocument> document);
    PageRenderer(std::shared_ptr<const TiffDocument> document, Options options);
    /// Withdraws queued requests and waits for the decodes that are running.
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    const std::shared_ptr<const TiffDocument>& document() const { return m_document; }

    /// The decoded page. Throws ImagingError(PageOutOfRange) at once for a
    /// page that does not exist.
    Future page(int index, TaskPriority priority = TaskPriority::Visible, Callback onReady = {});
    /// The page reduced to fit maxWidth x maxHeight (Image::fitted).
    Future thumbnail(int index, int maxWidth, int maxHeight, TaskPriority priority = TaskPriority::Background,
                     Callback onReady = {});
    /// Requests the thumbnails of every page in page order, at Background priority.
    void thumbnails(int maxWidth, int maxHeight, const Callback& onEach);

    /// What is already decoded, or null; never waits.
    ImagePtr cachedPage(int index) const;
    ImagePtr cachedThumbnail(int index, int maxWidth, int maxHeight) const;

    /// Withdraws every request that has not started.
    void cancelPending();

private:
    using Key = std::tuple<int, int, int>;  // page, box width, box height (0, 0 for the page itself)
    struct Entry;

    Future request(Key key, TaskPriority priority, Callback onReady);
    void run(Key key);
    void finish(Key key, ImagePtr image, std::exception_ptr error);
    void evictPages();

    std::shared_ptr<const TiffDocument> m_document;
    Options m_options;
    ThreadPool* m_pool;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    std::map<Key, std::shared_ptr<Entry>> m_entries;
    std::list<Key> m_pageOrder;  // cached full pages, most recently used last
    std::uint64_t m_pageBytes = 0;
};

}  // namespace kt::imaging
