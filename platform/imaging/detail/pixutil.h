// Memory checks and ownership helpers around leptonica. Internal to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <leptonica/allheaders.h>

#include "imaging/imagingerror.h"
#include "imaging/imaginglimits.h"

namespace kt::imaging::detail {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

/// Bytes leptonica allocates for a w x h image of depth d (rows padded to 32 bits).
constexpr std::uint64_t pixBytes(std::uint64_t w, std::uint64_t h, int d) {
    return ((w * static_cast<std::uint64_t>(d) + 31) / 32) * 4 * h;
}

/// Throws TooLarge unless `copies` images of w x h x d fit under the cap and
/// under leptonica's own limits (rows below 2^24 words, images below 2 GiB).
void checkPixAlloc(std::uint64_t w, std::uint64_t h, int d, const ImagingLimits& limits, int copies,
                   const std::string& what);

/// Throws TooLarge unless `bytes` fit under the cap.
void checkAlloc(std::uint64_t bytes, const ImagingLimits& limits, const std::string& what);

/// pixCreate after checkPixAlloc; never returns null.
PixPtr createPix(std::uint64_t w, std::uint64_t h, int d, const ImagingLimits& limits, const std::string& what);

/// Wraps a leptonica result; throws ImagingError(Unsupported) naming `what` when it is null.
PixPtr checked(Pix* pix, const std::string& what);

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

/// The size of a w x h image scaled by `factor`: rounded, at least 1 x 1.
Size scaledSize(std::uint64_t w, std::uint64_t h, double factor);
/// The factor that fits w x h into the box (above 1 when it already fits).
double fitFactor(std::uint64_t w, std::uint64_t h, int maxWidth, int maxHeight);
/// The size of w x h reduced to fit the box, never beyond it.
Size fittedSize(std::uint64_t w, std::uint64_t h, int maxWidth, int maxHeight);
/// An 8- or 32-bit image scaled to exactly outW x outH (area mapping when
/// reducing, interpolation when enlarging, no sharpening).
PixPtr scaleGrayTo(Pix* pix, std::uint64_t outW, std::uint64_t outH);

/// The whole factor (2, 3, 4, 6, 8 or 16) of leptonica's scale-to-gray
/// reductions nearest to `factor` (< 1) for a 1-bit image of w x h, or 1 when
/// the image is too small for any (they make rows of whole groups of eight
/// pixels).
int grayReduction(double w, double h, double factor);
/// A 1-bit image reduced to 8-bit gray by that factor (pixScaleToGray2 .. 16).
PixPtr scaleToGray(Pix* pix, int reduction);

/// Luminance of a colour, 0..255.
int luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace kt::imaging::detail
