// Uncompressed Windows bitmap files of a page, in the page's own type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/image.h"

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

}  // namespace kt::imaging
