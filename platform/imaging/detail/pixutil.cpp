/*
 * Guards image allocations against the configured and built-in size limits, wraps leptonica
 * results in owning pointers, and works out and performs scaling. Sizes are computed as 64-bit
 * values and narrowed to leptonica's 32-bit integers only after the checks. Size planning is
 * separate from pixel work: fittedSize combines fitFactor and scaledSize to get a target, and
 * scaleGrayTo then produces an image of exactly the size it is given. For 1-bit images
 * grayReduction picks a whole factor that scaleToGray carries out. Failures are reported by
 * throwing ImagingError.
 */
#include "pixutil.h"

#include <algorithm>
#include <cmath>

namespace kt::imaging::detail {

void checkAlloc(std::uint64_t bytes, const ImagingLimits& limits, const std::string& what) {
    // A request exactly at the cap passes. The message shifts by 20 bits, so both figures are
    // rounded down to whole MiB.
    if (bytes > limits.maxAllocBytes)
        throw ImagingError(ErrorCode::TooLarge, what + ": needs " + std::to_string(bytes >> 20) +
                                                    " MiB, more than the limit of " +
                                                    std::to_string(limits.maxAllocBytes >> 20) + " MiB");
}

void checkPixAlloc(std::uint64_t w, std::uint64_t h, int d, const ImagingLimits& limits, int copies,
                   const std::string& what) {
    if (w == 0 || h == 0) throw ImagingError(ErrorCode::InvalidArgument, what + ": empty image");
    // Rows are padded to whole 32-bit words: 2550 pixels of 1 bit give (2550 + 31) / 32 = 80
    // words, or 320 bytes.
    std::uint64_t wpl = (w * static_cast<std::uint64_t>(d) + 31) / 32;
    std::uint64_t bytes = wpl * 4 * h;
    // The tests work together: bytes can only have wrapped around when w, h or wpl is already over
    // its own limit, so a wrapped product cannot let an image through. Once they pass, bytes is
    // below 2^31 and multiplying by copies stays within 64 bits.
    if (w > INT32_MAX || h > INT32_MAX || wpl >= (std::uint64_t{1} << 24) || bytes >= (std::uint64_t{1} << 31))
        throw ImagingError(ErrorCode::TooLarge, what + ": an image of " + std::to_string(w) + " x " +
                                                    std::to_string(h) + " pixels is too large");
    checkAlloc(bytes * static_cast<std::uint64_t>(copies), limits, what);
}

PixPtr createPix(std::uint64_t w, std::uint64_t h, int d, const ImagingLimits& limits, const std::string& what) {
    checkPixAlloc(w, h, d, limits, 1, what);
    // The casts to l_int32 lose nothing because checkPixAlloc has already refused sides above
    // INT32_MAX.
    Pix* pix = pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), d);
    if (!pix) throw ImagingError(ErrorCode::TooLarge, what + ": out of memory");
    return PixPtr(pix);
}

// Takes ownership of the pointer, so pass a fresh leptonica result and never one that another
// PixPtr still holds.
PixPtr checked(Pix* pix, const std::string& what) {
    if (!pix) throw ImagingError(ErrorCode::Unsupported, what + " failed");
    return PixPtr(pix);
}

// Both sides must be nonzero. Raising the factor to 1 / shorter side keeps the proportions: 3000 x
// 10 at 0.05 is scaled by 0.1 instead and gives 300 x 1.
Size scaledSize(std::uint64_t w, std::uint64_t h, double factor) {
    // Never below one pixel on either side.
    factor = std::max(factor, 1.0 / static_cast<double>(std::min(w, h)));
    return {static_cast<std::uint64_t>(std::max(1.0, std::round(static_cast<double>(w) * factor))),
            static_cast<std::uint64_t>(std::max(1.0, std::round(static_cast<double>(h) * factor)))};
}

double fitFactor(std::uint64_t w, std::uint64_t h, int maxWidth, int maxHeight) {
    // The tighter side decides: 2000 x 1000 in a 500 x 500 box gives min(0.25, 0.5) = 0.25.
    return std::min(static_cast<double>(maxWidth) / static_cast<double>(w),
                    static_cast<double>(maxHeight) / static_cast<double>(h));
}

Size fittedSize(std::uint64_t w, std::uint64_t h, int maxWidth, int maxHeight) {
    Size size = scaledSize(w, h, std::min(1.0, fitFactor(w, h, maxWidth, maxHeight)));
    // Rounding must not push a side over the box.
    size.width = std::min<std::uint64_t>(size.width, static_cast<std::uint64_t>(maxWidth));
    // The clamp also undoes the one-pixel minimum of scaledSize: 3000 x 10 in a 100 x 100 box
    // first becomes 300 x 1 and is then cut to 100 x 1. The box sides must be at least 1 for the
    // result to be a usable size.
    size.height = std::min<std::uint64_t>(size.height, static_cast<std::uint64_t>(maxHeight));
    return size;
}

