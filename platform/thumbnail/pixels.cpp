/*
 * Converts an engine image by walking its pixel buffer row by row and packing each pixel into one
 * opaque 32-bit value.
 */
#include "pixels.h"

namespace kt::thumbnail {

forms::Image toFormsImage(const imaging::Image& image) {
    if (image.empty()) return {};
    const imaging::PixelBuffer buffer = image.toBuffer();
    forms::Image out(buffer.width, buffer.height);
    std::uint32_t* dst = out.data();
    for (int y = 0; y < buffer.height; ++y) {
        // Each row is found through the stride, as rows may be padded; the destination has no
        // gaps.
        const std::uint8_t* row = buffer.bytes.data() + static_cast<std::size_t>(y) * buffer.stride;
        if (buffer.format == imaging::PixelBuffer::Format::Gray8) {
            for (int x = 0; x < buffer.width; ++x) {
                // One gray value fills all three channels: 0x80 becomes 0xFF808080.
                const std::uint32_t g = row[x];
                *dst++ = 0xFF000000u | (g << 16) | (g << 8) | g;
            }
        } else {
            for (int x = 0; x < buffer.width; ++x, row += 3)
                *dst++ = 0xFF000000u | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
        }
    }
    return out;
}

}  // namespace kt::thumbnail
