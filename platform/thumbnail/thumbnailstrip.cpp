// ThumbnailStrip
//   document       - open, discard, rebuild (with the file's identity), removePages
//   selection      - isSelected, setSelected, clearSelection
//   layout         - relayout, cellRect, thumbRect, pageAt, visiblePages, scrolling
//   decoding       - requestThumbnails, request: priorities; the inbox that carries
//                    finished thumbnails from the pool to the user-interface thread
//   painting       - paint, paintCell, the scroll bar
//   input          - mouse, wheel and keys

#include "thumbnailstrip.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "imaging/display/formsimage.h"
#include "platform/forms/application.h"
#include "platform/forms/painter.h"

namespace kt::thumbnail {

namespace {

constexpr int kPad = 6;          // around a thumbnail inside its cell
constexpr int kLabelHeight = 16;  // the page number under it
constexpr int kMinThumbWidth = 24;
// With a box 96 pixels wide this gives a height of 136, since 96 * 1.4142 is 135.76 and relayout
// rounds it.
constexpr double kPortrait = 1.4142;  // thumbnails are boxed for upright A4 pages

// Colours are OLE colours (0x00BBGGRR).
constexpr forms::Color kBackground = 0x00ECE9E6;
constexpr forms::Color kPaper = 0x00FFFFFF;
constexpr forms::Color kFrame = 0x00A0A0A0;
constexpr forms::Color kSelectedFill = 0x00F6DDC4;
constexpr forms::Color kSelectedFrame = 0x00D77800;
constexpr forms::Color kText = 0x00202020;
constexpr forms::Color kLabelSelectedText = 0x00FFFFFF;
constexpr forms::Color kBroken = 0x002020C0;
constexpr forms::Color kTrack = 0x00DCDCDC;
constexpr forms::Color kScrollThumb = 0x00A8A8A8;

imaging::ImagingError outOfRange(int page, int count) {
    return imaging::ImagingError(imaging::ErrorCode::PageOutOfRange,
                                 "page " + std::to_string(page) + " is not in the strip, which shows " +
                                     std::to_string(count) + " pages");
}

}  // namespace

/// Finished thumbnails on their way from the pool's threads to the user-interface
/// thread. Workers add to it and post one delivery for as many results as arrive
/// before it runs; the delivery runs on the user-interface thread, where the owner
/// is set and cleared.
struct ThumbnailStrip::Inbox {
    std::mutex mutex;
    std::vector<Result> results;
    // True from the first result added until take collects the batch. Together with the results it
    // is guarded by the mutex.
    bool posted = false;
    ThumbnailStrip* owner = nullptr;  // user-interface thread only

