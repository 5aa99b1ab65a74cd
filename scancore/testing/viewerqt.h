// Test support for the controls built on the viewing core, shown by the Qt backend
// (off-screen): waiting for the thumbnail strips, clicks on toolbar tools through the
// input simulation, screenshots into the build tree and how much ink they hold.
#pragma once

#include <QImage>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "common/convert.h"
#include "platform/forms/application.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "scancore/viewercore.h"

namespace kt::scancore::test {

/// Runs the event loop until every control's strip has all its thumbnails (5 s at
/// most), then lets the faces repaint.
inline void settle(qt::QtBackend& backend, std::initializer_list<ViewerCore*> controls) {
    for (ViewerCore* c : controls) {
        Dispatch& strip = c->imgIndex();
        for (int i = 0; i < 5000 && CLng(strip.get("ThumbsDone")) < CLng(strip.get("ThumbCount")); ++i) {
            backend.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (int i = 0; i < 20; ++i) backend.processEvents();
}

/// A left press and release on the tool `key`, through the toolbar's site of the
/// control placed in `root`.
inline void clickTool(forms::Container& root, ViewerCore& c, const std::string& key) {
    Dispatch& t = c.tool(key);
    const float tpp = forms::app().screen().twipsPerPixelX();
    const forms::PointF p{(CLng(t.get("Left")) + 8) * tpp, (CLng(t.get("Top")) + 10) * tpp};
    forms::Ui ui(root);
    const std::string bar = c.surface()->name() + ".KttbrControl";
    ui.mouseDown(bar, p);
    ui.mouseUp(bar, p);
}

/// A screenshot of `control` written as build/screenshots/NAME and read back.
inline QImage screenshot(qt::QtBackend& backend, const forms::Control& control, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const std::filesystem::path p = dir / name;
    backend.screenshot(control, p.string());
    return QImage(QString::fromStdString(p.string()));
}

/// Share of dark pixels in a rectangle of an image.
inline double ink(const QImage& img, QRect r) {
    int dark = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2, ++all)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    return all ? double(dark) / all : 0;
}

}  // namespace kt::scancore::test
