// kthost [--headless] PAGE.js [ARG...]: runs a host page in JavaScript with the
// automation objects of the registry, in a window or headless.
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/hostcore/runtimefolder.h"
#include "page.h"
#include "platform/forms/application.h"
#include "platform/qt/qtbackend.h"

namespace {

int usage(std::FILE* out, int status) {
    std::fprintf(out,
                 "usage: kthost [--headless] PAGE.js [ARG...]\n"
                 "  --headless  run without a window: message boxes and dialogs take their\n"
                 "              answers from host.answers; screenshots need\n"
                 "              QT_QPA_PLATFORM=offscreen (the default headless)\n"
                 "The page's arguments are in host.args. Servers come from the registry of\n"
                 "KT_ROOT (register them with ktregsvr).\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    int pageAt = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return usage(stdout, 0);
        } else if (argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] == 0) {
            if (i + 1 < argc) pageAt = i + 1;
            break;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "kthost: unknown option %s\n", argv[i]);
            return usage(stderr, 2);
        } else {
            pageAt = i;
            break;
        }
    }
    if (pageAt < 0) return usage(stderr, 2);

    // Headless, nothing may open a window; offscreen still paints for screenshots.
    const bool platformSet = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (headless && !platformSet) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt aborts when it finds no display; say so plainly instead.
    if (!headless && !platformSet && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "kthost: no display (DISPLAY and WAYLAND_DISPLAY are unset); run the page with --headless\n");
        return 2;
    }
    kt::hostcore::useRuntimeFolder();
    // Qt sees only the program name: the page's arguments are the page's.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kthost"));

    QStringList args;
    for (int i = pageAt + 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const QString file = QString::fromLocal8Bit(argv[pageAt]);

    // Headless the control framework keeps its own backend: no widget is made until
    // a page asks for a screenshot.
    if (!headless) kt::qt::QtBackend::install();
    // Devices a page listens to (a serial port) are heard in Qt's loop in both modes.
    kt::qt::installIoWatches();
    kthost::Page page(headless ? kthost::PageMode::Headless : kthost::PageMode::Window);
    return page.run(file, args);
}
