// Image: ownership, geometry (free rotation, quarter turns, crop), scaling,
// type conversion, display buffers and single-file reading.
//
//   workingPix / fillValue              the pixels rotation and scaling work on
//   cropRegion / turn                   a region cut with fill; a rotation on its canvas
//   rotated / rotatedCropped / cropped  free rotation, the deskew's rotate-and-cut, crop
//   scaleTo / scaled / fitted           display scaling and thumbnails
//   convertedTo / toBuffer / readFile   page types, display pixels, single files

#include "imaging/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "detail/io.h"
#include "detail/pixutil.h"
#include "imaging/bmpfile.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {

using detail::checked;
using detail::checkPixAlloc;
using detail::PixPtr;

namespace {

// Below this angle (radians) a rotation moves no pixel by more than half a
// pixel on an A4 page at 300 dpi; such a rotation is only the embedding.
constexpr double kMinRotateRadians = 0.0001;
// Three shears rotate 1-bit pages well up to about 20 degrees; beyond that
// sampling is better.
constexpr double kMaxShearRadians = 0.35;

// Ownership passes from the PixPtr to the Image, so the pix is destroyed once. The resolution
// travels separately because the Image keeps it in doubles, while a pix stores whole numbers.
Image wrap(PixPtr pix, Resolution dpi) { return Image(pix.release(), dpi); }

// The 8- or 32-bit (or 1-bit) image that free rotation and scaling work on.
PixPtr workingPix(Pix* pix, bool keepBinary) {
    // The result is what the rotators and scalers accept: 8-bit gray or 32-bit colour, or 1-bit
    // when keepBinary is set. A colour map has to go first, because its indices cannot be averaged
    // as if they were brightness.
    int d = pixGetDepth(pix);
    if (pixGetColormap(pix)) {
        PixPtr plain = checked(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC), "removing the colour map");
        if (pixGetDepth(plain.get()) == 1 && keepBinary) return plain;
        if (pixGetDepth(plain.get()) < 8) return checked(pixConvertTo8(plain.get(), 0), "converting to gray");
        return plain;
    }
    // pixClone adds a reference to the same pixels instead of copying them, so callers may read
    // the result but must not draw into it.
    if (d == 1 && keepBinary) return checked(pixClone(pix), "copy");
    if (d < 8 || d == 16) return checked(pixConvertTo8(pix, 0), "converting to gray");
    return checked(pixClone(pix), "copy");
}

// Red sits in the top byte and the lowest byte stays 0, the same layout that toBuffer() takes
// apart with its shifts.
l_uint32 rgbaWord(Rgb c) {
    return (l_uint32{c.r} << 24) | (l_uint32{c.g} << 16) | (l_uint32{c.b} << 8);
}

// The value of `fill` in an image of this depth and colour map.
l_uint32 fillValue(Pix* pix, Rgb fill) {
    // With a colour map the value is an index, otherwise a gray level or a colour word, so the map
    // has to be on the pix before this is called.
    int d = pixGetDepth(pix);
    int lum = detail::luminance(fill.r, fill.g, fill.b);
    if (PIXCMAP* cmap = pixGetColormap(pix)) {
        l_int32 index = 0;
        // The map is not extended: a fill colour that it lacks becomes its nearest entry.
        pixcmapGetNearestIndex(cmap, fill.r, fill.g, fill.b, &index);
        return static_cast<l_uint32>(index);
    }
    switch (d) {
    case 1:
        // In 1-bit images a set bit is black, so a light fill gives 0.
        return lum >= 128 ? 0 : 1;
    case 32:
        return rgbaWord(fill);
    default:
        // Scales 0..255 to the depth's range, and the 127 rounds to the nearest level. In 4 bits a
        // luminance of 128 gives (128 * 15 + 127) / 255 = 8, and white gives 15.
        return static_cast<l_uint32>((lum * ((1 << d) - 1) + 127) / 255);
    }
}

}  // namespace

// Takes ownership of the pix, which the destructor destroys. A null pix makes an empty image.
Image::Image(Pix* pix, Resolution dpi) : m_pix(pix), m_dpi(dpi) {}

