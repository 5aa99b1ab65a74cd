// One decoded page: pixels held by leptonica, plus the resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/imagingerror.h"
#include "imaging/imaginglimits.h"
#include "imaging/pageinfo.h"

struct Pix;  // leptonica's image; include <leptonica/allheaders.h> to work on it

namespace kt::imaging {

/// A rectangle in pixels of an image; left/top may be negative or reach
/// beyond the image (the part outside is filled, see Image::cropped).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Rgb {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;

    static constexpr Rgb white() { return {255, 255, 255}; }
    static constexpr Rgb black() { return {0, 0, 0}; }
    /// From an automation colour value 0x00BBGGRR.
    static constexpr Rgb fromOleColor(std::uint32_t bgr) {
        return {static_cast<std::uint8_t>(bgr & 0xFF), static_cast<std::uint8_t>((bgr >> 8) & 0xFF),
                static_cast<std::uint8_t>((bgr >> 16) & 0xFF)};
    }
    bool operator==(const Rgb&) const = default;
};

/// Clockwise quarter turns.
enum class QuarterTurn { Cw90 = 1, Cw180 = 2, Cw270 = 3 };

/// Pixels for a screen: 8-bit gray (0 black) or packed 24-bit RGB, rows
/// top-down, `stride` bytes apart.
struct PixelBuffer {
    enum class Format { Gray8, Rgb888 };
    int width = 0;
    int height = 0;
    int stride = 0;
    Format format = Format::Gray8;
    std::vector<std::uint8_t> bytes;
};

/// An image owned by value. Pixels follow leptonica: 1-bit images have 1 for
/// black, 2/4/8-bit images without a colour map are gray with 0 for black,
/// 32-bit images are RGB. Every operation returns a new image and leaves this
/// one unchanged; every operation checks the memory it needs against the cap
/// first and throws ImagingError(TooLarge) instead of allocating more.
class Image {
public:
    Image() = default;
    /// Takes ownership of pix (which may be null for an empty image).
    explicit Image(Pix* pix, Resolution dpi = {});
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    /// Reads a single image file: uncompressed bitmaps with decodeBmp (so they
    /// keep the type saveBmp wrote), TIFF files their first page, any other
    /// format leptonica knows through leptonica. Throws ImagingError.
    static Image readFile(const std::filesystem::path& path, const ImagingLimits& limits = {});

    bool empty() const { return m_pix == nullptr; }
    int width() const;
    int height() const;
    /// Bits per pixel: 1, 2, 4, 8 or 32.
    int depth() const;
    bool hasColormap() const;
    PageType type() const;
    Resolution dpi() const { return m_dpi; }
    void setDpi(Resolution dpi) { m_dpi = dpi; }
    /// Bytes of pixel data.
    std::uint64_t byteSize() const;

    /// The leptonica image, still owned by this object.
    Pix* pix() const { return m_pix; }
    /// Gives up ownership of the leptonica image.
    Pix* release();
    Image copy() const;

    /// Rotates about the centre by `degrees` clockwise as seen on screen
    /// (354.29 turns the page 5.71 degrees counter-clockwise). The result is
    /// the bounding box of the rotated page, width round(w|cos| + h|sin|) and
    /// height round(w|sin| + h|cos|), with the uncovered corners in `fill`.
    /// 1-bit pages stay 1-bit (turned by shears, the fill becoming white or
    /// black, whichever is nearer); 8-bit gray and colour pages are
    /// interpolated and keep their type; 2/4-bit gray pages come out as 8-bit
    /// gray and colour-mapped pages as gray or RGB, since interpolation needs
    /// the full range. Multiples of 90 degrees are exact quarter turns.
    Image rotated(double degrees, Rgb fill = Rgb::white(), const ImagingLimits& limits = {}) const;
    /// Exact quarter turn; the resolution's x and y swap for 90 and 270.
    Image rotated(QuarterTurn turn, const ImagingLimits& limits = {}) const;
    /// rotated(degrees, fill).cropped(rect, fill), pixel for pixel, cut
    /// straight from the rotation without making its bounding box first (the
    /// deskew's rotate and cut).
    Image rotatedCropped(double degrees, Rect rect, Rgb fill = Rgb::white(), const ImagingLimits& limits = {}) const;
    /// The part of the image under `rect`, exactly rect.width x rect.height;
    /// what lies outside the image is `fill`. Keeps depth and colour map.
    /// Throws InvalidArgument when the size is not positive.
    Image cropped(Rect rect, Rgb fill = Rgb::white(), const ImagingLimits& limits = {}) const;
    /// Scaled by `factor` (> 0) for display. Reduced 1-bit pages become 8-bit
    /// gray so that text stays readable; enlarged 1-bit pages stay 1-bit.
    Image scaled(double factor, const ImagingLimits& limits = {}) const;
    /// Reduced to fit into maxWidth x maxHeight, keeping the aspect ratio;
    /// never enlarged. For thumbnails.
    Image fitted(int maxWidth, int maxHeight, const ImagingLimits& limits = {}) const;
    /// The same picture in another page type (thresholding at mid-gray for
    /// black and white, a colour map for the palette types).
    Image convertedTo(PageType type, const ImagingLimits& limits = {}) const;
    /// Pixels for display.
    PixelBuffer toBuffer() const;

private:
    Pix* m_pix = nullptr;
    Resolution m_dpi;
};

}  // namespace kt::imaging
