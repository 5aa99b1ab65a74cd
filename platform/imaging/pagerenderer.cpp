// PageRenderer: request sharing, the page cache and the hand-over of results.

#include "imaging/pagerenderer.h"

#include <vector>

namespace kt::imaging {

// The state of one key, shared by all requests for it. It stays in m_entries while pending and
// after success. The shared_ptr lets finish go on using an entry that it has just erased.
struct PageRenderer::Entry {
    std::promise<ImagePtr> promise;
    Future future;
    ThreadPool::TaskHandle task;
    std::vector<Callback> callbacks;
    bool done = false;
    ImagePtr image;
    // Set for finished full pages only; order is a valid position in m_pageOrder only while this
    // is true.
    bool cachedPage = false;
    std::list<Key>::iterator order;
};

PageRenderer::PageRenderer(std::shared_ptr<const TiffDocument> document)
    : PageRenderer(std::move(document), Options{}) {}

// m_pool is a plain pointer, either to the pool held in m_options or to the shared one.
PageRenderer::PageRenderer(std::shared_ptr<const TiffDocument> document, Options options)
    : m_document(std::move(document)),
      m_options(std::move(options)),
      m_pool(m_options.pool ? m_options.pool.get() : &ThreadPool::shared()) {
    if (!m_document) throw ImagingError(ErrorCode::InvalidArgument, "a renderer needs a document");
}

// Queued and running tasks capture this, so destruction drops what it can and then waits until
// each counted request has passed through finish.
PageRenderer::~PageRenderer() {
    cancelPending();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

PageRenderer::Future PageRenderer::page(int index, TaskPriority priority, Callback onReady) {
    m_document->page(index);  // throws PageOutOfRange
    // A box of 0 x 0 marks the full page. thumbnail rejects such boxes, so the two kinds of key
    // cannot collide.
    return request({index, 0, 0}, priority, std::move(onReady));
}

PageRenderer::Future PageRenderer::thumbnail(int index, int maxWidth, int maxHeight, TaskPriority priority,
                                             Callback onReady) {
    m_document->page(index);
    if (maxWidth <= 0 || maxHeight <= 0)
        throw ImagingError(ErrorCode::InvalidArgument, "a thumbnail needs a box of at least one pixel");
    return request({index, maxWidth, maxHeight}, priority, std::move(onReady));
}

// The futures are dropped, which does not block because they come from promises. For thumbnails
// that are already done, onEach runs on the calling thread inside this loop.
void PageRenderer::thumbnails(int maxWidth, int maxHeight, const Callback& onEach) {
    for (int i = 0; i < m_document->pageCount(); ++i)
        thumbnail(i, maxWidth, maxHeight, TaskPriority::Background, onEach);
}

// Null means not requested, still pending, failed or evicted. Looking here does not move the page
// in the eviction order.
PageRenderer::ImagePtr PageRenderer::cachedPage(int index) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find({index, 0, 0});
    return it != m_entries.end() && it->second->done ? it->second->image : nullptr;
}

PageRenderer::ImagePtr PageRenderer::cachedThumbnail(int index, int maxWidth, int maxHeight) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find({index, maxWidth, maxHeight});
    return it != m_entries.end() && it->second->done ? it->second->image : nullptr;
}

// Joins a pending request, answers from a finished one, or starts a new one. The callback runs on
// the caller's thread before the return if the result is ready, otherwise from finish.
PageRenderer::Future PageRenderer::request(Key key, TaskPriority priority, Callback onReady) {
    std::shared_ptr<Entry> entry;
    {
        std::unique_lock lock(m_mutex);
        if (auto it = m_entries.find(key); it != m_entries.end()) {
            entry = it->second;
            if (!entry->done) {
                m_pool->promote(entry->task, priority);
                if (onReady) entry->callbacks.push_back(std::move(onReady));
                return entry->future;
            }
            // Moves the page to the newest end; splice keeps the stored iterator valid.
            if (entry->cachedPage) m_pageOrder.splice(m_pageOrder.end(), m_pageOrder, entry->order);
            Future ready = entry->future;
            // The callback may call back into the renderer, which would lock m_mutex again.
            lock.unlock();
            if (onReady) onReady(std::get<0>(key), ready);
            return ready;
        }
        entry = std::make_shared<Entry>();
        entry->future = entry->promise.get_future().share();
        if (onReady) entry->callbacks.push_back(std::move(onReady));
        m_entries.emplace(key, entry);
        // Counted before posting, because finish may run, and count down, before post returns.
        ++m_running;
    }
    // Posting happens outside the lock: a pool that is shutting down calls
    // the cancel function, which takes the lock, at once.
    auto task = m_pool->post(
        priority, [this, key] { run(key); },
        [this, key] {
            finish(key, nullptr, std::make_exception_ptr(ImagingError(ErrorCode::Cancelled, "the request was withdrawn")));
        });
    std::lock_guard lock(m_mutex);
    entry->task = std::move(task);
    return entry->future;
}

