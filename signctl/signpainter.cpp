// Painting: colour references, scaling, segment clipping and the off-screen image.
#include "signpainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPen>
#include <QPoint>

#include "imaging/bmpfile.h"
#include "numbers.h"
#include "platform/forms/color.h"

namespace kt::signctl {

namespace {

/// Beyond this the rasteriser's fixed-point coordinates would overflow; such points
/// only come from hostile data or absurd frames.
constexpr double kSafeCoordinate = 1 << 22;

QPen strokePen(const CSignLine& line) {
    // Width 0 and 1 are the one-pixel pen; a negative width from outside data too.
    const int w = line.width > 1 ? line.width : 0;
    // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any painter transform.
    QPen pen(QColor::fromRgb(colorRefToRgb(line.color)), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

/// Clips the segment a-b to `box` (Liang-Barsky); false when nothing is left.
bool clipSegment(double& ax, double& ay, double& bx, double& by, double lo, double hiX, double hiY) {
    // t0 to t1 is the part of the segment still visible; each edge can only narrow it. From x =
    // -100 to 100 with lo = -2 and hiX = 52, t0 becomes 0.49 and t1 0.76, which gives x = -2 and
    // 52.
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - lo, hiX - ax, ay - lo, hiY - ay};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: either wholly outside or not limited by it. The test also avoids
        // a division by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The new start waits in temporaries because the new end is still computed from the old ax and
    // ay.
    const double nax = ax + t0 * dx, nay = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = nax;
    ay = nay;
    return true;
}

void drawStroke(QPainter& painter, const CSignLine& line, int cx, int cy, std::vector<QPoint>& scratch) {
    if (line.points.size() < 2) return;
    // The width ratio serves both axes: a stroke made at width 400 and shown at 600 is stretched
    // by 1.5 in y too, whatever the height.
    const double s = strokeScale(line, cx);
    scratch.clear();
    bool safe = true;
    for (const auto& p : line.points) {
        const double x = std::trunc(p.x * s), y = std::trunc(p.y * s);
        if (std::abs(x) > kSafeCoordinate || std::abs(y) > kSafeCoordinate) safe = false;
        // Converting a double outside int's range is undefined, so after the first far point only
        // zeros are stored. They are not drawn, because `safe` then rules out the polyline.
        scratch.emplace_back(safe ? int(x) : 0, safe ? int(y) : 0);
    }
    painter.setPen(strokePen(line));
    if (safe) {
        painter.drawPolyline(scratch.data(), int(scratch.size()));
        return;
    }
    // Some point lies far away: draw segment by segment, clipped to the surface
    // grown by the pen width, so that the visible part is exact.
    const double margin = std::max(2.0, double(line.width));
    // Positions are computed again from the stroke, since `scratch` may hold those zeros.
    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
        double ax = std::trunc(line.points[i].x * s), ay = std::trunc(line.points[i].y * s);
        double bx = std::trunc(line.points[i + 1].x * s), by = std::trunc(line.points[i + 1].y * s);
        if (!clipSegment(ax, ay, bx, by, -margin, cx + margin, cy + margin)) continue;
        painter.drawLine(QPointF(std::round(ax), std::round(ay)), QPointF(std::round(bx), std::round(by)));
    }
}

}  // namespace

QRgb colorRefToRgb(std::uint32_t colorRef) { return kt::forms::toArgb(colorRef) | 0xFF000000u; }

double strokeScale(const CSignLine& line, int cx) { return line.fw != 0 ? double(cx) / double(line.fw) : 1.0; }

void paintSigns(QPainter& painter, const SignStore& store, int cx, int cy, double sealSx, double sealSy) {
    for (const auto& seal : store.seals) {
        if (seal->w <= 0 || seal->h <= 0) continue;
        // Unscaled seals keep their integer rectangle and skip the conversions.
        if (sealSx == 1.0 && sealSy == 1.0) {
            seal->render(painter, QRect(seal->x, seal->y, seal->w, seal->h));
            continue;
        }
        const int l = truncToInt32(seal->x * sealSx), t = truncToInt32(seal->y * sealSy);
        // The edges are scaled, not the width, so seals that touch still touch afterwards. With x
        // = 5, w = 5 and factor 1.5 the edges are 7 and 15. Adding in double keeps x + w from
        // overflowing.
        const int r = truncToInt32((double(seal->x) + seal->w) * sealSx);
        const int b = truncToInt32((double(seal->y) + seal->h) * sealSy);
        if (r > l && b > t) seal->render(painter, QRect(l, t, r - l, b - t));
    }
    // Set after the seals, so it governs the strokes only; it stays off on the caller's painter.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // One buffer serves all strokes, so its memory is reused from stroke to stroke.
    std::vector<QPoint> scratch;
    for (const auto& line : store.lines) drawStroke(painter, *line, cx, cy, scratch);
}

QImage renderSigns(const SignStore& store, int cx, int cy, std::uint32_t background) {
    if (cx <= 0 || cy <= 0) return {};
    QImage image(cx, cy, QImage::Format_RGB32);
    image.fill(colorRefToRgb(background));
    QPainter painter(&image);
    paintSigns(painter, store, cx, cy);
    return image;
}

std::vector<std::uint8_t> screenBitmapFile(const QImage& source, int bitsPerPixel) {
    if (source.isNull()) return {};
    // The encoder is handed the pixels as 32-bit words, so other formats are converted first;
    // bytesPerLine / 4 is then the row step in pixels.
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    return kt::imaging::encodeScreenBmp(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                                        image.height(), static_cast<std::size_t>(image.bytesPerLine()) / 4,
                                        bitsPerPixel);
}

}  // namespace kt::signctl
