/*
 * Keeps a copy of the strip's picture and brings only its outdated parts up to date. The strip
 * reports changes through three callbacks, which collect the affected area in m_dirty and ask Qt
 * for a paint. paintEvent lets the strip repaint that area in the backing image, then copies what
 * Qt wants from there to the screen. The strip may die before the widget, so it is reached through
 * strip(), which checks its lifetime first.
 */
#include "thumbnailwidget.h"

#include <cstring>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "platform/forms/application.h"
#include "platform/forms/painter.h"
#include "platform/forms/site.h"
#include "platform/qt/qtbackend.h"
#include "thumbnailstrip.h"

namespace kt::thumbnail {

ThumbnailWidget::ThumbnailWidget(ThumbnailStrip& strip, QWidget* parent)
    : QWidget(parent), m_strip(&strip), m_lifetime(strip.lifetime()) {
    // Every pixel is ours: Qt need not paint the site's widget underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    strip.repaintRect = [this](const forms::Rect& r) { dirty(QRect(r.left, r.top, r.width, r.height)); };
    strip.scrolled = [this](int dy) { scrolled(dy); };
    // Paints at once instead of waiting for the event loop, but only if something is outdated.
    strip.repaintNow = [this] {
        if (isVisible() && !m_dirty.isEmpty()) repaint(m_dirty);
    };
}

ThumbnailWidget::~ThumbnailWidget() {
    // The callbacks capture this, so a strip that outlives the widget must lose them.
    if (ThumbnailStrip* s = strip()) {
        s->repaintRect = nullptr;
        s->scrolled = nullptr;
        s->repaintNow = nullptr;
    }
}

void ThumbnailWidget::registerFace() {
    qt::QtBackend::registerViewFactory("thumbnail", [](forms::Site& site, QWidget* parent) -> QWidget* {
        // A site with another view, or none, gives null and so no face.
        auto* strip = dynamic_cast<ThumbnailStrip*>(site.view());
        return strip ? new ThumbnailWidget(*strip, parent) : nullptr;
    });
}

ThumbnailStrip* ThumbnailWidget::strip() const { return m_lifetime.expired() ? nullptr : m_strip; }

void ThumbnailWidget::dirty(const QRect& rect) {
    const QRect r = rect.intersected(this->rect());
    if (r.isEmpty()) return;
    m_dirty += r;
    update(r);
}

void ThumbnailWidget::scrolled(int dy) {
    const int w = m_backing.width(), h = m_backing.height();
    ThumbnailStrip* s = strip();
    // With a backing image of another size, or a scroll of a full height or more, no old pixels
    // can be reused.
    if (!s || w != width() || h != height() || std::abs(dy) >= h) {
        dirty(rect());
        return;
    }
    // The cells move as they stand; only the band that came into view and the
    // scroll bar are painted again.
    const int cells = w - ThumbnailStrip::kScrollBarWidth;
    // Parts not painted yet move with the cells: a marking cleared just before the
    // scroll is painted where its cell went, not where it was.
    m_dirty.translate(0, dy);
    std::uint32_t* px = m_backing.data();
    if (dy < 0) {
        // Copies from the top down, so each row is read before it is overwritten. With h = 463 and
        // dy = -40, rows 40 to 462 move to 0 to 422, and the band from 423 is repainted.
        for (int y = 0; y < h + dy; ++y) std::memcpy(px + y * w, px + (y - dy) * w, sizeof(std::uint32_t) * cells);
        m_dirty += QRect(0, h + dy, cells, -dy);
    } else {
        // Moving down needs the opposite order, from the bottom up, for the same reason.
        for (int y = h - 1; y >= dy; --y) std::memcpy(px + y * w, px + (y - dy) * w, sizeof(std::uint32_t) * cells);
        m_dirty += QRect(0, 0, cells, dy);
    }
    m_dirty += QRect(cells, 0, ThumbnailStrip::kScrollBarWidth, h);
    update();
}

void ThumbnailWidget::resizeEvent(QResizeEvent*) { m_dirty = rect(); }

void ThumbnailWidget::paintEvent(QPaintEvent* event) {
    ThumbnailStrip* s = strip();
    if (m_backing.width() != width() || m_backing.height() != height()) {
        m_backing = forms::Image(width(), height());
        m_dirty = rect();
    }
    if (s && !m_dirty.isEmpty()) {
        auto painter = forms::app().backend().createPainter(m_backing);
        for (const QRect& r : m_dirty) s->paintRegion(*painter, {r.x(), r.y(), r.width(), r.height()});
    }
    m_dirty = QRegion();
    // Wraps the backing pixels without copying them, so it must not outlive this paint.
    const QImage image(reinterpret_cast<const uchar*>(m_backing.data()), m_backing.width(), m_backing.height(),
                       m_backing.bytesPerLine(), QImage::Format_ARGB32);
    QPainter p(this);
    for (const QRect& r : event->region()) p.drawImage(r, image, r);
}

}  // namespace kt::thumbnail