// The source is left with a null pix, that is, as an empty image, so the two destructors do not
// free the same pixels.
Image::Image(Image&& other) noexcept : m_pix(std::exchange(other.m_pix, nullptr)), m_dpi(other.m_dpi) {}

Image& Image::operator=(Image&& other) noexcept {
    // Without this test a self-move would destroy the pixels before taking them over.
    if (this != &other) {
        pixDestroy(&m_pix);
        m_pix = std::exchange(other.m_pix, nullptr);
        m_dpi = other.m_dpi;
    }
    return *this;
}

Image::~Image() { pixDestroy(&m_pix); }

// An empty image reports 0 for its size and depth instead of failing.
int Image::width() const { return m_pix ? pixGetWidth(m_pix) : 0; }
int Image::height() const { return m_pix ? pixGetHeight(m_pix) : 0; }
int Image::depth() const { return m_pix ? pixGetDepth(m_pix) : 0; }
bool Image::hasColormap() const { return m_pix && pixGetColormap(m_pix) != nullptr; }

std::uint64_t Image::byteSize() const {
    // Counts the stored rows, which are padded to whole 32-bit words. A 1-bit page of 2480 x 3508
    // has 78 words per row, so 4 * 78 * 3508 = 1094496 bytes. The widening to 64 bits comes before
    // the multiplication.
    return m_pix ? std::uint64_t{4} * static_cast<std::uint64_t>(pixGetWpl(m_pix)) * pixGetHeight(m_pix) : 0;
}

// Judged from depth and colour map alone, not from the colours in use: a mapped image below 8 bits
// counts as Palette4, even with 1 bit, and a 2-bit gray one as Gray4.
PageType Image::type() const {
    int d = depth();
    if (hasColormap()) return d == 8 ? PageType::Palette8 : PageType::Palette4;
    switch (d) {
    case 1:
        return PageType::BlackWhite;
    case 2:
    case 4:
        return PageType::Gray4;
    case 8:
    case 16:
        return PageType::Gray8;
    default:
        return PageType::Rgb24;
    }
}

// The caller now owns the pix and must destroy it; this image becomes empty.
Pix* Image::release() { return std::exchange(m_pix, nullptr); }

// Makes a second set of pixels, not a shared reference, so either image can change or go away
// without affecting the other. Copying an empty image gives an empty one and does not throw.
Image Image::copy() const {
    if (!m_pix) return {};
    return wrap(checked(pixCopy(nullptr, m_pix), "copying an image"), m_dpi);
}

// Called first in the operations below, since they go on to use m_pix without testing it for null.
static void requireImage(const Image& image, const char* what) {
    if (image.empty()) throw ImagingError(ErrorCode::InvalidArgument, std::string(what) + ": no image");
}

// ------------------------------------------------------------------ geometry

Image Image::rotated(QuarterTurn turn, const ImagingLimits& limits) const {
    requireImage(*this, "rotating");
    checkPixAlloc(width(), height(), depth(), limits, 1, "rotating the page");
    // The enum's number goes straight to pixRotateOrth, which expects the count of clockwise
    // quarter turns, so the enumerators must keep those values.
    PixPtr out = checked(pixRotateOrth(m_pix, static_cast<int>(turn)), "rotating the page");
    Resolution dpi = m_dpi;
    // A turn to either side exchanges the axes: a fax page of 204 x 98 dpi becomes 98 x 204. Half
    // a turn leaves them as they were.
    if (turn != QuarterTurn::Cw180) std::swap(dpi.x, dpi.y);
    pixSetResolution(out.get(), static_cast<l_int32>(std::lround(dpi.x)), static_cast<l_int32>(std::lround(dpi.y)));
    return wrap(std::move(out), dpi);
}

