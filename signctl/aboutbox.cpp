#include "aboutbox.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/image.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"

namespace kt::signctl {

std::shared_ptr<const kt::forms::Image> ostrelIcon() {
    static const std::shared_ptr<const kt::forms::Image> icon = [] {
        auto img = std::make_shared<kt::forms::Image>(32, 32, 0xFFFFFFFF);
        QImage view(reinterpret_cast<uchar*>(img->data()), 32, 32, img->bytesPerLine(), QImage::Format_ARGB32);
        QPainter p(&view);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawRect(0, 0, 31, 31);
        QPainterPath path;
        path.moveTo(4, 22);
        path.cubicTo(9, 6, 13, 28, 17, 14);
        path.cubicTo(20, 6, 24, 26, 28, 12);
        p.setPen(QPen(QColor(0x00, 0x00, 0xC0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 1));
        p.drawLine(4, 27, 28, 27);
        return std::shared_ptr<const kt::forms::Image>(std::move(img));
    }();
    return icon;
}

std::shared_ptr<kt::forms::Form> makeAboutBox() {
    using namespace kt::forms;
    std::shared_ptr<Form> form = Form::create("dlgAbout");
    form->setCaption("About Ostrel Control");
    form->setBorderStyle(BorderStyle::FixedDialog);
    form->setControlBox(false);
    form->setMinButton(false);
    form->setMaxButton(false);
    form->move(0, 0, 3900, 1200);

    auto& icon = form->add<PictureBox>("picIcon");
    icon.setBorderStyle(0);
    icon.setPicture(ostrelIcon());
    icon.move(240, 240, 480, 480);

    auto& text = form->add<Label>("lblVersion");
    text.setCaption("Ostrel Control, Version 1.0");
    text.move(960, 360, 1800, 240);

    auto& ok = form->add<CommandButton>("cmdOK");
    ok.setCaption("OK");
    ok.setDefault(true);
    ok.setCancel(true);
    ok.move(2880, 240, 840, 345);
    std::weak_ptr<Form> weak = form;
    ok.onClick.connect([weak] {
        if (auto f = weak.lock()) f->unload();
    });
    return form;
}

void showAboutBox(kt::forms::Control* owner) {
    std::shared_ptr<kt::forms::Form> form = makeAboutBox();
    form->show(kt::forms::ShowMode::Modal, owner);
}

}  // namespace kt::signctl