PixPtr scaleGrayTo(Pix* pix, std::uint64_t outW, std::uint64_t outH) {
    // Area mapping is meant for moderate factors; large reductions go in
    // exact halving steps first.
    PixPtr halved;
    // Both sides must be at least eight times the target, so a halving leaves at least four times
    // of it. 6400 x 8000 for a target of 100 x 125 is halved four times, to 400 x 500. Both target
    // sides must be nonzero.
    while (pixGetDepth(pix) >= 8 && static_cast<std::uint64_t>(pixGetWidth(pix)) >= 8 * outW &&
           static_cast<std::uint64_t>(pixGetHeight(pix)) >= 8 * outH) {
        // The new image is made before the assignment frees the previous step, which pix still
        // points to. The caller's own image is never put into halved, so it is not freed here.
        halved = checked(pixScaleAreaMap2(pix), "scaling the page");
        pix = halved.get();
    }
    // What is still more than 20 times too large on a side (a sliver of a
    // page) is sampled down to four times the target first.
    if (static_cast<std::uint64_t>(pixGetWidth(pix)) > 20 * outW || static_cast<std::uint64_t>(pixGetHeight(pix)) > 20 * outH) {
        // The min keeps a side that is already below four times its target unchanged, so this step
        // never enlarges.
        const double iw = std::min<double>(pixGetWidth(pix), 4.0 * static_cast<double>(outW));
        const double ih = std::min<double>(pixGetHeight(pix), 4.0 * static_cast<double>(outH));
        halved = checked(pixScaleBySampling(pix, static_cast<l_float32>(iw / pixGetWidth(pix)),
                                            static_cast<l_float32>(ih / pixGetHeight(pix))),
                         "scaling the page");
        pix = halved.get();
    }
    // The two factors are computed separately from the current size, so what the earlier steps
    // rounded away is made up here.
    const double sx = static_cast<double>(outW) / pixGetWidth(pix), sy = static_cast<double>(outH) / pixGetHeight(pix);
    PixPtr out = checked(pixScaleGeneral(pix, static_cast<l_float32>(sx), static_cast<l_float32>(sy), 0.0f, 0),
                         "scaling the page");
    // The scaler rounds on its own; the caller asked for an exact size.
    if (static_cast<std::uint64_t>(pixGetWidth(out.get())) != outW ||
        static_cast<std::uint64_t>(pixGetHeight(out.get())) != outH) {
        // Crops surplus rows and columns or repeats the edge ones, without resampling again.
        return checked(pixResizeToMatch(out.get(), nullptr, static_cast<l_int32>(outW), static_cast<l_int32>(outH)),
                       "scaling the page");
    }
    return out;
}

// The weights add up to 1000 and the 500 rounds to nearest: pure green gives (149685 + 500) / 1000
// = 150, and white gives exactly 255.
int luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

int grayReduction(double w, double h, double factor) {
    static constexpr int kFactors[] = {2, 3, 4, 6, 8, 16};
    int best = 1;
    // Distances are compared as logarithms, so being twice too large counts the same as being
    // twice too small. For factor 0.2, k = 4 leaves a ratio of 0.8 (distance 0.22) and k = 6
    // leaves 1.2 (0.18), so 6 wins if the image is at least 48 x 24. A tie keeps the smaller k.
    for (int k : kFactors)
        if (w >= 8.0 * k && h >= 4.0 * k && std::abs(std::log(factor * k)) < std::abs(std::log(factor * best)))
            best = k;
    return best;
}

PixPtr scaleToGray(Pix* pix, int reduction) {
    // The cases must match kFactors in grayReduction. Its result 1, meaning no reduction, is
    // refused here, so callers handle that one themselves.
    switch (reduction) {
    case 2: return checked(pixScaleToGray2(pix), "scaling the page");
    case 3: return checked(pixScaleToGray3(pix), "scaling the page");
    case 4: return checked(pixScaleToGray4(pix), "scaling the page");
    case 6: return checked(pixScaleToGray6(pix), "scaling the page");
    case 8: return checked(pixScaleToGray8(pix), "scaling the page");
    case 16: return checked(pixScaleToGray16(pix), "scaling the page");
    default: throw ImagingError(ErrorCode::InvalidArgument, "no scale-to-gray reduction by " + std::to_string(reduction));
    }
}

}  // namespace kt::imaging::detail