namespace {

// The part `rect` of the region `bounds` of `pix` (rect in the region's own
// coordinates), exactly rect.width x rect.height; what lies outside the
// region is `fill`. Keeps depth and colour map.
PixPtr cropRegion(Pix* pix, Rect bounds, Rect rect, Rgb fill, const ImagingLimits& limits) {
    if (rect.width <= 0 || rect.height <= 0)
        throw ImagingError(ErrorCode::InvalidArgument, "cropping: the rectangle " + std::to_string(rect.width) + " x " +
                                                           std::to_string(rect.height) + " is empty");
    PixPtr out = detail::createPix(rect.width, rect.height, pixGetDepth(pix), limits, "cropping the page");
    // The map must be attached before the next line, because fillValue() looks the colour up in
    // the map of `out`.
    if (PIXCMAP* cmap = pixGetColormap(pix)) pixSetColormap(out.get(), pixcmapCopy(cmap));
    // Skipping 0 relies on a new pix starting out zeroed.
    if (l_uint32 v = fillValue(out.get(), fill); v != 0) pixSetAllArbitrary(out.get(), v);
    // Intersects the rectangle with the region, in 64 bits so that left + width cannot overflow.
    // With a region 100 wide, left = -10 and width = 50, x0 is 0 and x1 is 40: 40 columns are
    // copied to column 10 of the result, and the first 10 keep the fill.
    const std::int64_t x0 = std::max<std::int64_t>(0, rect.left), y0 = std::max<std::int64_t>(0, rect.top);
    const std::int64_t x1 = std::min<std::int64_t>(bounds.width, std::int64_t{rect.left} + rect.width);
    const std::int64_t y1 = std::min<std::int64_t>(bounds.height, std::int64_t{rect.top} + rect.height);
    // A rectangle wholly outside the region is no error; the result is then all fill.
    if (x1 > x0 && y1 > y0)
        pixRasterop(out.get(), static_cast<l_int32>(x0 - rect.left), static_cast<l_int32>(y0 - rect.top),
                    static_cast<l_int32>(x1 - x0), static_cast<l_int32>(y1 - y0), PIX_SRC, pix,
                    static_cast<l_int32>(bounds.left + x0), static_cast<l_int32>(bounds.top + y0));
    // The resolution comes from the source pix, so a caller that cuts from a fresh canvas has to
    // set it there first.
    pixCopyResolution(out.get(), pix);
    return out;
}

// A free rotation on its canvas: the canvas holds the page and its rotation,
// and `box` is where the bounding box of the rotated page lies on it.
struct Turned {
    PixPtr canvas;
    Rect box;
};

// True, with the angle in -180..180, unless the rotation is a quarter turn
// (or none), which the caller makes exactly.
bool isFreeRotation(double degrees, double& deg) {
    if (!std::isfinite(degrees)) throw ImagingError(ErrorCode::InvalidArgument, "rotating: the angle is not a number");
    // Brings the angle to the nearest equivalent: 270 becomes -90 and 350 becomes -10. The value
    // is stored even when the function returns false, because rotated() uses it to pick the
    // quarter turn.
    deg = std::remainder(degrees, 360.0);
    constexpr double kExact = 1e-9;
    return std::abs(deg) >= kExact && std::abs(deg - 90) >= kExact && std::abs(deg + 90) >= kExact &&
           std::abs(std::abs(deg) - 180) >= kExact;
}

// Works out the bounding box, centres the page on a canvas large enough for both, rotates the
// canvas in place of the page, and reports where the box lies. Cutting the box out is left to the
// caller, so rotatedCropped() can cut its own rectangle directly.
Turned turn(Pix* pix, double deg, Rgb fill, const ImagingLimits& limits) {
    const double rad = deg * std::numbers::pi / 180.0;
    const std::int64_t w = pixGetWidth(pix), h = pixGetHeight(pix);
    const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
    // The absolute sine and cosine make this hold in all four quadrants. A page of 1000 x 2000
    // turned by 80 degrees needs a box of 2143 x 1332, and at least 1 pixel remains each way.
    const std::int64_t boxW = std::max<std::int64_t>(1, std::llround(w * c + h * s));
    const std::int64_t boxH = std::max<std::int64_t>(1, std::llround(w * s + h * c));
    // The page is embedded in a canvas that holds both it and its rotation,
    // rotated about the canvas centre.
    const std::int64_t canvasW = std::max(boxW, w), canvasH = std::max(boxH, h);

    // A 1-bit image with a colour map does not count as binary, since its two colours need not be
    // black and white.
    const bool binary = pixGetDepth(pix) == 1 && !pixGetColormap(pix);
    // An estimate made before anything is converted. A mapped image is counted as 32-bit, the
    // larger outcome, because its real depth is known only once the map is removed.
    const int workDepth = binary ? 1 : (pixGetDepth(pix) == 32 ? 32 : (pixGetColormap(pix) ? 32 : 8));
    checkPixAlloc(canvasW, canvasH, workDepth, limits, 3, "rotating the page");

    PixPtr work = workingPix(pix, true);
    const int d = pixGetDepth(work.get());
    PixPtr canvas = detail::createPix(canvasW, canvasH, d, limits, "rotating the page");
    // Taken from the canvas, not from the source page: the canvas has no colour map, so the value
    // suits the depth that is being rotated.
    const l_uint32 fillVal = fillValue(canvas.get(), fill);
    if (fillVal != 0) pixSetAllArbitrary(canvas.get(), fillVal);
    pixRasterop(canvas.get(), static_cast<l_int32>((canvasW - w) / 2), static_cast<l_int32>((canvasH - h) / 2),
                static_cast<l_int32>(w), static_cast<l_int32>(h), PIX_SRC, work.get(), 0, 0);
    // Drops the working image before the rotation allocates its output, which lowers the peak
    // memory when it was a converted copy.
    work.reset();

    PixPtr turned;
    if (std::abs(rad) < kMinRotateRadians) {
        turned = std::move(canvas);
    } else if (d == 1) {
        // The rotation uncovers the canvas corners, and these must get the same colour as the fill
        // around the page.
        l_int32 incolor = fillVal == 0 ? L_BRING_IN_WHITE : L_BRING_IN_BLACK;
        if (std::abs(rad) <= kMaxShearRadians)
            turned = checked(pixRotateShearCenter(canvas.get(), static_cast<l_float32>(rad), incolor), "rotating the page");
        else
            turned = checked(pixRotateBySampling(canvas.get(), static_cast<l_int32>(canvasW / 2),
                                                 static_cast<l_int32>(canvasH / 2), static_cast<l_float32>(rad), incolor),
                             "rotating the page");
    } else if (d == 8) {
        turned = checked(pixRotateAMGray(canvas.get(), static_cast<l_float32>(rad), static_cast<l_uint8>(fillVal)),
                         "rotating the page");
    } else {
        turned = checked(pixRotateAMColor(canvas.get(), static_cast<l_float32>(rad), fillVal), "rotating the page");
    }
    // Both were centred on the canvas, so the box is too, and its offsets cannot be negative. In
    // the 80 degree example the canvas is 2143 x 2000 and the box starts at left 0, top (2000 -
    // 1332) / 2 = 334.
    return {std::move(turned), {static_cast<int>((canvasW - boxW) / 2), static_cast<int>((canvasH - boxH) / 2),
                                static_cast<int>(boxW), static_cast<int>(boxH)}};
}

}  // namespace

