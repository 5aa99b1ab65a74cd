// ImgProcess: the image-processing component of the deskew and the area cut.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "common/dispatch.h"
#include "imaging/image.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging::components {

/// Works on one page of a multi-page TIFF file, as the page view's deskew and
/// area recognition drive it by dispatch id:
///
///   Open(path)                       load the document; page 0 is selected. A
///                                    damaged document opens with the pages
///                                    before the damage (PageCount), which can
///                                    be cut from but not saved: SaveAs fails
///                                    with 321, as rewriting it would drop pages
///   Page = i                         select page i (counting from 0): it is decoded
///                                    (the page as decoded already is kept)
///   Rotate(degrees, fill)            turn the selected page (clockwise as seen; the
///                                    result is the bounding box, corners in `fill`).
///                                    The turn is made when the page is next used, so
///                                    a Crop right after it cuts straight from the
///                                    turned page; a failure of the turn (a page too
///                                    large) is reported by that member
///   Crop(left, top, width, height)   keep exactly that rectangle (outside: white)
///   SaveAs(path [, base])            write a multi-page TIFF: the pages of `base`
///                                    (default: the opened file) with the selected
///                                    page replaced by the processed one
///   FindSkew()                       the skew of the selected page's text lines
///   SaveAreaAsBmp(left, top, width, height, path)
///                                    cut a rectangle of the selected page at full
///                                    resolution into an uncompressed bitmap of
///                                    the page's own type
///
/// Untouched pages keep their compressed data; the new page is written in its
/// own type (1-bit G4, otherwise lossless Deflate); every file is written
/// atomically. Paths are the host's (Windows-style paths are mapped). Each
/// member sets StatusCode (0 = success, else a VB error number) and raises
/// the automation error of a failure, with the system's description and the
/// reason; a failure changes no file.
class ImgProcess : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    enum Member : DispId {
        kOpen = 1,
        kPageCount = 2,
        kPage = 3,
        kRotate = 4,
        kCrop = 5,
        kSaveAs = 6,
        kWidth = 7,
        kHeight = 8,
        kSaveAreaAsBmp = 9,
        kStatusCode = 10,
        kClose = 11,
        kImageType = 12,
        kFindSkew = 13,
    };

    void Open(const std::string& path);
    std::int32_t pageCount() const;
    std::int32_t page() const { return m_page; }
    void setPage(std::int32_t index);
    void Rotate(double degrees, std::int32_t oleColor);
    void Crop(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    /// `base` empty: the opened file.
    void SaveAs(const std::string& path, const std::string& base);
    /// The selected page's size as it is now.
    std::int32_t width();
    std::int32_t height();
    void SaveAreaAsBmp(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                       const std::string& path);
    std::int16_t statusCode() const { return m_status; }
    void Close();
    /// The image type of the selected page as it is now (1 black and white,
    /// 3 gray, 6 colour, ...); 0 without a page.
    std::int32_t imageType();
    /// The skew of the selected page's text lines in degrees, clockwise as seen
    /// (what Rotate by 360 minus it straightens), measured by leptonica's skew
    /// finder; 0 when the page shows no lines it is sure of.
    double FindSkew();

private:
    void run(const std::function<void()>& operation);
    /// The selected page with every operation so far applied.
    const Image& current();
    const Image& current() const;

    std::shared_ptr<const TiffDocument> m_document;
    std::int32_t m_page = 0;
    Image m_image;  // the selected page with the operations so far
    /// The page as decoded, untouched: selecting it again decodes nothing.
    bool m_pristine = false;
    /// A rotation not yet applied (degrees, fill): a crop that follows cuts
    /// straight from the turned page, without the bounding box in between.
    std::optional<std::pair<double, Rgb>> m_pendingTurn;
    std::int16_t m_status = 0;
};

}  // namespace kt::imaging::components
