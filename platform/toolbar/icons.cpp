// The toolbar's icons.
//
// Contents:
//   Canvas        - drawing on the 16-unit grid, four times supersampled
//   the icon set  - one drawing function per icon name
//   image         - reduction to the target size, cache
#include "icons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/forms/softwarepainter.h"

namespace kt::toolbar::icons {

namespace {

// Paints the toolbar's icons in code and hands them out as cached images. image() checks the name
// against kNames, then lets drawIcon choose the strokes and fills for it, which a Canvas puts into
// a bitmap kSuper times the wanted size. Averaging each block of that bitmap down to one pixel
// gives the smooth edges. Shapes are laid out on a 16-unit grid whatever the size, and their inks
// become colours only in colorOf. A new icon needs both a branch in drawIcon and an entry in
// kNames, without which image() returns the empty image.
constexpr int kSuper = 4;
constexpr double kPi = 3.14159265358979323846;

enum Ink : int { kInk, kAccent, kPaper, kGreen, kRed, kAmber, kLight, kGray };

// Disabled icons fold the eight inks into three greys: paper stays lightest, light and amber share
// a middle tone, and the rest turn dark. Shapes told apart only by, say, green against accent
// therefore merge when disabled, while paper details on them stay readable.
forms::Color colorOf(Ink ink, bool enabled) {
    if (!enabled) {
        switch (ink) {
        case kPaper: return forms::rgb(0xF6, 0xF6, 0xF6);
        case kLight: case kAmber: return forms::rgb(0xE2, 0xE2, 0xE2);
        default: return forms::rgb(0xA6, 0xA6, 0xA6);
        }
    }
    switch (ink) {
    case kInk: return forms::rgb(0x37, 0x41, 0x4D);
    case kAccent: return forms::rgb(0x1F, 0x6F, 0xC8);
    case kPaper: return forms::rgb(0xFF, 0xFF, 0xFF);
    case kGreen: return forms::rgb(0x2E, 0x9A, 0x48);
    case kRed: return forms::rgb(0xD0, 0x36, 0x2C);
    case kAmber: return forms::rgb(0xF2, 0xC1, 0x4E);
    case kLight: return forms::rgb(0xD6, 0xE6, 0xF7);
    case kGray: return forms::rgb(0x8A, 0x93, 0x9E);
    }
    // Reached only by a value outside the enumeration, since each Ink has its case above.
    return 0;
}

// --- Canvas ------------------------------------------------------------------------

/// Drawing in grid units: a line's coordinates are pixel centres (a line from (2, 3)
/// to (9, 3) covers pixel row 3 from column 2 to 9), fills cover whole cells.
class Canvas {
public:
    // m_unit is the number of enlarged pixels per grid unit: 4 at size 16, 6 at size 24, and a
    // fraction such as 4.5 at size 18, which is why the helpers below round.
    Canvas(forms::Image& image, int size, bool enabled)
        : m_painter(image), m_unit(static_cast<double>(size) * kSuper / 16.0), m_enabled(enabled) {}