Image Image::rotated(double degrees, Rgb fill, const ImagingLimits& limits) const {
    requireImage(*this, "rotating");
    double deg = 0;
    if (!isFreeRotation(degrees, deg)) {
        // The wide tolerance of 1 is enough here: isFreeRotation() has already limited the angle
        // to about 0, 90, -90 or 180 degrees. Positive angles are clockwise, as in Leptonica's
        // rotators.
        if (std::abs(deg) < 1) return copy();
        if (std::abs(deg - 90) < 1) return rotated(QuarterTurn::Cw90, limits);
        if (std::abs(deg + 90) < 1) return rotated(QuarterTurn::Cw270, limits);
        return rotated(QuarterTurn::Cw180, limits);
    }
    Turned t = turn(m_pix, deg, fill, limits);
    // When the box is as large as the canvas, the canvas itself is the result and a copy is saved.
    // At 30 degrees a 1000 x 2000 page has a box of 1866 x 2232, which fills its canvas; at 80
    // degrees it must be cut out.
    PixPtr result = t.box.width == pixGetWidth(t.canvas.get()) && t.box.height == pixGetHeight(t.canvas.get())
                        ? std::move(t.canvas)
                        : cropRegion(t.canvas.get(), t.box, {0, 0, t.box.width, t.box.height}, fill, limits);
    pixSetResolution(result.get(), static_cast<l_int32>(std::lround(m_dpi.x)), static_cast<l_int32>(std::lround(m_dpi.y)));
    return wrap(std::move(result), m_dpi);
}

