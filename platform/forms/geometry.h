// Points, sizes and rectangles: single precision in twips or scale units for the
// model, integers for pixels at the backend.
#pragma once

#include <cmath>

namespace kt::forms {

/// The units a container measures its children and mouse positions in. The values
/// are the ScaleMode numbers hosts and scripts use (1 twips, 3 pixels).
enum class ScaleMode { Twips = 1, Pixels = 3 };

struct PointF {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    /// Left and top edges inside, right and bottom edges outside.
    bool contains(PointF p) const { return p.x >= left && p.y >= top && p.x < right() && p.y < bottom(); }
    friend bool operator==(const RectF&, const RectF&) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool contains(Point p) const { return p.x >= left && p.y >= top && p.x < right() && p.y < bottom(); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    /// The rectangle shrunk by d pixels on every side (grown for negative d).
    Rect adjusted(int d) const { return {left + d, top + d, width - 2 * d, height - 2 * d}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// Twips to whole pixels, rounding half away from zero as GDI does.
inline int toPixels(float twips, float twipsPerPixel) {
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

}  // namespace kt::forms