    // Called on a worker. Only the result that finds no delivery under way posts one; later ones
    // join its batch. The posted closure holds the inbox itself, so it can still run after the
    // strip is gone and then finds the owner null.
    void add(Result result, const std::shared_ptr<Inbox>& self) {
        {
            std::lock_guard lock(mutex);
            results.push_back(std::move(result));
            if (posted) return;
            posted = true;
        }
        // The lock is released before posting, so the mutex is not held while the application's
        // queue is entered.
        forms::app().post([self] {
            if (self->owner) self->owner->deliver();
        });
    }
    // The flag falls and the results leave under one lock. A result added just after therefore
    // posts its own delivery and cannot be left lying in the inbox.
    std::vector<Result> take() {
        std::lock_guard lock(mutex);
        posted = false;
        return std::exchange(results, {});
    }
};

ThumbnailStrip::ThumbnailStrip() : ThumbnailStrip(Options{}) {}

ThumbnailStrip::ThumbnailStrip(Options options) : m_options(std::move(options)), m_inbox(std::make_shared<Inbox>()) {
    m_inbox->owner = this;
    // Gives the cell size and the column count usable values before a document is there, because
    // the layout methods divide by them.
    relayout();
}

ThumbnailStrip::~ThumbnailStrip() {
    // Cleared first, so that a delivery already posted does nothing when it runs later.
    m_inbox->owner = nullptr;
    m_renderer.reset();  // withdraws what is queued, waits for what runs
}

// --- the document -----------------------------------------------------------------------

namespace {

struct StampResult {
    bool ok = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeNs = 0;
};

// A path that cannot be examined gives ok == false with zeros, which callers must test before
// comparing. Device and inode are part of the identity because a file renamed over the old one may
// have the same size and time.
StampResult stampOf(const std::filesystem::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

void ThumbnailStrip::open(const std::filesystem::path& path) {
    if (!path.empty() && path == m_path && m_document && !m_cells.empty()) {
        // The callers name the document again after every load; the same file,
        // unchanged, keeps what is shown.
        const StampResult now = stampOf(path);
        if (now.ok && FileStamp{now.device, now.inode, now.size, now.mtimeNs} == m_stamp) return;
    }
    // Discarding comes first because it needs the old renderer to cancel its queue. From here on
    // the strip is empty, and if opening throws it stays so, without a path for rebuild to use.
    discard();
    m_path.clear();
    m_document.reset();
    m_renderer.reset();
    if (path.empty()) return;
    // Taken before reading: if the file changes while it is being opened, the stored stamp is the
    // older one and the next comparison sees a difference. Taken afterwards, it could vouch for
    // contents that were not read.
    const StampResult before = stampOf(path);
    // A strip is for looking: of a damaged file it shows the pages that can be read.
    auto document = imaging::TiffDocument::open(path, {}, imaging::DamagePolicy::KeepReadablePages);
    imaging::PageRenderer::Options ro;
    ro.pool = m_options.pool;
    // The strip decodes each page once, for its thumbnail; it keeps no full pages.
    ro.pageCacheBytes = 0;
    auto renderer = std::make_shared<imaging::PageRenderer>(document, ro);
    m_path = path;
    m_stamp = {before.device, before.inode, before.size, before.mtimeNs};
    show(std::move(document), std::move(renderer));
}

// Empties the strip but keeps path, stamp, document and renderer, which rebuild may use again.
// Raising the generation makes deliver drop results that were already on their way.
void ThumbnailStrip::discard() {
    ++m_generation;
    if (m_renderer) m_renderer->cancelPending();
    m_cells.clear();
    m_scrollTop = 0;
    m_pressedPage = 0;
    m_dragOffset = -1;
    relayout();
    repaintAll();
}

void ThumbnailStrip::rebuild(Rebuild how) {
    if (m_path.empty()) return;
    const StampResult now = stampOf(m_path);
    const FileStamp stamp{now.device, now.inode, now.size, now.mtimeNs};
    // An equal stamp lets the parsed document and its renderer serve again; only the cells are
    // made anew, so markings are lost and removed pages return.
    if (how == Rebuild::ReuseUnchanged && now.ok && m_document && stamp == m_stamp) {
        discard();
        show(m_document, m_renderer);
        return;
    }
    // Open again: the renderer's cache belongs to the file as it was.
    std::filesystem::path path = m_path;
    open(path);
}

// Builds one cell per page in file order, then lays out and asks for thumbnails. The pointers come
// by value, so rebuild can pass the strip's own members.
void ThumbnailStrip::show(std::shared_ptr<const imaging::TiffDocument> document,
                          std::shared_ptr<imaging::PageRenderer> renderer) {
    ++m_generation;
    m_document = std::move(document);
    m_renderer = std::move(renderer);
    m_cells.clear();
    m_cells.resize(static_cast<std::size_t>(m_document->pageCount()));
    for (int i = 0; i < count(); ++i) {
        Cell& c = m_cells[static_cast<std::size_t>(i)];
        // The page's place in the file, which stays the same when removals change the page
        // numbers. The ascending order is what cellIndexOfSource searches by.
        c.sourceIndex = i;
        const imaging::PageInfo& info = m_document->page(i);
        // Pages of unequal resolution are shown as they would print.
        const double sx = info.dpi.x > 0 && info.dpi.y > 0 ? info.dpi.y / info.dpi.x : 1.0;
        // A page 1728 pixels wide at 204 x 98 dpi counts as 830 wide, since 1728 * 98 / 204 is
        // 830.1. The minimum of 1 here and for the height keeps thumbRect from dividing by zero.
        c.pageWidth = static_cast<int>(std::max(1.0, info.width * sx));
        c.pageHeight = static_cast<int>(std::max<std::uint32_t>(1, info.height));
    }
    m_scrollTop = 0;
    m_restRequested = false;
    relayout();
    requestThumbnails();
    repaintAll();
}

// Pages are counted from 1 and the range must lie wholly in the strip, or nothing is removed.
// Removing 2 pages from page 2 of 6 erases indexes 1 and 2, and the old page 4 becomes page 2 with
// its image and marking. The generation stays, so results still due for the other pages are
// accepted.
void ThumbnailStrip::removePages(int page, int n) {
    // The count is compared with what is left from the page on, not through page + n, which could
    // overflow for a huge n.
    if (n < 1 || page < 1 || page > count() || n > count() - page + 1) throw outOfRange(page + std::max(n, 1) - 1, count());
    m_cells.erase(m_cells.begin() + (page - 1), m_cells.begin() + (page - 1 + n));
    relayout();
    requestThumbnails();
    repaintAll();
}

// --- selection -------------------------------------------------------------------------

int ThumbnailStrip::checkedIndex(int page) const {
    if (page < 1 || page > count()) throw outOfRange(page, count());
    return page - 1;
}

// Page numbers start at 1; checkedIndex throws for one outside the strip, here and in the other
// methods that take a page.
bool ThumbnailStrip::isSelected(int page) const { return m_cells[static_cast<std::size_t>(checkedIndex(page))].selected; }

void ThumbnailStrip::setSelected(int page, bool selected) {
    Cell& c = m_cells[static_cast<std::size_t>(checkedIndex(page))];
    // An unchanged marking costs no repaint, which also lets clearSelection leave unmarked cells
    // alone.
    if (c.selected == selected) return;
    c.selected = selected;
    repaint(cellRect(page));
}

void ThumbnailStrip::clearSelection() {
    for (int p = 1; p <= count(); ++p)
        if (m_cells[static_cast<std::size_t>(p - 1)].selected) setSelected(p, false);
}

CellState ThumbnailStrip::state(int page) const { return m_cells[static_cast<std::size_t>(checkedIndex(page))].state; }

// Counts failed pages as well as ready ones, so the total reaches count() even when a page cannot
// be decoded.
int ThumbnailStrip::doneCount() const {
    return static_cast<int>(
        std::count_if(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.state != CellState::Pending; }));
}

std::shared_ptr<const forms::Image> ThumbnailStrip::thumbnail(int page) const {
    const Cell& c = m_cells[static_cast<std::size_t>(checkedIndex(page))];
    // An image of an earlier size may be on display while the page is still pending; it is not
    // handed out here.
    return c.state == CellState::Ready ? c.image : nullptr;
}

// --- layout ------------------------------------------------------------------------------

forms::Size ThumbnailStrip::viewSize() const {
    // The site's size counts only when both sides are positive; otherwise the fallback size
    // serves, as it does for a strip without a site.
    if (site()) {
        const forms::Size s = site()->sizePixels();
        if (s.width > 0 && s.height > 0) return s;
    }
    return m_fallbackSize;
}

// Derives box, cell, columns and left margin from the view, in that order, since each step uses
// the one before. It must run after a change of the view size or of the number of cells, and it
// does not repaint.
void ThumbnailStrip::relayout() {
    const forms::Size view = viewSize();
    const int usable = std::max(0, view.width - kScrollBarWidth);
    int box = kMaxThumbWidth;
    // Narrow strips get smaller thumbnails, in steps, so that dragging the splitter
    // does not decode every page for every pixel.
    if (usable < kMaxThumbWidth + 2 * kPad) box = std::max(kMinThumbWidth, (usable - 2 * kPad) / 8 * 8);
    const int boxHeight = static_cast<int>(std::lround(box * kPortrait));
    const bool boxChanged = box != m_boxWidth || boxHeight != m_boxHeight;
    m_boxWidth = box;
    m_boxHeight = boxHeight;
    m_cellWidth = box + 2 * kPad;
    m_cellHeight = boxHeight + 2 * kPad + kLabelHeight;
    // At least one column, even when the cell is wider than the view, because rows are found by
    // dividing by this number.
    m_columns = std::max(1, usable / m_cellWidth);
    m_gridLeft = std::max(0, (usable - m_columns * m_cellWidth) / 2);
    // Comes after the new cell height and columns, on which maxScroll depends. A shorter content
    // thus pulls the position back into range.
    m_scrollTop = std::clamp(m_scrollTop, 0, maxScroll());
    // With a new size the rest waits again while a visible page is pending. Ready cells keep their
    // state and old image until the new one arrives, so they do not hold it back.
    if (boxChanged) m_restRequested = false;
    if (boxChanged && m_renderer) requestThumbnails();
}

int ThumbnailStrip::contentHeight() const {
    // Rounded up, so a partly filled last row counts: 30 pages in 4 columns take 8 rows.
    const int rows = (count() + m_columns - 1) / m_columns;
    return rows * m_cellHeight + kPad;
}

int ThumbnailStrip::maxScroll() const { return std::max(0, contentHeight() - viewSize().height); }

void ThumbnailStrip::setScrollTop(int top) {
    top = std::clamp(top, 0, maxScroll());
    if (top == m_scrollTop) return;
    // The distance the contents move on screen: going from 100 to 160 gives -60, that is, 60
    // pixels up.
    const int dy = m_scrollTop - top;
    // Set before the request, because visiblePages reads it to tell which pages are now on screen.
    m_scrollTop = top;
    // What scrolled into view is asked for first.
    if (m_renderer) requestThumbnails();
    if (scrolled)
        scrolled(dy);
    else
        repaintAll();
}

// In view coordinates, so a cell scrolled off the top has a negative top. With 4 columns page 5
// has index 4 and stands in row 1, column 0.
forms::Rect ThumbnailStrip::cellRect(int page) const {
    const int i = checkedIndex(page);
    const int row = i / m_columns, col = i % m_columns;
    return {m_gridLeft + col * m_cellWidth, kPad / 2 + row * m_cellHeight - m_scrollTop, m_cellWidth, m_cellHeight};
}

forms::Rect ThumbnailStrip::thumbRect(int page) const {
    const forms::Rect cell = cellRect(page);
    const Cell& c = m_cells[static_cast<std::size_t>(page - 1)];
    int w = 0, h = 0;
    if (c.image && c.state == CellState::Ready) {
        w = c.image->width();
        h = c.image->height();
    } else {
        // The smaller ratio makes the page fit both ways, and the limit of 1 keeps small pages
        // from being enlarged. A page of 400 x 600 in a box of 96 x 136 takes 136 / 600 and
        // becomes 91 x 136.
        const double f = std::min({double(m_boxWidth) / c.pageWidth, double(m_boxHeight) / c.pageHeight, 1.0});
        w = std::max(1, static_cast<int>(std::lround(c.pageWidth * f)));
        h = std::max(1, static_cast<int>(std::lround(c.pageHeight * f)));
    }
    // Centred across the cell, standing on the page number.
    return {cell.left + (cell.width - w) / 2, cell.top + kPad + (m_boxHeight - h), w, h};
}

// The whole cell counts, its padding and number included. The result is 0 over the scroll bar's
// strip, in the margins and after the last page.
int ThumbnailStrip::pageAt(forms::Point px) const {
    const forms::Size view = viewSize();
    if (px.x < 0 || px.y < 0 || px.x >= view.width - kScrollBarWidth || px.y >= view.height) return 0;
    const int x = px.x - m_gridLeft, y = px.y + m_scrollTop - kPad / 2;
    // Tested before dividing, since integer division rounds towards zero and would put a point
    // just left of the grid into column 0.
    if (x < 0 || y < 0) return 0;
    const int col = x / m_cellWidth, row = y / m_cellHeight;
    if (col >= m_columns) return 0;
    const int page = row * m_columns + col + 1;
    return page <= count() ? page : 0;
}

std::vector<int> ThumbnailStrip::visiblePages() const {
    std::vector<int> pages;
    if (count() == 0) return pages;
    // The first row begins kPad / 2 below the top of the content. At scroll position 0 this is -3,
    // hence the lower limit on the first row.
    const int top = m_scrollTop - kPad / 2;
    const int firstRow = std::max(0, top / m_cellHeight);
    // Rows seen only in part are included: a view 463 high with cells of 164 gives 459 / 164 = 2,
    // so rows 0 to 2.
    const int lastRow = (top + viewSize().height - 1) / m_cellHeight;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = 0; col < m_columns; ++col) {
            const int page = row * m_columns + col + 1;
            if (page > count()) return pages;
            pages.push_back(page);
        }
    return pages;
}

// --- decoding ------------------------------------------------------------------------------

void ThumbnailStrip::requestThumbnails() {
    // May be called as often as the view changes, since request passes over cells already asked
    // for at this size.
    if (!m_renderer || m_cells.empty()) return;
    const std::vector<int> visible = visiblePages();
    // Visible work runs most recently posted first: post the last visible page first
    // so that the strip fills from the top.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it)
        request(m_cells[static_cast<std::size_t>(*it - 1)], imaging::TaskPriority::Visible);
    // One screen further down is wanted soon; everything else in page order after.
    if (!visible.empty()) {
        const int next = visible.back() + 1;
        const int ahead = static_cast<int>(visible.size());
        for (int p = next; p < next + ahead && p <= count(); ++p)
            request(m_cells[static_cast<std::size_t>(p - 1)], imaging::TaskPriority::Soon);
    }
    // The rest waits until the screenful is in, so that it does not compete with it
    // for the cores and the memory.
    if (!m_restRequested) {
        // Only a pending page holds the rest back, not a failed one. Leaving here loses nothing,
        // because deliver calls again after each batch until the flag is set.
        for (int p : visible)
            if (m_cells[static_cast<std::size_t>(p - 1)].state == CellState::Pending) return;
        m_restRequested = true;
    }
    // Runs over all cells, but those asked for above already carry this size, so a background
    // request leaves their priority alone.
    for (Cell& c : m_cells) request(c, imaging::TaskPriority::Background);
}

// Asks for a cell's thumbnail once per box size. The callback captures values and a weak inbox
// instead of the strip, since it runs on a worker and may finish after the strip is gone.
void ThumbnailStrip::request(Cell& cell, imaging::TaskPriority priority) {
    const int w = m_boxWidth, h = m_boxHeight;
    if (cell.requestedWidth == w && cell.requestedHeight == h) {
        // Already asked for: only make it more urgent while it waits.
        if (cell.state == CellState::Pending && priority != imaging::TaskPriority::Background)
            m_renderer->thumbnail(cell.sourceIndex, w, h, priority);
        return;
    }
    cell.requestedWidth = w;
    cell.requestedHeight = h;
    // A new size gives a failed page another try. A ready one stays ready and goes on showing its
    // old image.
    if (cell.state == CellState::Failed) cell.state = CellState::Pending;
    std::weak_ptr<Inbox> weak = m_inbox;
    const std::uint64_t generation = m_generation;
    m_renderer->thumbnail(cell.sourceIndex, w, h, priority,
                          [weak, generation, w, h](int index, const imaging::PageRenderer::Future& result) {
                              auto inbox = weak.lock();
                              if (!inbox) return;
                              Result r{generation, index, w, h, nullptr};
                              try {
                                  // Converted here, on the worker, not on the user-interface thread.
                                  r.image = std::make_shared<const forms::Image>(imaging::toFormsImage(*result.get()));
                              } catch (const imaging::ImagingError& e) {
                                  // A cancelled request reports nothing and so does not mark the
                                  // page as failed. After other errors the result goes on with a
                                  // null image, which deliver reads as failure.
                                  if (e.code() == imaging::ErrorCode::Cancelled) return;
                              } catch (...) {
                              }
                              inbox->add(std::move(r), inbox);
                          });
}

int ThumbnailStrip::cellIndexOfSource(int sourceIndex) const {
    // Cells keep the order of their pages in the file, also after removals.
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), sourceIndex,
                               [](const Cell& c, int s) { return c.sourceIndex < s; });
    // After pages 2 and 3 are removed the source indexes begin 0, 3, 4: source 3 is found at 1,
    // while source 1 stops at the cell holding 3 and gives -1.
    return it != m_cells.end() && it->sourceIndex == sourceIndex ? static_cast<int>(it - m_cells.begin()) : -1;
}