Image Image::rotatedCropped(double degrees, Rect rect, Rgb fill, const ImagingLimits& limits) const {
    requireImage(*this, "rotating");
    double deg = 0;
    // An empty rectangle also goes this way, so that cropped() throws its usual error. Otherwise
    // the rectangle is measured from the corner of the rotated page's bounding box on both paths.
    if (rect.width <= 0 || rect.height <= 0 || !isFreeRotation(degrees, deg))
        return rotated(degrees, fill, limits).cropped(rect, fill, limits);
    // The cut comes straight off the canvas: the bounding box in between
    // would be one more copy of the page.
    Turned t = turn(m_pix, deg, fill, limits);
    // Must come before the cut, since cropRegion() copies the resolution from the canvas, which
    // was created without the page's own.
    pixSetResolution(t.canvas.get(), static_cast<l_int32>(std::lround(m_dpi.x)), static_cast<l_int32>(std::lround(m_dpi.y)));
    return wrap(cropRegion(t.canvas.get(), t.box, rect, fill, limits), m_dpi);
}

Image Image::cropped(Rect rect, Rgb fill, const ImagingLimits& limits) const {
    requireImage(*this, "cropping");
    // The region is the whole image, so a rectangle reaching past an edge pads the page with the
    // fill.
    return wrap(cropRegion(m_pix, {0, 0, width(), height()}, rect, fill, limits), m_dpi);
}

// ------------------------------------------------------------------ scaling

namespace {

// Scales to exactly outW x outH (see Image::scaled for the rules).
PixPtr scaleTo(Pix* pix, std::uint64_t outW, std::uint64_t outH, const ImagingLimits& limits) {
    const double w = pixGetWidth(pix), h = pixGetHeight(pix);
    // The smaller of the two ratios decides whether this is a reduction and how strong; the output
    // size itself comes from outW and outH.
    const double factor = std::min(outW / w, outH / h);
    const bool binary = pixGetDepth(pix) == 1 && !pixGetColormap(pix);
    if (binary && factor < 1) {
        // Reduce to gray by the whole factor nearest to the target (fast, and
        // thin strokes stay visible), then scale the small gray image to the
        // exact size without sharpening.
        // (TiffDocument::decodeFitted makes the same reduction band by band.)
        PixPtr gray;
        if (const int best = detail::grayReduction(w, h, factor); best > 1) {
            gray = detail::scaleToGray(pix, best);
        } else {
            // Reached when the reduction is too slight for a whole factor. The full page is then
            // expanded to 8 bits, eight times its 1-bit size: about 8.7 million bytes for 2480 x
            // 3508 pixels.
            checkPixAlloc(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 8, limits, 2, "scaling the page");
            // The two values are what bits 0 and 1 become: white 255 and black 0.
            gray = checked(pixConvert1To8(nullptr, pix, 255, 0), "scaling the page");
        }
        return detail::scaleGrayTo(gray.get(), outW, outH);
    }
    if (binary) {
        // An enlarged 1-bit page stays 1-bit, whereas a reduced one comes back as gray.
        checkPixAlloc(outW, outH, 1, limits, 1, "scaling the page");
        return checked(pixScaleBinary(pix, static_cast<l_float32>(outW / w), static_cast<l_float32>(outH / h)),
                       "scaling the page");
    }
    // Passing false turns 1-bit pixels with a colour map into gray or colour too, so they can be
    // averaged. Despite its name, scaleGrayTo() also receives the 32-bit images.
    PixPtr work = workingPix(pix, false);
    checkPixAlloc(outW, outH, pixGetDepth(work.get()), limits, 2, "scaling the page");
    return detail::scaleGrayTo(work.get(), outW, outH);
}

}  // namespace

