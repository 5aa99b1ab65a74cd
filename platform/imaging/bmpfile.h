// Uncompressed Windows bitmap files of a page, in the page's own type, and
// reading them back.
#pragma once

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

/// Decodes an uncompressed bitmap (1, 4, 8, 24 or 32 bits per pixel, with a
/// BITMAPINFOHEADER or a later header), the inverse of encodeBmp: a two-entry
/// black-and-white palette gives a 1-bit image, a 256-step gray palette an
/// 8-bit gray image, other palettes colour-mapped images, 24 and 32 bits RGB.
/// Returns an empty Image for bitmaps in other forms (run-length encoded, bit
/// fields), which callers hand to another reader. Throws ImagingError:
/// Corrupt for a damaged or truncated bitmap, TooLarge beyond the cap.
Image decodeBmp(const std::uint8_t* data, std::size_t size, const ImagingLimits& limits = {});

}  // namespace kt::imaging
