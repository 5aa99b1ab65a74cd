// The Qt face of the thumbnail strip.
#pragma once

#include <memory>

#include <QRegion>
#include <QWidget>

#include "platform/forms/image.h"

namespace kt::thumbnail {

class ThumbnailStrip;

/// Shows a ThumbnailStrip in its site's widget. It keeps what the strip painted in
/// an image of its own and repaints only what changed: the cell of a thumbnail that
/// arrived, a marking, and on scrolling the band that came into view, the rest being
/// moved as it stands. Input is left to the site's widget, which hands it to the
/// model, so Qt and the input simulation raise the same events.
class ThumbnailWidget : public QWidget {
public:
    ThumbnailWidget(ThumbnailStrip& strip, QWidget* parent);
    ~ThumbnailWidget() override;

    /// Registers the face for the strip's view type with the Qt backend.
    static void registerFace();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ThumbnailStrip* strip() const;
    void dirty(const QRect& rect);
    void scrolled(int dy);

    ThumbnailStrip* m_strip;
    std::weak_ptr<const void> m_lifetime;
    forms::Image m_backing;
    QRegion m_dirty;
};

}  // namespace kt::thumbnail
