// A 32-bit pixel buffer that painting, pictures and cursors share.
#pragma once

#include <cstdint>
#include <vector>

#include "color.h"

namespace kt::forms {

/// Pixels as 0xAARRGGBB words, row by row from the top, with no padding. This is the
/// layout of QImage::Format_ARGB32, so the Qt backend paints into it without a copy.
class Image {
public:
    Image() = default;
    /// A width × height image filled with `argb`; negative sizes give an empty image.
    Image(int width, int height, std::uint32_t argb = 0xFFFFFFFF);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isNull() const { return m_width <= 0 || m_height <= 0; }

    /// The pixel at (x, y); 0 outside the image.
    std::uint32_t pixel(int x, int y) const;
    /// Sets the pixel at (x, y); does nothing outside the image.
    void setPixel(int x, int y, std::uint32_t argb);
    void fill(std::uint32_t argb);

    std::uint32_t* data() { return m_pixels.data(); }
    const std::uint32_t* data() const { return m_pixels.data(); }
    int bytesPerLine() const { return m_width * 4; }

    friend bool operator==(const Image&, const Image&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace kt::forms
