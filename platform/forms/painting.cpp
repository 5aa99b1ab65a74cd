// Painting without a toolkit.
//   - toArgb: OLE colours and the classic system palette
//   - Image: the pixel buffer
//   - Painter::drawPolyline
//   - SoftwarePainter: rectangles, round-pen lines, stretched images, recorded texts
#include <algorithm>
#include <array>
#include <cmath>

#include "image.h"
#include "painter.h"
#include "softwarepainter.h"

namespace kt::forms {

namespace {

// The classic Windows palette, so that system colours look the same in every backend
// and in headless pictures.
constexpr std::array<Color, 25> kSystemPalette = {
    rgb(212, 208, 200), rgb(58, 110, 165),  rgb(10, 36, 106),   rgb(128, 128, 128), rgb(212, 208, 200),
    rgb(255, 255, 255), rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(255, 255, 255),
    rgb(212, 208, 200), rgb(212, 208, 200), rgb(128, 128, 128), rgb(10, 36, 106),   rgb(255, 255, 255),
    rgb(212, 208, 200), rgb(128, 128, 128), rgb(128, 128, 128), rgb(0, 0, 0),       rgb(212, 208, 200),
    rgb(255, 255, 255), rgb(64, 64, 64),    rgb(212, 208, 200), rgb(0, 0, 0),       rgb(255, 255, 225),
};

// Lays `src` over `dst` by the alpha of `src`; a mixed result is always opaque, whatever alpha
// `dst` had. Half-transparent red 0x80FF0000 over white has a = 128, so green and blue become (0 *
// 128 + 255 * 127) / 255 = 127, giving 0xFFFF7F7F.
std::uint32_t blend(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t a = src >> 24;
    if (a == 255)
        return src;
    if (a == 0)
        return dst;
    auto mix = [a](std::uint32_t d, std::uint32_t s) { return (s * a + d * (255 - a)) / 255; };
    const std::uint32_t r = mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF);
    const std::uint32_t g = mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF);
    const std::uint32_t b = mix(dst & 0xFF, src & 0xFF);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

// A set high bit marks a system colour, whose low byte is an index into the palette; an index past
// its end gives black. Red sits in the lowest byte of a Color but in the third byte of the result,
// so 0x000000FF turns into 0xFFFF0000.
std::uint32_t toArgb(Color color) {
    if (color & 0x80000000u) {
        const std::uint32_t index = color & 0xFFu;
        color = index < kSystemPalette.size() ? kSystemPalette[index] : 0;
    }
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// --- Image -------------------------------------------------------------------------

Image::Image(int width, int height, std::uint32_t argb)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), argb) {
    // If one side is zero, both become zero: a 0 by 5 image is stored as 0 by 0. This keeps
    // m_pixels exactly width times height long, which the index sums in pixel and setPixel rely
    // on.
    if (m_width == 0 || m_height == 0) {
        m_width = m_height = 0;
        m_pixels.clear();
    }
}

// Reading outside the image gives 0, a fully transparent pixel that blend ignores.
std::uint32_t Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

// Writes outside the image are dropped. Lines depend on this for clipping, since stamp does not
// check its coordinates.
void Image::setPixel(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = argb;
}

void Image::fill(std::uint32_t argb) { std::fill(m_pixels.begin(), m_pixels.end(), argb); }

// --- Painter -----------------------------------------------------------------------

void Painter::drawPolyline(const std::vector<Point>& points, Color color, int penWidth) {
    for (std::size_t i = 1; i < points.size(); ++i)
        drawLine(points[i - 1], points[i], color, penWidth);
}

// --- SoftwarePainter ---------------------------------------------------------------

SoftwarePainter::SoftwarePainter(Image& target) : m_image(target) {}

int SoftwarePainter::width() const { return m_image.width(); }
int SoftwarePainter::height() const { return m_image.height(); }