void ThumbnailStrip::deliver() {
    bool changed = false;
    for (Result& r : m_inbox->take()) {
        // A result of an earlier generation must go, as its index may mean a page of another
        // document.
        if (r.generation != m_generation) continue;
        const int i = cellIndexOfSource(r.sourceIndex);
        // The page was removed while its thumbnail was being made.
        if (i < 0) continue;
        Cell& c = m_cells[static_cast<std::size_t>(i)];
        const bool current = r.boxWidth == c.requestedWidth && r.boxHeight == c.requestedHeight;
        if (!current) {
            // A thumbnail of the size before a resize still beats an empty cell.
            if (!c.image && r.image) {
                c.image = std::move(r.image);
                changed |= repaint(cellRect(i + 1));
            }
            // The state is left alone, because the result of the size now wanted is still to come.
            continue;
        }
        // Read before the image is moved out on the next line, after which the pointer is null and
        // each page would count as failed. A failure also takes away an older image.
        c.state = r.image ? CellState::Ready : CellState::Failed;
        c.image = std::move(r.image);
        changed |= repaint(cellRect(i + 1));
        if (onThumbnailDone) onThumbnailDone(i + 1);
    }
    // Shown before anything more is asked for, which would compete with painting.
    if (changed) {
        if (repaintNow)
            repaintNow();
        else if (site())
            site()->refresh();
    }
    if (!m_restRequested && m_renderer) requestThumbnails();
}

