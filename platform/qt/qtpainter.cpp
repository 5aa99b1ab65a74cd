/*
 * Draws on a forms::Image through QPainter by wrapping the image's pixel buffer in a QImage, so
 * strokes land in the model's own pixels and nothing is copied back. Painting begins in the
 * constructors when the image is not null, and the drawing methods test for an active painter, so
 * they do nothing on a null image. Model fonts and colours are converted at the moment of each
 * call. For a partial surface the coordinate system is shifted, so callers draw in surface
 * coordinates while the buffer holds one piece.
 */
#include "qtpainter.h"

#include <QPen>

namespace kt::qt {

QFont toQFont(const forms::Font& font) {
    QFont f;
    // 宋体 is rarely installed here; WenQuanYi Zen Hei renders the same characters.
    f.setFamilies({QString::fromStdString(font.name), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                   QStringLiteral("Noto Sans CJK SC")});
    // Qt needs a point size above zero, so a zero or negative size becomes 9.
    f.setPointSizeF(font.size > 0 ? font.size : 9.0);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    return f;
}

QColor toQColor(forms::Color color) { return QColor::fromRgb(forms::toArgb(color)); }

namespace {

// The QImage neither copies nor owns the pixels; the buffer must stay in place while the wrapper
// is used.
QImage wrap(forms::Image& image) {
    if (image.isNull())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_ARGB32);
}

// The const pointer makes the view read-only: QImage would copy the pixels before a write.
QImage wrapConst(const forms::Image& image) {
    if (image.isNull())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_ARGB32);
}

}  // namespace

QtImagePainter::QtImagePainter(forms::Image& image)
    : m_image(wrap(image)), m_surface{image.width(), image.height()} {
    if (!m_image.isNull())
        m_painter.begin(&m_image);
}

QtImagePainter::QtImagePainter(forms::Image& image, forms::Point origin, forms::Size surface)
    : m_image(wrap(image)), m_surface(surface) {
    if (!m_image.isNull()) {
        m_painter.begin(&m_image);
        // With origin (100, 40), a point drawn at surface position (105, 42) lands on image pixel
        // (5, 2).
        m_painter.translate(-origin.x, -origin.y);
    }
    // The dirty rectangle is in surface coordinates too, so it compares directly with what the
    // model draws.
    setDirtyRect(forms::Rect{origin.x, origin.y, image.width(), image.height()});
}

QtImagePainter::~QtImagePainter() {
    if (m_painter.isActive())
        m_painter.end();
}

int QtImagePainter::width() const { return m_surface.width; }
int QtImagePainter::height() const { return m_surface.height; }

void QtImagePainter::setPen(forms::Color color, int penWidth) {
    QPen pen(toQColor(color));
    // Qt takes width 0 as a cosmetic pen that ignores scaling, hence the minimum of 1.
    pen.setWidth(penWidth < 1 ? 1 : penWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
}

void QtImagePainter::fillRect(const forms::Rect& r, forms::Color color) {
    if (m_painter.isActive())
        m_painter.fillRect(QRect(r.left, r.top, r.width, r.height), toQColor(color));
}

void QtImagePainter::drawRect(const forms::Rect& r, forms::Color color, int penWidth) {
    if (!m_painter.isActive())
        return;
    // A frame along the inside of the rectangle, as the model's painter draws it.
    const int w = penWidth < 1 ? 1 : penWidth;
    // Four filled bars are used because a pen is centred on its path and would spill over the
    // edge.
    const QColor c = toQColor(color);
    m_painter.fillRect(QRect(r.left, r.top, r.width, std::min(w, r.height)), c);
    m_painter.fillRect(QRect(r.left, r.bottom() - w, r.width, std::min(w, r.height)), c);
    m_painter.fillRect(QRect(r.left, r.top, std::min(w, r.width), r.height), c);
    m_painter.fillRect(QRect(r.right() - w, r.top, std::min(w, r.width), r.height), c);
}

void QtImagePainter::drawLine(forms::Point from, forms::Point to, forms::Color color, int penWidth) {
    if (!m_painter.isActive())
        return;
    setPen(color, penWidth);
    m_painter.drawLine(from.x, from.y, to.x, to.y);
}

void QtImagePainter::drawPolyline(const std::vector<forms::Point>& points, forms::Color color, int penWidth) {
    if (!m_painter.isActive() || points.size() < 2)
        return;
    // One pen and one call for the whole line let Qt round the joins between segments.
    setPen(color, penWidth);
    QPolygon poly;
    for (const auto& p : points)
        poly << QPoint(p.x, p.y);
    m_painter.drawPolyline(poly);
}

void QtImagePainter::drawImage(const forms::Rect& target, const forms::Image& image) {
    if (!m_painter.isActive() || image.isNull())
        return;
    // The image is scaled when its size differs from the target's.
    m_painter.drawImage(QRect(target.left, target.top, target.width, target.height), wrapConst(image));
}

void QtImagePainter::drawText(const forms::Rect& r, std::string_view text, const forms::Font& font,
                              forms::Color color, int flags) {
    if (!m_painter.isActive())
        return;
    int align = 0;
    // Right wins over HCenter, and Bottom over VCenter below, when both flags are set; left and
    // top apply when neither is.
    align |= (flags & forms::TextFlag::Right) ? Qt::AlignRight : (flags & forms::TextFlag::HCenter) ? Qt::AlignHCenter
                                                                                                     : Qt::AlignLeft;
    align |= (flags & forms::TextFlag::Bottom) ? Qt::AlignBottom : (flags & forms::TextFlag::VCenter) ? Qt::AlignVCenter
                                                                                                       : Qt::AlignTop;
    if (flags & forms::TextFlag::WordWrap)
        align |= Qt::TextWordWrap;
    m_painter.setFont(toQFont(font));
    m_painter.setPen(toQColor(color));
    // The length is passed because a string_view need not end in a zero byte.
    m_painter.drawText(QRect(r.left, r.top, r.width, r.height), align,
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kt::qt
