// ThumbnailStrip: the model and painted view of the thumbnail control.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/pagerenderer.h"
#include "platform/forms/image.h"
#include "platform/forms/site.h"

namespace kt::thumbnail {

/// How a rebuild treats what is already decoded.
enum class Rebuild {
    /// Keep the decoded thumbnails when the file is the same file, unchanged since
    /// it was opened (same inode, size and modification time).
    ReuseUnchanged,
    /// Open the file again and decode every page anew (after a page was turned).
    FromFile,
};

/// Where one thumbnail stands.
enum class CellState { Pending, Ready, Failed };

/// The pages of one TIFF document as a grid of thumbnails with their page numbers,
/// one column in a narrow strip and as many as fit in a wide one, scrolled
/// vertically by its scroll bar, the wheel and the paging keys. Pages are numbered
/// from 1 as the callers count them.
///
/// Thumbnails are decoded and reduced (1-bit pages scaled to gray) on the document
/// engine's thread pool, never on the user-interface thread; the cells on screen are
/// asked for first, with priority, and one screen below them; the rest, in page
/// order, once the screenful is in and painted (cells scrolled into view overtake
/// them). Finished thumbnails are handed to the user-interface thread as posted
/// work; each batch repaints the cells that changed (the Qt face those cells alone,
/// the painted view its site) before more is asked for. A page that cannot be
/// decoded shows a crossed-out cell.
///
/// The strip lays its cells out from the size of its site; it paints through
/// forms::Painter and takes input through the site (SiteView), so it works the
/// same with and without a toolkit.
class ThumbnailStrip : public forms::SiteView {
public:
    /// The widest thumbnail, in pixels; narrower strips get smaller ones.
    static constexpr int kMaxThumbWidth = 96;
    static constexpr int kScrollBarWidth = 14;

    struct Options {
        /// The pool thumbnails are decoded on; null for ThreadPool::shared().
        std::shared_ptr<imaging::ThreadPool> pool;
    };

    ThumbnailStrip();
    explicit ThumbnailStrip(Options options);
    /// Withdraws the decodes not started yet and waits for the running ones.
    ~ThumbnailStrip() override;

    // --- the document ----------------------------------------------------------------
    /// Opens `path` (a path of this machine) and shows its pages; an empty path
    /// empties the strip. Of a damaged file (cut short, a later page broken) it
    /// shows the pages before the damage. The file shown already, unchanged since it
    /// was opened, is kept as it is shown. Throws imaging::ImagingError
    /// (FileNotFound, AccessDenied, NotTiff, Corrupt when not even the first page
    /// can be read) and then shows nothing.
    void open(const std::filesystem::path& path);
    const std::filesystem::path& path() const { return m_path; }
    /// Drops every thumbnail; the strip shows no pages until rebuild().
    void discard();
    /// Shows the pages of the file at path() again (see Rebuild). Throws as open();
    /// does nothing while no path is set.
    void rebuild(Rebuild how);
    /// Pages shown.
    int count() const { return static_cast<int>(m_cells.size()); }
    /// Removes the thumbnails of `n` pages from `page` on; the later pages move up
    /// and keep their thumbnails. Throws imaging::ImagingError(PageOutOfRange)
    /// unless page..page+n-1 are shown pages and n >= 1.
    void removePages(int page, int n);

    // --- selection and scrolling -------------------------------------------------------
    bool isSelected(int page) const;
    /// Throws imaging::ImagingError(PageOutOfRange) for a page not shown.
    void setSelected(int page, bool selected);
    void clearSelection();
    /// Scrolls as little as needed to show the page's whole cell; throws as
    /// setSelected.
    void scrollIntoView(int page);
    int scrollTop() const { return m_scrollTop; }
    int maxScroll() const;
    /// Scrolls to `top` pixels (limited to 0..maxScroll()).
    void setScrollTop(int top);

    // --- what is shown -------------------------------------------------------------------
    CellState state(int page) const;
    /// Pages whose thumbnail has arrived, ready or failed.
    int doneCount() const;
    /// The thumbnail as decoded, null while pending or failed.
    std::shared_ptr<const forms::Image> thumbnail(int page) const;
    /// The cell of a page (thumbnail and number) in pixels of the view, scrolled.
    forms::Rect cellRect(int page) const;
    /// Where the thumbnail itself is painted inside its cell, in view pixels.
    forms::Rect thumbRect(int page) const;
    /// The page under a point of the view in pixels, 0 where there is none.
    int pageAt(forms::Point px) const;
    /// Pages whose cells are at least partly in view, in order.
    std::vector<int> visiblePages() const;
    int columns() const { return m_columns; }
    /// The box thumbnails are made to fit, in pixels.
    forms::Size thumbBox() const { return {m_boxWidth, m_boxHeight}; }

