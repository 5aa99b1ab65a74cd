// The drawing surface a control's paint handler gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "color.h"
#include "geometry.h"
#include "image.h"

namespace kt::forms {

/// A font as controls describe it. The default is the one the system's forms use.
struct Font {
    std::string name = "宋体";
    float size = 9.0f;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const Font&, const Font&) = default;
};

/// Text placement flags for Painter::drawText; one horizontal and one vertical flag.
namespace TextFlag {
inline constexpr int Left = 0x01;
inline constexpr int Right = 0x02;
inline constexpr int HCenter = 0x04;
inline constexpr int Top = 0x10;
inline constexpr int Bottom = 0x20;
inline constexpr int VCenter = 0x40;
inline constexpr int WordWrap = 0x100;
inline constexpr int Center = HCenter | VCenter;
}  // namespace TextFlag

/// Draws on an off-screen image in pixels of that image, (0, 0) at its top left.
/// Paint handlers receive one: everything a handler draws lands in one image that the
/// backend then copies to the screen in one operation, so a surface never flickers.
/// Drawing outside the image is clipped. Colours are OLE_COLOR values; system colours
/// are resolved with toArgb.
class Painter {
public:
    virtual ~Painter() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    /// The part of the surface this paint brings to the screen: the whole surface
    /// unless the backend repaints only a part (Control::invalidate(rect), an exposed
    /// corner). Drawing outside it is clipped; a handler may skip what lies outside.
    Rect dirtyRect() const { return m_dirty.isEmpty() ? Rect{0, 0, width(), height()} : m_dirty; }
    void setDirtyRect(const Rect& rect) { m_dirty = rect; }

    virtual void fillRect(const Rect& rect, Color color) = 0;
    /// A frame of `penWidth` pixels along the inside of `rect`.
    virtual void drawRect(const Rect& rect, Color color, int penWidth = 1) = 0;
    /// A solid line with round ends, both end points included.
    virtual void drawLine(Point from, Point to, Color color, int penWidth = 1) = 0;
    /// Consecutive lines through `points`; fewer than two points draw nothing.
    virtual void drawPolyline(const std::vector<Point>& points, Color color, int penWidth = 1);
    /// `image` stretched into `target`.
    virtual void drawImage(const Rect& target, const Image& image) = 0;
    /// Text (UTF-8) on a transparent background inside `rect`, placed by TextFlag.
    virtual void drawText(const Rect& rect, std::string_view text, const Font& font, Color color,
                          int flags = TextFlag::Left | TextFlag::Top) = 0;

private:
    Rect m_dirty;
};

}  // namespace kt::forms
