// Pictures drawn with QPainter: a dark outline with a light edge keeps each one
// legible on white and on dark surfaces, and the drawing is in vector form, so the
// pictures stay sharp at twice the size.
//
// Contents:
//   drawing helpers   - canvas, outlined shapes, pen, seal and eraser shapes
//   cursors           - screenScale, signCursor
//   pictures          - commandPicture (toolbar buttons, menu items)
//   command texts     - commandText, commandColor
#include "signart.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "platform/forms/application.h"
#include "signcommands.h"

namespace kt::signctl {

namespace {

using kt::forms::Image;

/// An image of size x size (logical units `logical`) and a painter over it.
struct Canvas {
    Image image;
    // Wraps the pixel memory of `image` without copying it, so whatever `p` paints lands in
    // `image`. The member order matters: `view` is built from `image`, and `p`, declared last, is
    // destroyed before the memory it paints on.
    QImage view;
    QPainter p;
    Canvas(int logical, int scale)
        : image(logical * scale, logical * scale, 0x00000000),
          view(reinterpret_cast<uchar*>(image.data()), image.width(), image.height(), image.bytesPerLine(),
               QImage::Format_ARGB32) {
        p.begin(&view);
        p.setRenderHint(QPainter::Antialiasing, true);
        // From here on drawing code works in logical units: a 16-unit picture at scale 2 fills 32
        // x 32 pixels with the same coordinates.
        p.scale(scale, scale);
    }
    // Call once, after the last drawing step: it ends the painter, then copies the pixels into an
    // image that outlives the canvas.
    std::shared_ptr<const Image> done() {
        p.end();
        return std::make_shared<const Image>(image);
    }
};

// Strokes the path twice. The white line is 2 units wider than the black one, so after the second
// pass 1 unit of white shows on the outside; only the second pass fills, which covers the white on
// the inside.
void outlined(QPainter& p, const QPainterPath& path, QColor fill, double width = 1.0) {
    p.setPen(QPen(QColor(255, 255, 255), width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(0, 0, 0), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath penShape(double x0, double y0, double len, double thick) {
    // A pen lying from its tip (x0, y0) up and to the right.
    QPainterPath path;
    // Rotates by -45 degrees; y grows downwards, so the pen rises to the right. In `pt`, u runs
    // along the pen and v across it. The point widens to full thickness over 1.6 times `thick`: 8
    // units for a thickness of 5.
    const double c = std::cos(-M_PI / 4), s = std::sin(-M_PI / 4);
    auto pt = [&](double u, double v) { return QPointF(x0 + u * c - v * s, y0 + u * s + v * c); };
    path.moveTo(pt(0, 0));
    path.lineTo(pt(thick * 1.6, -thick / 2));
    path.lineTo(pt(len, -thick / 2));
    path.lineTo(pt(len, thick / 2));
    path.lineTo(pt(thick * 1.6, thick / 2));
    path.closeSubpath();
    return path;
}

void drawSeal(QPainter& p, QRectF box, QColor ink) {
    p.setPen(QPen(ink, box.width() / 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    const QPointF c = box.center();
    const double r = box.width() / 5;
    QPolygonF star;
    // Ten corners, 36 degrees apart, starting straight up. Even ones lie on the outer radius and
    // odd ones on the inner, which gives five points; a box 32 wide has radii 6.4 and about 2.7.
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 == 0 ? r : r / 2.4;
        star << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.drawPolygon(star);
}

void drawEraser(QPainter& p, QRectF r) {
    QPainterPath path;
    path.addRoundedRect(r, 1.5, 1.5);
    outlined(p, path, QColor(0xF4, 0x9A, 0xB0));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawLine(QPointF(r.left() + r.width() * 0.4, r.top()), QPointF(r.left() + r.width() * 0.4, r.bottom()));
}

// The low byte is red, so 0xFF0000 comes out as pure blue. Pass only colour commands: the -1 that
// commandColor gives for others would turn into white.
QColor colorOf(int id) {
    const std::int64_t c = commandColor(id);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

int screenScale() {
    const float dpi = kt::forms::app().screenInfo().dpiX;
    // Only whole factors are used, and 2 starts at 175 % scaling: 144 dpi still gives 1.
    return dpi >= 168 ? 2 : 1;
}

CursorPicture signCursor(CursorKind kind, int scale) {
    Canvas c(32, scale);
    QPainter& p = c.p;
    kt::forms::Point hot{0, 0};
    switch (kind) {
    case CursorKind::Pen:
        outlined(p, penShape(2, 29, 30, 5), QColor(0x30, 0x50, 0xC0));
        // Must equal the tip passed to penShape, or strokes would start beside the drawn point.
        // Hot spots are logical here and scaled at the return.
        hot = {2, 29};
        break;
    case CursorKind::BigEraser:
    case CursorKind::SmallEraser: {
        // The frame is the eraser's own square, so what lies inside is erased.
        const QRectF sq = kind == CursorKind::BigEraser ? QRectF(0.5, 0.5, 31, 31) : QRectF(8.5, 8.5, 15, 15);
        // Smoothing would blur the edge that shows where erasing stops.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Alpha 90 lets the strokes beneath show through. The brush stays set for both drawRect
        // calls, so the tint is laid down twice.
        p.setBrush(QColor(0xF4, 0x9A, 0xB0, 90));
        p.setPen(QPen(QColor(255, 255, 255), 3));
        p.drawRect(sq);
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.drawRect(sq);
        // Stays at the corner for the small eraser too, since eraserSquare adds the offset of 8
        // itself.
        hot = {0, 0};
        break;
    }
    case CursorKind::Seal:
        p.setPen(QPen(QColor(255, 255, 255), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        drawSeal(p, QRectF(0, 0, 32, 32), QColor(0xD0, 0x20, 0x20));
        p.setPen(QPen(QColor(0, 0, 0), 1));
        // The two lines cross at (16, 16), the hot spot, to mark the centre of the box.
        p.drawLine(QPointF(16, 11), QPointF(16, 21));
        p.drawLine(QPointF(11, 16), QPointF(21, 16));
        hot = {16, 16};
        break;
    }
    // The hot spot is in image pixels, so it grows with the picture: the pen's (2, 29) becomes (4,
    // 58) at scale 2.
    return CursorPicture{c.done(), kt::forms::Point{hot.x * scale, hot.y * scale}};
}

std::shared_ptr<const kt::forms::Image> commandPicture(int id, int scale) {
    Canvas c(16, scale);
    QPainter& p = c.p;
    switch (id) {
    case cmd::kPen:
        outlined(p, penShape(2, 14, 16, 3.5), QColor(0x30, 0x50, 0xC0), 0.8);
        break;
    case cmd::kUndo: {
        // The last line, taken back.
        p.setPen(QPen(QColor(0, 0, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 13), QPointF(7, 9));
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 1.6, Qt::SolidLine, Qt::RoundCap));
        QPainterPath arrow;
        arrow.moveTo(13, 11);
        arrow.cubicTo(14, 4, 7, 2, 4, 6);
        // No brush has been set on this canvas, so the open curve is only stroked; with a brush
        // drawPath would fill it.
        p.drawPath(arrow);
        p.drawLine(QPointF(4, 6), QPointF(4, 2.5));
        p.drawLine(QPointF(4, 6), QPointF(7.5, 6));
        break;
    }
    case cmd::kClear:
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    case cmd::kEraser:
        drawEraser(p, QRectF(1.5, 4.5, 13, 7));
        break;
    case cmd::kColor:
        // Relies on kRed, kBlue and kBlack being consecutive numbers. The discs start at x = 1,
        // 5.5 and 10, the middle one 4 units lower.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(0, 0, 0), 0.8));
            p.setBrush(colorOf(cmd::kRed + i));
            p.drawEllipse(QRectF(1 + i * 4.5, 3 + (i % 2) * 4, 6, 6));
        }
        break;
    case cmd::kWidth:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(QRectF(2, 3, 12, 1));
        p.drawRect(QRectF(2, 6.5, 12, 2));
        p.drawRect(QRectF(2, 11, 12, 3.5));
        break;
    case cmd::kChooseSeal:
    case cmd::kOpenSeal:
        drawSeal(p, QRectF(1, 1, 14, 14), QColor(0xD0, 0x20, 0x20));
        break;
    case cmd::kDeleteSeal:
        // Partly transparent, so that the black cross stands out against the seal.
        drawSeal(p, QRectF(1, 1, 14, 14), QColor(0xD0, 0x20, 0x20, 150));
        p.setPen(QPen(QColor(0, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 8), QPointF(8, 14.5));
        break;
    case cmd::kFullToolbar:
    case cmd::kSimpleToolbar:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.drawRect(QRectF(1.5, 5.5, 13, 5));
        break;
    case cmd::kBigEraser:
        drawEraser(p, QRectF(1.5, 1.5, 13, 13));
        break;
    case cmd::kSmallEraser:
        drawEraser(p, QRectF(4.5, 4.5, 7, 7));
        break;
    case cmd::kRed:
    case cmd::kBlue:
    case cmd::kBlack:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(colorOf(id));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    case cmd::kThinnest:
    case cmd::kThin:
    case cmd::kMedium:
    case cmd::kThick:
    case cmd::kThickest: {
        // The width commands follow kBlack directly, so the difference is the pen width, 1 to 5.
        // kMedium gives 3: a bar from y = 6.5 to 9.5, centred on 8.
        const double w = id - cmd::kBlack;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(QRectF(1, 8 - w / 2, 14, w));
        break;
    }
    default:
        p.end();
        // The pointer is never null, so callers must test the image, not the pointer, to find out
        // whether a picture exists.
        return std::make_shared<const Image>();
    }
    return c.done();
}

// The views point at string literals, so they stay valid for the whole run and may be kept.
std::string_view commandText(int id) {
    switch (id) {
    case cmd::kPen: return "使用签字笔";
    case cmd::kUndo: return "逐线段清除";
    case cmd::kClear: return "清除当前笔迹和图章";
    case cmd::kEraser: return "使用橡皮擦";
    case cmd::kColor: return "设置笔颜色";
    case cmd::kWidth: return "设置笔粗度";
    case cmd::kChooseSeal: return "选择图章";
    case cmd::kFullToolbar: return "切换至完整工具条";
    case cmd::kSimpleToolbar: return "切换至简单工具条";
    case cmd::kSmallEraser: return "小橡皮";
    case cmd::kBigEraser: return "大橡皮";
    case cmd::kRed: return "红色";
    case cmd::kBlue: return "蓝色";
    case cmd::kBlack: return "黑色";
    case cmd::kThinnest: return "最细";
    case cmd::kThin: return "较细";
    case cmd::kMedium: return "中等";
    case cmd::kThick: return "较粗";
    case cmd::kThickest: return "最粗";
    case cmd::kOpenSeal: return "打开图章";
    case cmd::kDeleteSeal: return "删除图章";
    default: return "";
    }
}

std::int64_t commandColor(int id) {
    switch (id) {
    case cmd::kRed: return 0x0000FF;
    case cmd::kBlue: return 0xFF0000;
    case cmd::kBlack: return 0;
    // Black is 0, so zero cannot stand for "no colour"; the signed 64-bit result leaves room for
    // -1 beside every 32-bit colour.
    default: return -1;
    }
}

}  // namespace kt::signctl