    // --- events ------------------------------------------------------------------------
    /// A left click on the strip with the page under it (0 between thumbnails).
    std::function<void(int page)> onClick;
    std::function<void(int page)> onDblClick;
    /// A page's thumbnail arrived on the user-interface thread (ready or failed).
    std::function<void(int page)> onThumbnailDone;
    /// Repaints a rectangle of the view; by default the whole site is repainted.
    /// A native face sets it to repaint only the rectangle.
    std::function<void(const forms::Rect& px)> repaintRect;
    /// Paints at once what repaintRect asked for: the strip calls it when a batch of
    /// thumbnails has arrived, before it asks for more, so that what is on screen
    /// is shown before the rest is decoded. Without it the site is refreshed.
    std::function<void()> repaintNow;
    /// The view scrolled by `dy` pixels (positive: the content moved down). A native
    /// face sets it to move what it shows and repaint only what came into view;
    /// without it the whole view is repainted.
    std::function<void(int dy)> scrolled;
    /// Expires when the strip goes, for faces that may outlive it.
    std::weak_ptr<const void> lifetime() const { return m_alive; }

    // --- SiteView -----------------------------------------------------------------------
    void paint(forms::Painter& painter) override;
    /// Paints what lies in `clip` (view pixels): the background there and every cell
    /// and scroll bar part that meets it, each whole.
    void paintRegion(forms::Painter& painter, const forms::Rect& clip);
    void mouseDown(const forms::MouseEvent& e) override;
    void mouseMove(const forms::MouseEvent& e) override;
    void mouseUp(const forms::MouseEvent& e) override;
    void click() override;
    void dblClick() override;
    void mouseWheel(const forms::MouseWheelEvent& e) override;
    void keyDown(forms::KeyEvent& e) override;
    void resized() override;
    std::string_view viewType() const override { return "thumbnail"; }

    /// The view's size in pixels (the site's; a size set for tests without one).
    forms::Size viewSize() const;
    void setViewSize(forms::Size size) { m_fallbackSize = size; relayout(); }

private:
    struct Cell {
        int sourceIndex = 0;  // page index in the opened document
        bool selected = false;
        CellState state = CellState::Pending;
        std::shared_ptr<const forms::Image> image;
        int requestedWidth = 0;  // box of the request under way or done
        int requestedHeight = 0;
        int pageWidth = 0;  // from the page directory, for the placeholder's shape
        int pageHeight = 0;
    };
    struct Result {
        std::uint64_t generation = 0;
        int sourceIndex = 0;
        int boxWidth = 0;
        int boxHeight = 0;
        std::shared_ptr<const forms::Image> image;  // null: failed
    };
    struct Inbox;

    void show(std::shared_ptr<const imaging::TiffDocument> document, std::shared_ptr<imaging::PageRenderer> renderer);
    void relayout();
    void requestThumbnails();
    void request(Cell& cell, imaging::TaskPriority priority);
    void deliver();
    int cellIndexOfSource(int sourceIndex) const;
    int checkedIndex(int page) const;
    int contentHeight() const;
    forms::Rect scrollBarRect() const;
    forms::Rect scrollThumbRect() const;
    forms::Point toPixels(const forms::MouseEvent& e) const;
    /// Asks for a repaint of a rectangle; false when it is out of view.
    bool repaint(const forms::Rect& px);
    void repaintAll();
    void paintCell(forms::Painter& painter, int index);

    Options m_options;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    std::filesystem::path m_path;
    std::shared_ptr<const imaging::TiffDocument> m_document;
    std::shared_ptr<imaging::PageRenderer> m_renderer;
    // The file's identity when it was opened, for Rebuild::ReuseUnchanged.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    } m_stamp;
    std::vector<Cell> m_cells;
    std::shared_ptr<Inbox> m_inbox;
    std::uint64_t m_generation = 0;
    bool m_restRequested = false;  // the pages out of view have been asked for

    forms::Size m_fallbackSize{120, 400};
    int m_columns = 1;
    int m_boxWidth = kMaxThumbWidth;
    int m_boxHeight = 136;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_gridLeft = 0;
    int m_scrollTop = 0;

    int m_pressedPage = 0;
    bool m_pressOnScrollBar = false;
    int m_dragOffset = -1;  // where the scroll thumb was grabbed, -1 when not dragging
};

}  // namespace kt::thumbnail
