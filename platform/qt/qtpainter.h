// A Painter that draws with QPainter on a model Image.
#pragma once

#include <QImage>
#include <QPainter>

#include "platform/forms/painter.h"

namespace kt::qt {

/// The font a model Font stands for, with fallbacks that have the Chinese glyphs.
QFont toQFont(const forms::Font& font);
/// The Qt colour of an OLE colour (system colours from the classic palette).
QColor toQColor(forms::Color color);

/// Paints on `image` in place (the Image's buffer is the QImage's), anti-aliased
/// text, round-capped pens. The image must outlive the painter.
class QtImagePainter : public forms::Painter {
public:
    explicit QtImagePainter(forms::Image& image);
    /// Paints the part of a surface of `surface` size whose top-left corner is
    /// `origin`: `image` holds that part; drawing uses the surface's coordinates
    /// (width() and height() are the surface's) and dirtyRect() is the part.
    QtImagePainter(forms::Image& image, forms::Point origin, forms::Size surface);
    ~QtImagePainter() override;

    int width() const override;
    int height() const override;
    void fillRect(const forms::Rect& rect, forms::Color color) override;
    void drawRect(const forms::Rect& rect, forms::Color color, int penWidth = 1) override;
    void drawLine(forms::Point from, forms::Point to, forms::Color color, int penWidth = 1) override;
    void drawPolyline(const std::vector<forms::Point>& points, forms::Color color, int penWidth = 1) override;
    void drawImage(const forms::Rect& target, const forms::Image& image) override;
    void drawText(const forms::Rect& rect, std::string_view text, const forms::Font& font, forms::Color color,
                  int flags = forms::TextFlag::Left | forms::TextFlag::Top) override;

private:
    void setPen(forms::Color color, int penWidth);

    QImage m_image;
    QPainter m_painter;
    forms::Size m_surface;
};

}  // namespace kt::qt