    void line(double x1, double y1, double x2, double y2, Ink ink, double width = 1) {
        m_painter.drawLine(centre(x1, y1), centre(x2, y2), colorOf(ink, m_enabled), pen(width));
    }
    // Draws an open line; for a closed outline the caller repeats the first point at the end.
    void poly(std::initializer_list<std::pair<double, double>> pts, Ink ink, double width = 1) {
        std::vector<forms::Point> p;
        for (auto [x, y] : pts)
            p.push_back(centre(x, y));
        m_painter.drawPolyline(p, colorOf(ink, m_enabled), pen(width));
    }
    // The width is the difference of two rounded edges, so neighbouring fills meet exactly. At
    // size 18 the cell at 1 runs from 5 to 9 and the next one starts at 9; rounding the width 4.5
    // by itself would give 5 and overlap it.
    void fill(double x, double y, double w, double h, Ink ink) {
        m_painter.fillRect({cell(x), cell(y), cell(x + w) - cell(x), cell(y + h) - cell(y)}, colorOf(ink, m_enabled));
    }
    /// A filled rectangle with a one-unit outline.
    void box(double x, double y, double w, double h, Ink fillInk, Ink outline = kInk) {
        fill(x, y, w, h, fillInk);
        m_painter.drawRect({cell(x), cell(y), cell(x + w) - cell(x), cell(y + h) - cell(y)}, colorOf(outline, m_enabled),
                           pen(1));
    }
    /// A filled polygon (corners on the cell grid, as for fill).
    void polygon(std::initializer_list<std::pair<double, double>> pts, Ink ink) {
        std::vector<std::pair<double, double>> p;
        for (auto [x, y] : pts)
            p.push_back({x * m_unit, y * m_unit});
        const forms::Color c = colorOf(ink, m_enabled);
        const int h = m_painter.height();
        // Scanline fill: each pixel row is cut at its middle, the crossings are sorted, and the
        // spans between successive pairs are filled. For the "next" triangle at size 16, row 21 is
        // cut at 21.5, crosses at 22 and 33.4, and fills 11 pixels from 22.
        for (int y = 0; y < h; ++y) {
            const double sy = y + 0.5;
            std::vector<double> xs;
            for (std::size_t i = 0; i < p.size(); ++i) {
                auto [ax, ay] = p[i];
                auto [bx, by] = p[(i + 1) % p.size()];
                // One end counts when it lies on the cut and the other does not, so a corner
                // shared by two edges is not counted twice as the outline passes through it.
                // Horizontal edges never match, which also keeps the division below from having a
                // zero divisor.
                if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                    xs.push_back(ax + (sy - ay) * (bx - ax) / (by - ay));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                const int x0 = static_cast<int>(std::lround(xs[i])), x1 = static_cast<int>(std::lround(xs[i + 1]));
                if (x1 > x0)
                    m_painter.fillRect({x0, y, x1 - x0, 1}, c);
            }
        }
    }
    /// An arc around the pixel centre (cx, cy) from angle a0 to a1 in degrees
    /// (0 to the right, counter-clockwise on screen).
    void arc(double cx, double cy, double r, double a0, double a1, Ink ink, double width = 1) {
        std::vector<forms::Point> p;
        const int steps = 48;
        // Both ends are included, so 48 segments take 49 points. With a1 below a0 the steps are
        // negative and the arc runs clockwise; angles past 360 simply carry on round.
        for (int i = 0; i <= steps; ++i) {
            const double a = (a0 + (a1 - a0) * i / steps) * kPi / 180.0;
            p.push_back(centre(cx + r * std::cos(a), cy - r * std::sin(a)));
        }
        m_painter.drawPolyline(p, colorOf(ink, m_enabled), pen(width));
    }
    void disc(double cx, double cy, double r, Ink ink) {
        const double ux = (cx + 0.5) * m_unit, uy = (cy + 0.5) * m_unit, ur = r * m_unit;
        for (int y = static_cast<int>(uy - ur); y <= static_cast<int>(uy + ur); ++y) {
            const double dy = y + 0.5 - uy;
            // Truncated loop bounds can include rows whose middle lies outside the circle. The
            // "delete" disc at size 16 has centre 48 and radius 15.2, so row 32 is tried, lies
            // 15.5 away and is skipped; without this the root below would get a negative number.
            if (dy * dy > ur * ur)
                continue;
            const double dx = std::sqrt(ur * ur - dy * dy);
            m_painter.fillRect({static_cast<int>(std::lround(ux - dx)), y, static_cast<int>(std::lround(2 * dx)), 1},
                               colorOf(ink, m_enabled));
        }
    }
    /// A filled arrow head with its tip at pixel centre (x, y) pointing along angle a
    /// (degrees, as for arc).
    void head(double x, double y, double a, double len, Ink ink) {
        // The tip moves by half a unit because polygon counts from cell corners, not pixel
        // centres. The base lies len behind the tip and reaches 0.7 len to either side. For
        // "rescan", angle 180 and length 2.2 put the tip at (12.5, 1.1) and the base at x 14.7, so
        // the head points left.
        const double r = a * kPi / 180.0;
        const double tx = x + 0.5, ty = y + 0.5;
        const double bx = tx - len * std::cos(r), by = ty + len * std::sin(r);
        const double nx = -std::sin(r) * len * 0.7, ny = -std::cos(r) * len * 0.7;
        polygon({{tx, ty}, {bx + nx, by + ny}, {bx - nx, by - ny}}, ink);
    }

private:
    forms::Point centre(double x, double y) const {
        return {static_cast<int>(std::lround((x + 0.5) * m_unit)), static_cast<int>(std::lround((y + 0.5) * m_unit))};
    }
    int cell(double v) const { return static_cast<int>(std::lround(v * m_unit)); }
    // Never below one pixel, so thin strokes survive at tiny sizes. At size 16 a width of 1 is 4
    // enlarged pixels, one pixel in the finished icon.
    int pen(double width) const { return std::max(1, static_cast<int>(std::lround(width * m_unit))); }

