// ImgEdit: the image edit control ("ImgeditLibCtl.ImgEdit"), the page view of
// the scan controls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "imaging/pagerenderer.h"
#include "imaging/tiffdocument.h"
#include "pageview.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class Site;
class UserControl;
class Form;
}  // namespace kt::forms

namespace kt::imgedit {

/// Shows one page of a multi-page TIFF document (or of a single bitmap, PNG or
/// JPEG file) at a zoom, scrolls it, holds 90° rotations as unsaved changes,
/// saves, saves as TIFF or as an uncompressed bitmap in a page type, and prints
/// through kt::printer. Callers drive it by dispatch id; paths are the host's
/// (Windows-style paths are mapped). Pages are numbered from 1.
///
/// Every member that works on the document sets the status (member 36): 0 after
/// success, else the VB error number of the failure (53 file not found, 321
/// invalid file format, 9 a page that does not exist, 75 an unwritable target,
/// 482 a printer error, ...), and raises the automation error with the system's
/// Chinese description and the reason. A failed save leaves the file as it was.
/// A damaged file opens with the pages before the damage, read-only: setting the
/// path leaves the status at 321 without raising, the view says so across its
/// top, and rotating or saving it raises 321.
///
/// Decoding runs on the engine's thread pool; the control asks only for the
/// page it shows (and, at low priority, its neighbours), and painting renders
/// only the visible part of the page from the cached decode.
class ImgEdit : public Dispatch, public forms::ControlSurface {
public:
    enum Member : DispId {
        kImage = 1,
        kAnnotationType = 3,
        kZoom = 5,
        kPage = 6,
        kAnnotationLineColor = 12,
        kAnnotationLineStyle = 13,
        kAnnotationLineWidth = 14,
        kDisplayScaleAlgorithm = 17,
        kImageHeight = 19,
        kImageModified = 20,
        kImagePalette = 21,
        kPageCount = 25,
        kScrollPositionX = 27,
        kScrollPositionY = 28,
        kImageType = 34,
        kStatusCode = 36,
        kDisplay = 301,
        kClearDisplay = 305,
        kRefresh = 319,
        kRotateLeft = 320,
        kRotateRight = 321,
        kSave = 322,
        kSaveAs = 343,
        kDrawSelectionRect = 346,
        kPrintImage = 351,
        kSetImageOption = 352,
        kSavePageAs = 399,
        kFitTo = 400,
        kShowLine = 401,
        kImageWidth = 39,
        kHwnd = -515,
    };
    enum Event : DispId {
        kEvClose = 1,
        kEvScroll = 2,
        kEvGotFocus = 3,
        kEvLostFocus = 4,
        kEvMouseDown = -605,
        kEvMouseUp = -607,
        kEvKeyDown = -602,
    };
    /// File types of SaveAs.
    enum FileType { kTiff = 1, kBmp = 3 };

    ImgEdit();
    ~ImgEdit() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }
    PageView& view() { return *m_view; }
    forms::Site& site() { return *m_site; }

    // --- properties ----------------------------------------------------------------
    const std::string& image() const { return m_path; }
    /// Points the view at a file ("" empties it) and opens it; held changes of the
    /// previous document are dropped. Raises for a file that cannot be opened.
    void setImage(const std::string& path);
    std::int32_t page() const { return m_page; }
    /// Raises error 9 for a page outside the document.
    void setPage(std::int32_t page);
    std::int32_t pageCount();
    float zoom() const { return m_zoom; }
    /// Zoom in percent, above 0 (error 380 otherwise); shown at the next Display or Refresh.
    void setZoom(float percent);
    std::int32_t imageWidth();
    std::int32_t imageHeight();
    std::int16_t imageType();
    bool imageModified() const { return !m_turns.empty(); }
    std::int16_t statusCode() const { return m_status; }
    std::int32_t displayScaleAlgorithm() const { return m_scaleAlgorithm; }
    void setDisplayScaleAlgorithm(std::int32_t v);

    // --- methods ---------------------------------------------------------------------
    /// Shows the current page (waiting for its decode on the pool).
    void Display();
    /// Empties the view and closes the file (held changes are dropped); the path is
    /// kept and the file opened again when it is needed.
    void ClearDisplay();
    /// Shows the page again at the current zoom.
    void Refresh();
    void RotateLeft();
    void RotateRight();
    /// Writes the held rotations into the file; untouched pages are copied raw.
    void Save();
    /// fileType 1: the whole document with its held changes as TIFF; 3: the shown
    /// page as an uncompressed bitmap. pageType 1..6 converts, 0 keeps each page's
    /// own; saveAtZoom scales the bitmap by the zoom. The document stays this one.
    void SaveAs(const std::string& path, std::int32_t fileType, std::int32_t pageType, bool saveAtZoom);
    /// The shown page alone, as SaveAs writes a bitmap (or a one-page TIFF).
    void SavePageAs(const std::string& path, std::int32_t fileType, std::int32_t pageType, bool saveAtZoom);
    void DrawSelectionRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    /// Prints pages first..last (0 for the first / the last page) on the printer with
    /// that device name ("" for the default printer).
    void PrintImage(std::int32_t first, std::int32_t last, const std::string& device);
    /// Zoom so that the page fits: 0 best fit, 1 the width, 2 the height.
    void FitTo(std::int32_t option);
    /// Shows a line of the drawing tool from (x1, y1) to (x2, y2), in pixels of the
    /// shown page (as the mouse events' positions plus the scroll position); all 0
    /// removes it.
    void ShowLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

private:
    void run(const std::function<void()>& operation);
    void ensureDocument();
    void openDocument();
    void closeDocument();
    int currentIndex();
    std::shared_ptr<const imaging::Image> pageImage(int index);
    std::shared_ptr<const imaging::Image> shownPageImage();
    void rotate(int quarterTurns);
    void writeDocument(const std::filesystem::path& target, std::int32_t pageType);
    void watchForm();

    std::shared_ptr<forms::UserControl> m_surface;
    forms::Site* m_site = nullptr;
    std::unique_ptr<PageView> m_view;

    std::string m_path;
    bool m_bitmapFile = false;  // the document was a single picture file, not a TIFF
    std::shared_ptr<const imaging::TiffDocument> m_doc;
    std::shared_ptr<imaging::PageRenderer> m_renderer;
    std::map<int, int> m_turns;  // held rotations: page index -> clockwise quarter turns
    std::int32_t m_page = 1;
    int m_shownIndex = -1;
    std::int16_t m_status = 0;
    float m_zoom = 100;
    std::int32_t m_scaleAlgorithm = 0;
    std::int32_t m_palette = 0;
    std::int32_t m_imageOption = 0;
    std::int32_t m_annotationType = 0;
    std::int32_t m_lineStyle = 0;
    std::weak_ptr<forms::Form> m_watchedForm;
    std::uint64_t m_resizeConnection = 0;
    // Expires with this object: handlers left on a surface or form that outlive it check it.
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace kt::imgedit
