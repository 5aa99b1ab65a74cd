// Screenshots of KtOstrel at work, taken with the Qt backend (run it under
// QT_QPA_PLATFORM=offscreen or on a desktop):
//
//   build/bin/signctl_shots OUTPUT-FOLDER
//
// writes control.png (the strokes of two signers and a seal), toolbar-menu.png (the
// floating toolbar with its width menu open, the menu below its button) and zoom.png
// (the zoom window with the same signatures enlarged and a stroke drawn there),
// control-after-zoom.png (that stroke back in the control) and cursors.png (the
// cursors at 1x and 2x on light and dark surfaces).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/input.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "signctl/ostrel.h"
#include "signctl/signart.h"
#include "signctl/signtoolbar.h"
#include "signctl/signzoom.h"

namespace {

using kt::signctl::CSignLine;
using kt::signctl::Ostrel;
namespace forms = kt::forms;

/// A signature-like stroke of `owner` in the control's frame.
void scribble(Ostrel& c, int owner, int x0, int y0, int w, int h, std::uint32_t color, int width, double phase) {
    auto l = std::make_unique<CSignLine>();
    l->ownerId = owner;
    l->color = color;
    l->width = width;
    l->fw = c.clientWidth();
    l->fh = c.clientHeight();
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0;
        l->points.push_back({x0 + int(t * w), y0 + int(h / 2 + h / 2 * std::sin(t * 9 + phase) * std::cos(t * 3))});
    }
    c.store().lines.push_back(std::move(l));
}

QImage grab(const forms::Control& control) {
    const std::string tmp = "/tmp/kt-signshot-part.png";
    forms::app().backend().screenshot(control, tmp);
    return QImage(QString::fromStdString(tmp));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    QApplication app(argc, argv);
    kt::qt::QtBackend::install();

    auto host = forms::Form::create("frmShots");
    host->setScaleMode(forms::ScaleMode::Pixels);
    host->setCaption("KtOstrel");
    const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
    host->move(200 * tx, 200 * ty, 416 * tx, 216 * ty);
    kt::Ref<Ostrel> c(new Ostrel);
    host->adopt(c->userControl());
    c->userControl()->move(8, 8, 400, 200);
    host->show();
    c->put("EntryID", kt::Variant(std::int32_t(1)));
    c->put("SealEntryID", kt::Variant(std::int32_t(1)));

    // Signer 2 (another person, blue), signer 1 (the current one, black), and a seal.
    scribble(*c, 2, 30, 30, 150, 50, 0xFF0000, 2, 0.0);
    scribble(*c, 2, 40, 90, 120, 30, 0xFF0000, 2, 1.5);
    kt::forms::Ui ui(*host);
    const std::string name = c->userControl()->name();
    // The current signer signs with the mouse.
    ui.mouseDown(name, {220, 120});
    for (int i = 1; i <= 40; ++i) {
        const double t = i / 40.0;
        ui.mouseMove(name, {float(220 + t * 150), float(140 + 30 * std::sin(t * 10))});
    }
    ui.mouseUp(name, {370, 140});
    {
        auto seal = std::make_unique<kt::signctl::CSignImage>();
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 3));
        p.drawEllipse(QRectF(2, 2, 44, 44));
        p.setFont(QFont("WenQuanYi Zen Hei", 13, QFont::Bold));
        p.setPen(QColor(0xD0, 0x20, 0x20));
        p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, "同意");
        p.end();
        const std::string sealFile = out + "/seal.png";
        img.save(QString::fromStdString(sealFile));
        c->put("BJava", kt::Variant(true));
        c->tools().sealType = 0;
        c->tools().sealPicture->loadFromFile(sealFile);
        c->tools().mode = kt::signctl::ToolMode::Seal;
        ui.mouseDown(name, {320, 60});
        ui.mouseUp(name, {320, 60});
        c->tools().mode = kt::signctl::ToolMode::Pen;
    }
    forms::app().backend().screenshot(*host, out + "/control.png");

    // The toolbar with its width menu open: the toolbar and the menu, where they are.
    ui.mouseDown(name, {100, 100}, forms::MouseButton::Right);
    ui.mouseUp(name, {100, 100}, forms::MouseButton::Right);
    kt::signctl::CSignMiniFrame& bar = c->surface().toolBar();
    QTimer::singleShot(300, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        const QImage barImage = grab(bar.frame());
        const forms::Rect barRect = bar.frame().screenRect();
        QImage shot(std::max(barImage.width(), 200), barImage.height() + (menu ? menu->height() : 0) + 8,
                    QImage::Format_RGB32);
        shot.fill(QColor(0xE8, 0xE8, 0xE8));
        QPainter p(&shot);
        p.drawImage(0, 0, barImage);
        if (menu) {
            const QPoint at = menu->mapToGlobal(QPoint(0, 0));
            p.drawPixmap(at.x() - barRect.left, at.y() - barRect.top, menu->grab());
            menu->close();
        }
        p.end();
        shot.save(QString::fromStdString(out + "/toolbar-menu.png"));
    });
    bar.dropDown(kt::signctl::cmd::kWidth);

    // The zoom window: a stroke drawn in it, then a screenshot, then closed.
    QTimer::singleShot(300, [&] {
        for (forms::Form* f : forms::app().forms()) {
            if (f->caption() != "放大显示") continue;
            forms::Ui zoom(*f);
            zoom.drag("zoom", {500, 250}, {760, 330}, forms::MouseButton::Left, 0, 12);
            forms::app().backend().screenshot(*f, out + "/zoom.png");
            zoom.setFocus("zoom");
            zoom.pressKey(forms::KeyCode::Escape);
        }
    });
    c->openZoom();
    forms::app().backend().screenshot(*host, out + "/control-after-zoom.png");

    // The cursors at 1x and 2x, on white and on a dark surface.
    {
        QImage sheet(4 * 80, 2 * 80, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.fillRect(QRect(0, 80, sheet.width(), 80), QColor(0x30, 0x30, 0x30));
        const kt::signctl::CursorKind kinds[] = {kt::signctl::CursorKind::Pen, kt::signctl::CursorKind::BigEraser,
                                                 kt::signctl::CursorKind::SmallEraser, kt::signctl::CursorKind::Seal};
        for (int k = 0; k < 4; ++k)
            for (int scale = 1; scale <= 2; ++scale) {
                const kt::signctl::CursorPicture c = kt::signctl::signCursor(kinds[k], scale);
                const QImage img(reinterpret_cast<const uchar*>(c.image->data()), c.image->width(), c.image->height(),
                                 c.image->bytesPerLine(), QImage::Format_ARGB32);
                const int x = k * 80 + (scale == 1 ? 4 : 10), y = scale == 1 ? 4 : 12;
                p.drawImage(x, y + (scale == 1 ? 0 : 0), img);
                p.drawImage(x, 80 + y, img);
            }
        p.end();
        sheet.save(QString::fromStdString(out + "/cursors.png"));
    }
    std::printf("%s\n", c->signXmlNode() ? c->signXmlNode()->get("xml").toUtf8().c_str() : "(no XML service)");
    return 0;
}