Image Image::scaled(double factor, const ImagingLimits& limits) const {
    requireImage(*this, "scaling");
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0) || !std::isfinite(factor))
        throw ImagingError(ErrorCode::InvalidArgument, "scaling: the factor must be positive");
    const detail::Size size = detail::scaledSize(width(), height(), factor);
    // A factor too close to 1 to change the pixel size returns a plain copy, with the resolution
    // unchanged as well.
    if (size.width == static_cast<std::uint64_t>(width()) && size.height == static_cast<std::uint64_t>(height()))
        return copy();
    checkPixAlloc(size.width, size.height, 32, limits, 1, "scaling the page");
    // Scaling the resolution along with the pixels keeps the page's physical size: 2480 pixels at
    // 300 dpi and 1240 at 150 dpi are the same width.
    return wrap(scaleTo(m_pix, size.width, size.height, limits), {m_dpi.x * factor, m_dpi.y * factor});
}

Image Image::fitted(int maxWidth, int maxHeight, const ImagingLimits& limits) const {
    requireImage(*this, "scaling");
    if (maxWidth <= 0 || maxHeight <= 0)
        throw ImagingError(ErrorCode::InvalidArgument, "scaling: the box must not be empty");
    const double factor = detail::fitFactor(width(), height(), maxWidth, maxHeight);
    // Fitting does not enlarge: an image that is already within the box is returned as a copy at
    // its own size.
    if (factor >= 1) return copy();
    const detail::Size size = detail::fittedSize(width(), height(), maxWidth, maxHeight);
    return wrap(scaleTo(m_pix, size.width, size.height, limits), {m_dpi.x * factor, m_dpi.y * factor});
}

// ------------------------------------------------------------------ conversion

Image Image::convertedTo(PageType target, const ImagingLimits& limits) const {
    requireImage(*this, "converting");
    if (target == type()) return copy();
    // Checked at 32 bits whatever the target, because the palette conversions pass through a
    // full-colour image.
    checkPixAlloc(width(), height(), 32, limits, 2, "converting the page");
    PixPtr out;
    switch (target) {
    case PageType::BlackWhite:
        // Gray values below 128 become black, the same dividing line that fillValue() uses for
        // 1-bit images.
        out = checked(pixConvertTo1(m_pix, 128), "converting to black and white");
        break;
    case PageType::Gray4: {
        PixPtr gray = checked(pixConvertTo8(m_pix, 0), "converting to gray");
        // The final 0 asks for plain gray levels without a colour map; with a map, type() would
        // report Palette4.
        out = checked(pixThresholdTo4bpp(gray.get(), 16, 0), "converting to 4-bit gray");
        break;
    }
    case PageType::Gray8:
        out = checked(pixConvertTo8(m_pix, 0), "converting to gray");
        break;
    case PageType::Palette4:
    case PageType::Palette8: {
        PixPtr rgb = checked(pixConvertTo32(m_pix), "converting to colour");
        int colours = target == PageType::Palette4 ? 16 : 256;
        PixPtr mapped = checked(pixOctreeQuantNumColors(rgb.get(), colours, 0), "making a colour map");
        // The quantizer may return fewer than 8 bits, which type() would call Palette4. Widening
        // with the flag 1 keeps a colour map, so the result really is Palette8.
        out = target == PageType::Palette8 && pixGetDepth(mapped.get()) < 8
                  ? checked(pixConvertTo8(mapped.get(), 1), "making a colour map")
                  : std::move(mapped);
        break;
    }
    case PageType::Rgb24:
        out = checked(pixConvertTo32(m_pix), "converting to colour");
        break;
    }
    // The conversions may go through intermediate images, so the resolution is copied explicitly
    // from the original.
    pixCopyResolution(out.get(), m_pix);
    return wrap(std::move(out), m_dpi);
}