    forms::SoftwarePainter m_painter;
    double m_unit;
    bool m_enabled;
};

// --- the icon set ----------------------------------------------------------------

void page(Canvas& c, double x, double y, double w, double h) {
    c.box(x, y, w, h, kPaper);
}
// Line ends are pixel centres, so w columns starting at x end at x + w - 1.
void textLines(Canvas& c, double x, double y, double w, int n, double step = 2) {
    for (int i = 0; i < n; ++i)
        c.line(x, y + i * step, x + w - 1, y + i * step, kGray);
}
void scanner(Canvas& c, double top) {
    c.box(1, top, 14, 15 - top, kLight);
    c.fill(11, top + 2, 2, 1, kGreen);
}
/// A sheet on the glass with the scanning light across it.
void scanning(Canvas& c, double x, double w) {
    page(c, x, 1, w, 9);
    textLines(c, x + 2, 3, w - 4, 2, 2);
    // Lines gain half a unit from centre(), so the light runs from x - 1 to x + w + 1, one unit
    // past the sheet on both sides.
    c.line(x - 1.5, 8, x + w + 0.5, 8, kGreen, 1.4);
    scanner(c, 11);
}
// The badge spans 9.1 to 15.9 across and starts at 0.1 from the top, just inside the grid.
// "appendscan" keeps its sheet between 2 and 9 so that the two do not touch.
void plusBadge(Canvas& c, Ink ink) {
    c.disc(12, 3, 3.4, ink);
    c.line(10.5, 3, 13.5, 3, kPaper);
    c.line(12, 1.5, 12, 4.5, kPaper);
}
// Painting order matters: each later fill cuts its shape out of the one beneath, body, shutter,
// slot and then label.
void floppy(Canvas& c) {
    c.polygon({{1, 1}, {13, 1}, {15, 3}, {15, 15}, {1, 15}}, kAccent);
    c.fill(4, 1, 8, 5, kPaper);
    c.fill(9, 2, 2, 3, kAccent);
    c.fill(3, 9, 10, 6, kPaper);
    c.line(4, 11, 11, 11, kGray);
    c.line(4, 13, 11, 13, kGray);
}
// Painted back to front: the body covers the foot of the upper sheet, and the lower sheet then
// covers the front of the body.
void printer(Canvas& c) {
    page(c, 4, 1, 8, 5);
    c.box(1, 5, 14, 7, kLight);
    c.fill(12, 7, 1, 1, kGreen);
    page(c, 4, 9, 8, 6);
}
void magnifier(Canvas& c) {
    c.disc(6, 6, 4.6, kPaper);
    c.arc(6, 6, 4.6, 0, 360, kInk, 1.4);
    c.line(9.6, 9.6, 13.6, 13.6, kInk, 2.4);
}
void rotate(Canvas& c, bool left) {
    page(c, 5, 6, 6, 8);
    // A turn over the top of the page, the arrow head at its end.
    if (left) {
        // The head's angle is the direction of travel where the arc ends: 160 + 90 = 250 going
        // counter-clockwise, and 20 - 90, that is 290, going clockwise. The right-hand version
        // mirrors the left by turning x into 15 - x, so change both together.
        c.arc(8, 8, 5.5, 0, 160, kAccent, 1.4);
        c.head(2.4, 8.9, 250, 3.6, kAccent);
    } else {
        c.arc(7, 8, 5.5, 180, 20, kAccent, 1.4);
        c.head(12.6, 8.9, 290, 3.6, kAccent);
    }
}
// x is the left edge in both directions, and the shape is 6 units wide. Hence 4.5 for "previous"
// and 5.5 for "next" are mirror images about the middle of the grid.
void triangle(Canvas& c, bool right, double x) {
    if (right)
        c.polygon({{x, 3}, {x + 6, 8}, {x, 13}}, kAccent);
    else
        c.polygon({{x + 6, 3}, {x, 8}, {x + 6, 13}}, kAccent);
}

// Later calls paint over earlier ones, so the order inside a branch is part of the picture. A name
// that matches no branch leaves the canvas transparent.
void drawIcon(std::string_view name, Canvas& c) {
    if (name == "open") {
        // The back of the folder comes first and the front flap covers it. Fill and outline
        // numbers differ because poly adds half a unit and polygon does not: the right edge is 13
        // in one and 12.5 in the other.
        c.polygon({{1, 3}, {6, 3}, {7.5, 4.5}, {13, 4.5}, {13, 13}, {1, 13}}, kAmber);
        c.poly({{1, 13}, {1, 3}, {5.5, 3}, {7, 4.5}, {12.5, 4.5}, {12.5, 7}}, kInk);
        c.polygon({{3.5, 7.5}, {15.5, 7.5}, {13, 13.5}, {1, 13.5}}, kAmber);
        c.poly({{1, 13}, {3.5, 7.5}, {15, 7.5}, {12.5, 13}, {1, 13}}, kInk);
    } else if (name == "save") {
        floppy(c);
    } else if (name == "savestate") {
        floppy(c);
        c.disc(12, 12, 3.6, kGreen);
        c.poly({{10.3, 12}, {11.5, 13.2}, {13.8, 10.8}}, kPaper);
    } else if (name == "print") {
        printer(c);
        textLines(c, 6, 11, 4, 2);
    } else if (name == "printpage") {
        printer(c);
        // Repaints the printer's front sheet in the same place, tinted and with an accent outline,
        // to tell this icon from "print".
        c.box(4, 9, 8, 6, kLight, kAccent);
        c.line(6, 11, 9, 11, kAccent);
        c.line(6, 13, 9, 13, kAccent);
    } else if (name == "scan") {
        scanning(c, 4, 8);
    } else if (name == "appendscan") {
        scanning(c, 2, 7);
        plusBadge(c, kGreen);
    } else if (name == "rescan") {
        scanning(c, 2, 7);
        // The arc covers 280 degrees and leaves a gap from 20 to 100 degrees, at the upper right,
        // where the arrow head sits.
        c.arc(12, 3.5, 2.6, 100, 380, kAccent, 1.2);
        c.head(12.0, 0.6, 180, 2.2, kAccent);
    } else if (name == "selectscanner") {
        scanner(c, 9);
        c.disc(8, 3.5, 3.2, kInk);
        for (int i = 0; i < 8; ++i) {
            const double a = i * kPi / 4;
            // Eight teeth, 45 degrees apart, start at radius 2.8, inside the disc of 3.2, so no
            // gap shows between them and the disc.
            c.line(8 + 2.8 * std::cos(a), 3.5 + 2.8 * std::sin(a), 8 + 3.9 * std::cos(a), 3.5 + 3.9 * std::sin(a), kInk,
                   1.3);
        }
        c.disc(8, 3.5, 1.2, kPaper);
    } else if (name == "delete") {
        page(c, 2, 1, 9, 13);
        textLines(c, 4, 4, 5, 4);
        c.disc(11.5, 11.5, 3.8, kRed);
        c.line(10, 10, 13, 13, kPaper, 1.2);
        c.line(13, 10, 10, 13, kPaper, 1.2);
    } else if (name == "rotateleft") {
        rotate(c, true);
    } else if (name == "rotateright") {
        rotate(c, false);
    } else if (name == "deskew") {
        c.polygon({{4.5, 1}, {14, 3.5}, {11, 15}, {1.5, 12.5}}, kPaper);
        c.poly({{4.5, 1}, {14, 3.5}, {11, 15}, {1.5, 12.5}, {4.5, 1}}, kGray);
        c.box(3, 3, 9, 10, kPaper, kAccent);
        textLines(c, 5, 6, 5, 3);
    } else if (name == "zoomin" || name == "zoomout") {
        magnifier(c);
        c.line(4, 6, 8, 6, kAccent, 1.3);
        if (name == "zoomin")
            c.line(6, 4, 6, 8, kAccent, 1.3);
    } else if (name == "previous") {
        triangle(c, false, 4.5);
    } else if (name == "next") {
        triangle(c, true, 5.5);
    } else if (name == "first") {
        c.fill(3, 3, 2, 10, kAccent);
        triangle(c, false, 6);
    } else if (name == "last") {
        c.fill(11, 3, 2, 10, kAccent);
        triangle(c, true, 4);
    } else if (name == "view") {
        c.box(1, 2, 14, 12, kPaper);
        c.fill(1, 2, 14, 2, kAccent);
        c.line(5, 4, 5, 13, kInk);
        c.fill(2.5, 5.5, 1.5, 1.5, kGray);
        c.fill(2.5, 8.5, 1.5, 1.5, kGray);
        c.fill(2.5, 11.5, 1.5, 1.5, kGray);
        textLines(c, 7, 6, 6, 4);
    } else if (name == "pageview") {
        page(c, 3, 1, 10, 14);
        textLines(c, 5, 4, 6, 5);
    } else if (name == "indexview") {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                c.box(2 + col * 7, 1 + row * 5, 5, 4, kLight);
    } else if (name == "mixview") {
        for (int row = 0; row < 3; ++row)
            c.box(1, 1 + row * 5, 4, 4, kLight);
        page(c, 7, 1, 8, 14);
        textLines(c, 9, 4, 4, 5);
    } else if (name == "recognize") {
        textLines(c, 4, 5, 8, 4);
        // Four open corner brackets; pixel centres run from 0 to 15, so 1 on one side mirrors to
        // 14 on the other.
        c.poly({{1, 4}, {1, 1}, {4, 1}}, kAccent, 1.3);
        c.poly({{11, 1}, {14, 1}, {14, 4}}, kAccent, 1.3);
        c.poly({{14, 11}, {14, 14}, {11, 14}}, kAccent, 1.3);
        c.poly({{4, 14}, {1, 14}, {1, 11}}, kAccent, 1.3);
    } else if (name == "result") {
        c.box(1, 2, 14, 12, kPaper);
        c.fill(1, 2, 14, 2, kAccent);
        c.line(6, 4, 6, 13, kGray);
        for (int y = 6; y <= 12; y += 3)
            c.line(2, y, 14, y, kGray);
        c.line(2, 1.9, 14, 1.9, kInk);
    } else if (name == "word") {
        page(c, 2, 1, 12, 14);
        c.poly({{4, 5}, {5.5, 11}, {8, 6.5}, {10.5, 11}, {12, 5}}, kAccent, 1.3);
    } else if (name == "help" || name == "about") {
        c.disc(7.5, 7.5, 7, kAccent);
        if (name == "help") {
            // Runs clockwise over the top from 160 to -60 degrees and ends close to where the
            // short stroke below begins.
            c.arc(7.5, 5.6, 2.4, 160, -60, kPaper, 1.5);
            c.line(8.6, 7.9, 7.6, 9.0, kPaper, 1.5);
            c.fill(6.8, 10.8, 1.6, 1.6, kPaper);
        } else {
            c.fill(6.8, 3.4, 1.6, 1.6, kPaper);
            c.fill(6.8, 6.4, 1.6, 5.4, kPaper);
        }
    }
}

// names() returns the icons in this order.
const char* const kNames[] = {"open",     "save",      "savestate",  "print",      "printpage", "scan",
                              "appendscan", "rescan",  "selectscanner", "delete",   "rotateleft", "rotateright",
                              "deskew",   "zoomin",    "zoomout",    "first",      "previous",  "next",
                              "last",     "view",      "pageview",   "indexview",  "mixview",   "recognize",
                              "result",   "word",      "help",       "about"};

}  // namespace

// Compares whole names exactly, case included; the empty name is not an icon.
bool exists(std::string_view name) {
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::vector<std::string_view> names() { return {std::begin(kNames), std::end(kNames)}; }

// The reference stays valid for later calls: map entries do not move when others are added, and
// nothing here removes one. Unknown names and sizes of zero or less share one empty image and are
// not cached.
const forms::Image& image(std::string_view name, int size, bool enabled) {
    static std::map<std::tuple<std::string, int, bool>, forms::Image> cache;
    static const forms::Image empty;
    if (!exists(name) || size <= 0)
        return empty;
    // The enabled state is part of the key because it changes the colours.
    auto key = std::make_tuple(std::string(name), size, enabled);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    forms::Image big(size * kSuper, size * kSuper, 0x00000000);
    {
        Canvas canvas(big, size, enabled);
        drawIcon(name, canvas);
    }
    // Reduce by averaging each block of kSuper × kSuper pixels, weighted by alpha.
    forms::Image small(size, size, 0x00000000);
    // Weighting by alpha keeps clear pixels, stored as black, from darkening the edges. With 4
    // opaque accent pixels and 12 clear ones, red stays 31 instead of dropping to about 8, and
    // alpha becomes 64, a quarter of 255.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < kSuper; ++dy)
                for (int dx = 0; dx < kSuper; ++dx) {
                    const std::uint32_t p = big.pixel(x * kSuper + dx, y * kSuper + dy);
                    const double pa = (p >> 24) / 255.0;
                    a += pa;
                    r += pa * ((p >> 16) & 0xFF);
                    g += pa * ((p >> 8) & 0xFF);
                    b += pa * (p & 0xFF);
                }
            // A block with no coverage stays transparent, and skipping it avoids dividing by zero
            // below.
            if (a <= 0)
                continue;
            const auto ch = [&](double v) { return static_cast<std::uint32_t>(std::lround(v / a)) & 0xFF; };
            const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255.0 / (kSuper * kSuper)));
            small.setPixel(x, y, (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b));
        }
    return cache.emplace(std::move(key), std::move(small)).first->second;
}

}  // namespace kt::toolbar::icons
