// QtPageView: scroll bars that follow the model and a canvas that draws the
// model's viewport.
#include "qtpageview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <memory>

#include "../pageview.h"
#include "platform/forms/site.h"
#include "platform/qt/qtbackend.h"
#include "platform/qt/qtpainter.h"

namespace kt::imgedit::qt {

namespace {

/// Fills the site's widget. Input it does not use (everything but the scroll
/// bars) is left unaccepted, so Qt passes it to the site's widget and on into the
/// model; the widget itself never takes the focus.
class QtPageView : public QWidget {
public:
    // The bars are children of this widget, so Qt deletes them with it. `m_alive` watches the
    // model, which may go first.
    QtPageView(PageView& view, QWidget* parent)
        : QWidget(parent), m_view(&view), m_alive(view.lifetime()), m_vertical(new QScrollBar(Qt::Vertical, this)),
          m_horizontal(new QScrollBar(Qt::Horizontal, this)) {
        setFocusPolicy(Qt::NoFocus);
        // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (QScrollBar* bar : {m_vertical, m_horizontal}) {
            bar->setFocusPolicy(Qt::NoFocus);
            bar->hide();
        }
        // The `m_syncing` test separates the user from the model: without it, the setRange and
        // setValue calls in sync() would come back as user scrolling and raise scroll events.
        QObject::connect(m_vertical, &QScrollBar::valueChanged, this, [this](int v) {
            if (!m_syncing && alive()) m_view->userScrollTo(m_view->scrollX(), v);
        });
        QObject::connect(m_horizontal, &QScrollBar::valueChanged, this, [this](int v) {
            if (!m_syncing && alive()) m_view->userScrollTo(v, m_view->scrollY());
        });
        // The model keeps this callback, so it holds a QPointer, which turns null once the widget
        // is gone.
        m_listener = m_view->addListener([self = QPointer<QtPageView>(this)] {
            if (self) self->sync();
        });
        if (parent) {
            // The site's widget follows the model's geometry; this one follows it.
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        }
        sync();
    }
    ~QtPageView() override {
        if (alive()) m_view->removeListener(m_listener);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!alive()) {
            p.fillRect(rect(), Qt::gray);
            return;
        }
        // The overlay painter lives in its own block so that it is finished before the pixels are
        // read below.
        forms::Image image = m_view->renderViewport();
        {
            kt::qt::QtImagePainter overlay(image);
            m_view->paintOverlay(overlay);
        }
        // This QImage borrows the buffer of `image` without copying; `image` has to stay alive
        // until drawImage returns.
        const QImage shown(reinterpret_cast<const uchar*>(image.data()), image.width(), image.height(),
                           image.bytesPerLine(), QImage::Format_ARGB32);
        p.drawImage(0, 0, shown);
    }
    void resizeEvent(QResizeEvent*) override { sync(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the parent go on to handle its own resize.
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

private:
    bool alive() const { return !m_alive.expired(); }
    void sync() {
        if (!alive()) return;
        // Must come before `m_syncing` is set: a size change can re-enter sync() through
        // resizeEvent, and the inner run would clear the flag early. The inner run finds the
        // geometry equal, so the recursion ends.
        if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
        m_syncing = true;
        const int w = width(), h = height();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The largest scroll position: a page 1754 pixels high in a view of 480 gives 1274, and a
        // page that fits gives 0, which hides the bar.
        const int maxY = std::max(0, m_view->shownHeight() - m_view->viewHeight());
        const int maxX = std::max(0, m_view->shownWidth() - m_view->viewWidth());
        m_vertical->setVisible(maxY > 0);
        m_horizontal->setVisible(maxX > 0);
        // Each bar is shortened by the other's thickness when both show, which leaves the corner
        // free.
        m_vertical->setGeometry(w - bar, 0, bar, h - (maxX > 0 ? bar : 0));
        m_horizontal->setGeometry(0, h - bar, w - (maxY > 0 ? bar : 0), bar);
        // The range goes before the value, because setValue clamps to the current range and would
        // cut a position that the new page allows.
        m_vertical->setRange(0, maxY);
        m_vertical->setPageStep(std::max(1, m_view->viewHeight()));
        m_vertical->setSingleStep(PageView::kLineStep);
        m_vertical->setValue(m_view->scrollY());
        m_horizontal->setRange(0, maxX);
        m_horizontal->setPageStep(std::max(1, m_view->viewWidth()));
        m_horizontal->setSingleStep(PageView::kLineStep);
        m_horizontal->setValue(m_view->scrollX());
        m_syncing = false;
        update();
    }

    // Not owned; it may dangle after the model is destroyed, so test alive() before using it.
    PageView* m_view;
    std::weak_ptr<const void> m_alive;
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
    int m_listener = 0;
    bool m_syncing = false;
};

}  // namespace

void registerFace() {
    static const bool done = [] {
        kt::qt::QtBackend::registerViewFactory(std::string(PageView::kViewType),
                                               [](forms::Site& site, QWidget* parent) -> QWidget* {
                                                   // A site with another kind of view yields null here,
                                                   // and the factory then makes no widget.
                                                   auto* view = dynamic_cast<PageView*>(site.view());
                                                   if (!view) return nullptr;
                                                   return new QtPageView(*view, parent);
                                               });
        return true;
    }();
    (void)done;
}

}  // namespace kt::imgedit::qt