// Runs on the pool without holding m_mutex while it decodes, so other requests are not held up.
void PageRenderer::run(Key key) {
    ImagePtr image;
    std::exception_ptr error;
    try {
        const auto [index, boxWidth, boxHeight] = key;
        if (boxWidth == 0) {
            image = std::make_shared<const Image>(m_document->decode(index));
        } else if (ImagePtr full = cachedPage(index)) {
            // Shrinking a page that is already decoded saves reading it again; a page that is not
            // cached is not decoded in full for a thumbnail.
            image = std::make_shared<const Image>(full->fitted(boxWidth, boxHeight, m_document->limits()));
        } else {
            image = std::make_shared<const Image>(m_document->decodeFitted(index, boxWidth, boxHeight));
        }
    } catch (...) {
        // Handed to finish so that waiting callers get the error from their future.
        error = std::current_exception();
    }
    finish(key, std::move(image), error);
}

// The common end of run and the cancel function: settles the promise, updates the cache under the
// lock, then calls the callbacks without it.
void PageRenderer::finish(Key key, ImagePtr image, std::exception_ptr error) {
    std::shared_ptr<Entry> entry;
    std::vector<Callback> callbacks;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return;
        entry = it->second;
        if (error) {
            // A failed request is forgotten, so that asking again tries again.
            entry->promise.set_exception(error);
            m_entries.erase(it);
        } else {
            entry->promise.set_value(image);
            entry->image = std::move(image);
            entry->done = true;
            // Only full pages enter the order list and the byte count, so evictPages never drops
            // thumbnails.
            if (std::get<1>(key) == 0) {
                entry->cachedPage = true;
                entry->order = m_pageOrder.insert(m_pageOrder.end(), key);
                m_pageBytes += entry->image->byteSize();
                evictPages();
            }
        }
        entry->task.reset();
        callbacks = std::move(entry->callbacks);
    }
    for (auto& callback : callbacks) callback(std::get<0>(key), entry->future);
    // Counted down only after the callbacks, so that the destructor cannot
    // return while a callback still runs.
    std::lock_guard lock(m_mutex);
    --m_running;
    m_idle.notify_all();
}

// Needs m_mutex held. With a cap of 100 MB and three pages of 40 MB, the third brings the total to
// 120, so the oldest goes and 80 remain.
void PageRenderer::evictPages() {
    // The newest page always stays, however large it is.
    while (m_pageBytes > m_options.pageCacheBytes && m_pageOrder.size() > 1) {
        auto it = m_entries.find(m_pageOrder.front());
        m_pageOrder.pop_front();
        if (it == m_entries.end()) continue;
        m_pageBytes -= it->second->image ? it->second->image->byteSize() : 0;
        // Drops only the cache's reference; callers that hold the image or its future keep the
        // pixels.
        m_entries.erase(it);
    }
}

void PageRenderer::cancelPending() {
    std::vector<ThreadPool::TaskHandle> tasks;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [key, entry] : m_entries)
            if (!entry->done && entry->task) tasks.push_back(entry->task);
    }
    // Done without the lock, because the cancel function ends in finish, which takes m_mutex and
    // may erase from m_entries.
    for (auto& task : tasks) m_pool->cancel(task);
}

}  // namespace kt::imaging