// --- painting ------------------------------------------------------------------------------

bool ThumbnailStrip::repaint(const forms::Rect& px) {
    const forms::Size view = viewSize();
    if (px.bottom() <= 0 || px.top >= view.height) return false;
    if (repaintRect)
        repaintRect(px);
    else if (site())
        site()->invalidate();
    return true;
}

void ThumbnailStrip::repaintAll() {
    const forms::Size view = viewSize();
    repaint({0, 0, view.width, view.height});
}

namespace {

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet.
bool meets(const forms::Rect& a, const forms::Rect& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

}  // namespace

void ThumbnailStrip::paint(forms::Painter& painter) { paintRegion(painter, {0, 0, painter.width(), painter.height()}); }

void ThumbnailStrip::paintRegion(forms::Painter& painter, const forms::Rect& clip) {
    painter.fillRect(clip, kBackground);
    // A cell that meets the region is painted whole, so drawing can reach beyond the region given.
    for (int page : visiblePages())
        if (meets(cellRect(page), clip)) paintCell(painter, page);
    if (maxScroll() > 0 && meets(scrollBarRect(), clip)) {
        painter.fillRect(scrollBarRect(), kTrack);
        painter.fillRect(scrollThumbRect().adjusted(2), kScrollThumb);
    }
}

void ThumbnailStrip::paintCell(forms::Painter& painter, int page) {
    const Cell& c = m_cells[static_cast<std::size_t>(page - 1)];
    const forms::Rect cell = cellRect(page);
    const forms::Rect thumb = thumbRect(page);
    // Hung from the bottom of the thumbnail, which thumbRect puts at the same height in a row for
    // upright and lying pages that fit the box.
    const forms::Rect label{cell.left, thumb.bottom() + 2, cell.width, kLabelHeight};
    if (c.selected) {
        painter.fillRect(cell.adjusted(1), kSelectedFill);
        painter.drawRect(thumb.adjusted(-3), kSelectedFrame, 2);
    }
    painter.drawRect(thumb.adjusted(-1), kFrame);
    // Tests the image and not the state, so a pending page can show the thumbnail of an earlier
    // size.
    if (c.image)
        painter.drawImage(thumb, *c.image);
    else
        painter.fillRect(thumb, kPaper);
    if (c.state == CellState::Failed) {
        painter.drawLine({thumb.left + 4, thumb.top + 4}, {thumb.right() - 5, thumb.bottom() - 5}, kBroken, 2);
        painter.drawLine({thumb.right() - 5, thumb.top + 4}, {thumb.left + 4, thumb.bottom() - 5}, kBroken, 2);
    }
    const std::string number = std::to_string(page);
    if (c.selected) {
        // Grows with the digits, 24 pixels for page 12 and 31 for page 100, but stays inside the
        // cell.
        const int w = std::min(cell.width - 4, 10 + 7 * static_cast<int>(number.size()));
        painter.fillRect({cell.left + (cell.width - w) / 2, label.top, w, label.height}, kSelectedFrame);
        painter.drawText(label, number, forms::Font{}, kLabelSelectedText, forms::TextFlag::Center);
    } else {
        painter.drawText(label, number, forms::Font{}, kText, forms::TextFlag::Center);
    }
}

forms::Rect ThumbnailStrip::scrollBarRect() const {
    const forms::Size view = viewSize();
    return {view.width - kScrollBarWidth, 0, kScrollBarWidth, view.height};
}

forms::Rect ThumbnailStrip::scrollThumbRect() const {
    const forms::Rect track = scrollBarRect();
    const int content = std::max(1, contentHeight());
    // The thumb is to the track as the view is to the content: 463 * 463 / 4926 gives 43. It is
    // not let below 20, and the upper bound is raised to 20 on a very short track because clamp
    // needs its bounds in order.
    const int h = std::clamp(track.height * track.height / content, 20, std::max(20, track.height));
    const int range = std::max(1, maxScroll());
    // At the full scroll range the thumb ends exactly at the bottom of the track; mouseMove does
    // this sum backwards.
    const int top = (track.height - h) * m_scrollTop / range;
    return {track.left, track.top + top, track.width, h};
}

// --- input ------------------------------------------------------------------------------

forms::Point ThumbnailStrip::toPixels(const forms::MouseEvent& e) const {
    // Without a site the coordinates are taken as pixels already.
    if (!site()) return {static_cast<int>(e.x), static_cast<int>(e.y)};
    const forms::Screen& screen = forms::app().screen();
    // Rounded down rather than cut off, so a point just outside at -0.3 becomes -1 and not the
    // first pixel.
    return {static_cast<int>(std::floor(e.x * site()->twipsPerUnitX() / screen.twipsPerPixelX())),
            static_cast<int>(std::floor(e.y * site()->twipsPerUnitY() / screen.twipsPerPixelY()))};
}

// Keeps what click needs later, as that call brings no position: whether the press was on the
// scroll bar and which page it hit. With a button other than the left the page is 0.
void ThumbnailStrip::mouseDown(const forms::MouseEvent& e) {
    const forms::Point p = toPixels(e);
    m_pressOnScrollBar = maxScroll() > 0 && scrollBarRect().contains(p);
    m_pressedPage = 0;
    if (e.button != forms::MouseButton::Left) return;
    if (m_pressOnScrollBar) {
        const forms::Rect thumb = scrollThumbRect();
        if (thumb.contains(p))
            m_dragOffset = p.y - thumb.top;
        else
            setScrollTop(m_scrollTop + (p.y < thumb.top ? -1 : 1) * viewSize().height);
        return;
    }
    m_pressedPage = pageAt(p);
}

void ThumbnailStrip::mouseMove(const forms::MouseEvent& e) {
    if (m_dragOffset < 0 || !(e.button & forms::MouseButton::Left)) return;
    const forms::Rect track = scrollBarRect();
    const forms::Rect thumb = scrollThumbRect();
    const int travel = std::max(1, track.height - thumb.height);
    const int top = std::clamp(toPixels(e).y - m_dragOffset - track.top, 0, travel);
    // With a travel of 420 and a scroll range of 4463, a thumb at 210 gives 2231. The product is
    // formed in long long because a long document could overflow an int.
    setScrollTop(static_cast<int>(static_cast<long long>(top) * maxScroll() / travel));
}

void ThumbnailStrip::mouseUp(const forms::MouseEvent& e) {
    // Ends only the drag; the pressed page and the scroll bar flag stay for click and dblClick.
    if (e.button == forms::MouseButton::Left) m_dragOffset = -1;
}

void ThumbnailStrip::click() {
    if (m_pressOnScrollBar) return;
    const int page = m_pressedPage;
    // A click beside the pages leaves the selection as it is but is still reported, with page 0.
    if (page > 0) {
        // A click selects the page alone, as the callers then mark it themselves.
        clearSelection();
        setSelected(page, true);
    }
    if (onClick) onClick(page);
}

void ThumbnailStrip::dblClick() {
    if (m_pressOnScrollBar) return;
    // The second press of a double click comes as DblClick alone: its place is the
    // site's last pointer position.
    int page = m_pressedPage;
    if (site()) {
        const forms::PointF at = site()->lastMousePosition();
        // The site's position is in its own units, so it goes through toPixels like that of a real
        // event. Without a site the page of the last press stands.
        page = pageAt(toPixels(forms::MouseEvent{forms::MouseButton::Left, 0, at.x, at.y}));
    }
    if (onDblClick) onDblClick(page);
}

// One notch is a delta of 120, so cells 164 high move by 120 * 164 / 240 = 82 pixels. Multiplying
// first keeps the integer division from losing small deltas.
void ThumbnailStrip::mouseWheel(const forms::MouseWheelEvent& e) {
    // Half a row per notch, towards the user scrolls down.
    setScrollTop(m_scrollTop - e.delta * m_cellHeight / 240);
}

// Targets past either end may be passed on as they are, since setScrollTop limits them.
void ThumbnailStrip::keyDown(forms::KeyEvent& e) {
    const int page = viewSize().height;
    switch (e.keyCode) {
    case forms::KeyCode::Up: setScrollTop(m_scrollTop - m_cellHeight); break;
    case forms::KeyCode::Down: setScrollTop(m_scrollTop + m_cellHeight); break;
    case forms::KeyCode::PageUp: setScrollTop(m_scrollTop - page); break;
    case forms::KeyCode::PageDown: setScrollTop(m_scrollTop + page); break;
    case forms::KeyCode::Home: setScrollTop(0); break;
    case forms::KeyCode::End: setScrollTop(maxScroll()); break;
    default: return;
    }
}

// Moves no further than needed, and not at all for a cell fully in view. A cell ending at 500 in a
// view 463 high scrolls by 37 + 3 and then ends at 460.
void ThumbnailStrip::scrollIntoView(int page) {
    const forms::Rect r = cellRect(page);
    const int height = viewSize().height;
    if (r.top < 0)
        setScrollTop(m_scrollTop + r.top - kPad / 2);
    else if (r.bottom() > height)
        setScrollTop(m_scrollTop + r.bottom() - height + kPad / 2);
}

void ThumbnailStrip::resized() {
    relayout();
    // Needed besides the request in relayout, which is made only when the box changes: a taller or
    // wider view can show more pages at the same size.
    if (m_renderer) requestThumbnails();
    repaintAll();
}

}  // namespace kt::thumbnail
