// Test support: a headless application, a control placed at a pixel size, an event
// recorder and small builders of strokes and seal pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "common/dispatch.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"
#include "signctl/ostrel.h"

namespace kt::signctl::support {

/// Records the events a control fires; answers GetSeal with `sealAnswer`.
class EventRecorder : public kt::Dispatch {
public:
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args args) override {
        ids.push_back(id);
        if (!args.empty() && args[0].isByRef()) args[0].deref() = kt::Variant(sealAnswer);
        return {};
    }
    int count(kt::DispId id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<kt::DispId> ids;
    std::string sealAnswer;
};

class OstrelTest : public ::testing::Test {
protected:
    void SetUp() override {
        kt::forms::app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        m_form = kt::forms::Form::create("frmHost");
        m_form->setScaleMode(kt::forms::ScaleMode::Pixels);
    }
    void TearDown() override { m_form.reset(); }

    kt::forms::HeadlessBackend& headless() { return *kt::forms::app().headless(); }

    /// A control on the host form, sized cx x cy pixels.
    kt::Ref<Ostrel> make(int cx, int cy) {
        kt::Ref<Ostrel> c(new Ostrel);
        m_form->adopt(c->userControl());
        resize(*c, cx, cy);
        return c;
    }
    void resize(Ostrel& c, int cx, int cy) { c.userControl()->move(0, 0, float(cx), float(cy)); }

    kt::Ref<EventRecorder> listen(Ostrel& c) {
        kt::Ref<EventRecorder> r(new EventRecorder);
        c.advise(r);
        return r;
    }

    std::shared_ptr<kt::forms::Form> m_form;
};

/// A stroke of `owner` in the frame fw x fh.
inline std::unique_ptr<CSignLine> stroke(std::int32_t owner, std::vector<CSignPoint> points, int fw = 400, int fh = 200,
                                         std::uint32_t color = 0x0000FF, int width = 2) {
    auto l = std::make_unique<CSignLine>();
    l->ownerId = owner;
    l->points = std::move(points);
    l->fw = fw;
    l->fh = fh;
    l->color = color;
    l->width = width;
    return l;
}

/// The bytes of a picture file of `w` x `h` filled with `argb`, in Qt's `format`.
inline std::vector<std::uint8_t> pictureFile(int w, int h, QRgb argb, const char* format = "BMP") {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(argb);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return {data.begin(), data.end()};
}

/// A seal of `owner` at (x, y) holding a w x h picture.
inline std::unique_ptr<CSignImage> seal(std::int32_t owner, int x, int y, int w, int h, QRgb argb = 0xFFFF0000) {
    auto s = std::make_unique<CSignImage>();
    s->ownerId = owner;
    s->x = x;
    s->y = y;
    s->w = w;
    s->h = h;
    s->fw = 400;
    s->fh = 200;
    s->loadFromBytes(pictureFile(w, h, argb));
    return s;
}

}  // namespace kt::signctl::support