PixelBuffer Image::toBuffer() const {
    PixelBuffer buffer;
    if (!m_pix) return buffer;
    PixPtr plain;
    Pix* pix = m_pix;
    // From here `pix` only borrows: it points either to this image's own pixels or to the
    // converted copy that `plain` keeps alive until the end.
    if (pixGetColormap(pix)) {
        plain = checked(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC), "removing the colour map");
        pix = plain.get();
    }
    int d = pixGetDepth(pix);
    if (d != 1 && d != 8 && d != 32) {
        // The conversion finishes before the assignment destroys the old `plain`, which `pix` may
        // still point to at that moment.
        plain = checked(pixConvertTo8(pix, 0), "converting to gray");
        pix = plain.get();
        d = 8;
    }
    const int w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    buffer.width = w;
    buffer.height = h;
    buffer.format = d == 32 ? PixelBuffer::Format::Rgb888 : PixelBuffer::Format::Gray8;
    // Rows are packed without padding, so a colour row of 1000 pixels takes exactly 3000 bytes.
    // Display code must use this stride and not assume aligned rows.
    buffer.stride = d == 32 ? 3 * w : w;
    buffer.bytes.resize(static_cast<std::size_t>(buffer.stride) * h);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        std::uint8_t* out = buffer.bytes.data() + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        if (d == 1) {
            // A set bit is black and becomes 0. The macros are needed because Leptonica orders
            // pixels within 32-bit words, which differs from byte order on little-endian machines.
            for (int x = 0; x < w; ++x) out[x] = GET_DATA_BIT(line, x) ? 0 : 255;
        } else if (d == 8) {
            for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        } else {
            for (int x = 0; x < w; ++x) {
                // The word 0x12345600 yields the bytes 0x12, 0x34, 0x56; the lowest byte is
                // dropped.
                l_uint32 v = line[x];
                out[3 * x] = static_cast<std::uint8_t>(v >> 24);
                out[3 * x + 1] = static_cast<std::uint8_t>(v >> 16);
                out[3 * x + 2] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return buffer;
}

// ------------------------------------------------------------------ reading

Image Image::readFile(const std::filesystem::path& path, const ImagingLimits& limits) {
    auto source = std::make_shared<detail::FileSource>(path);
    // The file's size is checked against the limits before the buffer for it is allocated.
    detail::checkAlloc(source->size(), limits, "reading \"" + path.string() + "\"");
    std::vector<std::uint8_t> bytes(source->size());
    // A short read counts as a failure just like an error, so no half-filled buffer is decoded.
    if (source->readAt(0, bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
        throwErrno(errno, "cannot read \"" + path.string() + "\"", ErrorCode::Corrupt);
    l_int32 format = IFF_UNKNOWN;
    // The format is recognised from the first 12 bytes. A shorter file is not examined, stays
    // unknown and is refused below.
    if (bytes.size() >= 12) findFileFormatBuffer(bytes.data(), &format);
    if (format == IFF_UNKNOWN)
        throw ImagingError(ErrorCode::NotTiff, "\"" + path.string() + "\" is not an image file");
    if (format >= IFF_TIFF && format <= IFF_TIFF_JPEG) {
        auto document = TiffDocument::openBytes(std::move(bytes), limits, path.string());
        // Gives the first page; further pages of the document are ignored. The buffer was moved
        // into the document, so `bytes` must not be used after that.
        return document->decode(0);
    }
    if (format == IFF_BMP) {
        // Our own reader keeps the page type of bitmaps written by saveBmp.
        try {
            // An empty result means that this reader passes, and the bitmap goes on to the general
            // reader below. An error it throws is rethrown with the same code and the path added
            // to the message.
            if (Image image = decodeBmp(bytes.data(), bytes.size(), limits); !image.empty()) return image;
        } catch (const ImagingError& e) {
            throw ImagingError(e.code(), "\"" + path.string() + "\": " + e.what());
        }
    }
    l_int32 fmt = 0, w = 0, h = 0, bps = 0, spp = 0, iscmap = 0;
    // The header is read first because a small compressed file can declare enormous dimensions;
    // the limit check has to come before the pixels are decoded.
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &fmt, &w, &h, &bps, &spp, &iscmap) != 0 || w <= 0 || h <= 0)
        throw ImagingError(ErrorCode::Corrupt, "\"" + path.string() + "\" is damaged");
    checkPixAlloc(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 32, limits, 2,
                  "reading \"" + path.string() + "\"");
    Pix* pix = pixReadMem(bytes.data(), bytes.size());
    // A good header does not guarantee good pixel data, so the decoding can still fail here.
    if (!pix) throw ImagingError(ErrorCode::Corrupt, "\"" + path.string() + "\" is damaged");
    // The Image takes over the pix. The resolution is what the reader found in the file, and it is
    // 0 when the file states none.
    return Image(pix, Resolution{static_cast<double>(pixGetXRes(pix)), static_cast<double>(pixGetYRes(pix))});
}

}  // namespace kt::imaging