// The rectangle is cut to the image before the loops, so a huge one costs no more than the image's
// own pixels. The right and bottom edges are exclusive. Pixels are overwritten, not blended.
void SoftwarePainter::fillRect(const Rect& r, Color color) {
    const std::uint32_t argb = toArgb(color);
    const int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    const int x1 = std::min(r.right(), m_image.width()), y1 = std::min(r.bottom(), m_image.height());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            m_image.setPixel(x, y, argb);
}

// Four filled strips along the inside; the corners are painted twice, which is harmless because
// fillRect overwrites. A 10 by 8 rectangle at (0, 0) with pen 2 fills rows 0-1 and 6-7 and columns
// 0-1 and 8-9.
void SoftwarePainter::drawRect(const Rect& r, Color color, int penWidth) {
    const int w = std::max(penWidth, 1);
    fillRect({r.left, r.top, r.width, std::min(w, r.height)}, color);
    fillRect({r.left, r.bottom() - w, r.width, std::min(w, r.height)}, color);
    fillRect({r.left, r.top, std::min(w, r.width), r.height}, color);
    fillRect({r.right() - w, r.top, std::min(w, r.width), r.height}, color);
}

void SoftwarePainter::stamp(int cx, int cy, int penWidth, std::uint32_t argb) {
    if (penWidth <= 1) {
        m_image.setPixel(cx, cy, argb);
        return;
    }
    // A round pen: every pixel whose centre lies within half the pen width of the
    // point, which gives lines of the pen's width in every direction.
    const double radius = penWidth / 2.0;
    const int reach = penWidth / 2 + 1;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            // An even width has no centre pixel, so the circle's centre is moved by half a pixel.
            // Width 2 has radius 1 and accepts offsets -1 and 0 (distances -0.5 and 0.5), a 2 by 2
            // block; without the shift it would cover three pixels across.
            const double ox = dx + (penWidth % 2 == 0 ? 0.5 : 0.0);
            const double oy = dy + (penWidth % 2 == 0 ? 0.5 : 0.0);
            if (ox * ox + oy * oy <= radius * radius)
                m_image.setPixel(cx + dx, cy + dy, argb);
        }
}

// Bresenham's line algorithm in integers, for all directions: `dy` is kept negative and `err`
// tells which axis is behind. From (0, 0) to (4, 2) it stamps (0, 0), (1, 1), (2, 1), (3, 2) and
// (4, 2).
void SoftwarePainter::drawLine(Point from, Point to, Color color, int penWidth) {
    const std::uint32_t argb = toArgb(color);
    int x = from.x, y = from.y;
    const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        stamp(x, y, penWidth, argb);
        // Tested after the stamp, so the end point is painted too and a line of zero length leaves
        // one dot.
        if (x == to.x && y == to.y)
            break;
        // Both tests below must see the same error value, so it is saved before either changes
        // `err`; when both hold, the step is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void SoftwarePainter::drawImage(const Rect& target, const Image& image) {
    if (target.isEmpty() || image.isNull())
        return;
    const int x0 = std::max(target.left, 0), y0 = std::max(target.top, 0);
    const int x1 = std::min(target.right(), m_image.width()), y1 = std::min(target.bottom(), m_image.height());
    for (int y = y0; y < y1; ++y) {
        // Takes the nearest source row, without smoothing: 2 rows stretched to 4 are read as 0, 0,
        // 1, 1. The offset counts from the unclipped top, so an image partly off the surface keeps
        // its scale. The product is formed in long long so that it cannot overflow an int.
        const int sy = static_cast<int>(static_cast<long long>(y - target.top) * image.height() / target.height);
        for (int x = x0; x < x1; ++x) {
            const int sx = static_cast<int>(static_cast<long long>(x - target.left) * image.width() / target.width);
            m_image.setPixel(x, y, blend(m_image.pixel(x, y), image.pixel(sx, sy)));
        }
    }
}

// Draws no pixels: the text is recorded with its rectangle and colour, in drawing order, while
// font and flags are ignored.
void SoftwarePainter::drawText(const Rect& rect, std::string_view text, const Font&, Color color, int) {
    m_texts.push_back({rect, std::string(text), color});
}

}  // namespace kt::forms
