// Uncompressed Windows bitmap files: of a page in the page's own type, of a
// screen image at a screen's depth, and reading them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/image.h"
#include "imaging/imaginglimits.h"

namespace kt::imaging {

/// Writes `image` as an uncompressed BMP (BITMAPINFOHEADER, bottom-up rows):
/// 1-bit black-and-white images as a 1-bit bitmap with a two-entry palette
/// (0 black, 1 white), gray images as 8-bit with a 256-step gray palette,
/// colour-mapped images as 8-bit with their palette, colour images as 24-bit.
/// The resolution goes into the header in pixels per metre. The file is
/// written atomically (temporary file in the same folder, flushed, renamed).
/// Throws ImagingError: InvalidArgument for an empty image, the errors of
/// writing (FileNotFound for a missing folder, AccessDenied, DiskFull, WriteFailed).
void saveBmp(const Image& image, const std::filesystem::path& path);

/// The same file as bytes.
std::vector<std::uint8_t> encodeBmp(const Image& image);

/// Whether encodeScreenBmp writes this many bits per pixel (1, 4, 8, 24, 32).
bool screenBmpDepthSupported(int bitsPerPixel);

/// A BMP file of a screen image at a screen's depth, as the signature surface
/// saves itself and its seals. [I] `pixels`: 32-bit words 0x??RRGGBB (the top
/// byte is ignored: the rows of QImage::Format_RGB32 and of forms::Image),
/// top row first, `wordsPerRow` words from one row to the next. 24 and 32 bits
/// keep the colours (32 with a zero fourth byte); at 1, 4 and 8 bits every
/// pixel takes the nearest colour of the screen's standard palette of that
/// depth (black and white; the 16 VGA colours; the 20 static system colours
/// around a 6 x 6 x 6 colour cube and a gray ramp), written as a colour table
/// of 2^bits entries. The header states no resolution. The layout is
/// encodeBmp's. Returns an empty vector for an empty image, an unsupported
/// depth, or an image too large for a bitmap header.
std::vector<std::uint8_t> encodeScreenBmp(const std::uint32_t* pixels, int width, int height,
                                          std::size_t wordsPerRow, int bitsPerPixel);

/// Decodes an uncompressed bitmap (1, 4, 8, 24 or 32 bits per pixel, with a
/// BITMAPINFOHEADER or a later header), the inverse of encodeBmp: a two-entry
/// black-and-white palette gives a 1-bit image, a 256-step gray palette an
/// 8-bit gray image, other palettes colour-mapped images, 24 and 32 bits RGB.
/// Returns an empty Image for bitmaps in other forms (run-length encoded, bit
/// fields), which callers hand to another reader. Throws ImagingError:
/// Corrupt for a damaged or truncated bitmap, TooLarge beyond the cap.
Image decodeBmp(const std::uint8_t* data, std::size_t size, const ImagingLimits& limits = {});

}  // namespace kt::imaging
