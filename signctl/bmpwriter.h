// BMP files at a screen's depth, as the control writes them for seals in the sign
// stream and for saveAsFileBmp.
#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace kt::signctl {

/// Whether bmpFileBytes can write this many bits per pixel (1, 4, 8, 24, 32).
bool bmpDepthSupported(int bitsPerPixel);

/// A complete BMP file of `image`: the 14-byte file header ("BM", file size, two zero
/// words, pixel offset = 14 + 40 + 4 x colour-table entries), a 40-byte information
/// header without compression, a colour table of 2^bits entries for 8 bits or fewer
/// (none above), then the pixel rows bottom-up, each padded to four bytes.
/// At 1, 4 and 8 bits each pixel takes the nearest colour of the screen's standard
/// palette of that depth (black and white; the 16 VGA colours; the 20 static system
/// colours around a 6 x 6 x 6 colour cube and a grey ramp). Returns an empty vector
/// for an empty image or an unsupported depth.
std::vector<std::uint8_t> bmpFileBytes(const QImage& image, int bitsPerPixel);

}  // namespace kt::signctl
