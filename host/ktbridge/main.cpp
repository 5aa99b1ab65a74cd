// ktbridge [--port N] [--settings FILE] [--serve DIR [--serve-port N]] [--open PATH]:
// the components for pages in the user's own browser.
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge.h"
#include "host/hostcore/runtimefolder.h"
#include "platform/qt/qtbackend.h"
#include "staticfiles.h"

namespace {

// Hands back the status it was given, so that callers can print the text and leave in one
// statement: help goes to stdout with 0, a wrong command line to stderr with 2.
int usage(std::FILE* out, int status) {
    std::fprintf(out,
                 "usage: ktbridge [--port N] [--settings FILE] [--serve DIR [--serve-port N] [--serve-allow PROGID]...]\n"
                 "                [--open PATH]\n"
                 "  --port N        listen on 127.0.0.1:N and [::1]:N (default: the settings' port, 8731)\n"
                 "  --settings FILE the allowed origins and limits (default $KT_ROOT/ktbridge.conf)\n"
                 "  --serve DIR     also serve the pages of DIR on 127.0.0.1:SERVE-PORT (default 8732),\n"
                 "                  an origin allowed for this run; {{KT_BRIDGE}} in them is the bridge's address\n"
                 "  --serve-allow PROGID  a class that origin may create beyond the deliverables\n"
                 "  --open PATH     open http://127.0.0.1:SERVE-PORT/PATH in the desktop's browser\n");
    return status;
}

}  // namespace

// Returns 2 for a wrong command line or settings file, 1 when a port cannot be listened on,
// otherwise the event loop's own result. The steps depend on each other: the environment before
// Qt, the page server before the bridge, the bridge's address before the pages.
int main(int argc, char** argv) {
    QString settingsFile, serveDir, openPath;
    QStringList serveAllow;
    int port = -1, servePort = 8732;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on to the value, so that the loop's next pass does not read it as an option.
        // After the last argument it gives null and leaves `i` alone.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        // `value()` runs only once a name has matched, so `v` is set in each branch below that
        // uses it. An unknown word takes no value and falls to the last `else`.
        if ((a == "--port" || a == "--settings" || a == "--serve" || a == "--serve-port" || a == "--open" ||
             a == "--serve-allow") && !(v = value())) {
            std::fprintf(stderr, "ktbridge: %s needs a value\n", a.c_str());
            return usage(stderr, 2);
        }
        if (a == "--port") port = std::atoi(v);
        else if (a == "--settings") settingsFile = QString::fromLocal8Bit(v);
        else if (a == "--serve") serveDir = QString::fromLocal8Bit(v);
        else if (a == "--serve-port") servePort = std::atoi(v);
        else if (a == "--serve-allow") serveAllow << QString::fromLocal8Bit(v);
        else if (a == "--open") openPath = QString::fromLocal8Bit(v);
        else {
            std::fprintf(stderr, "ktbridge: unknown argument %s\n", a.c_str());
            return usage(stderr, 2);
        }
    }
    // Must come before the QApplication, which chooses its platform plugin from the environment as
    // it is constructed. A QT_QPA_PLATFORM set by the user is kept.
    const bool platformSet = std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!platformSet && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        // Without a desktop the components' own windows open off screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::fprintf(stderr, "ktbridge: no display; the components' windows open off screen\n");
    }
    kt::hostcore::useRuntimeFolder();
    // With a count of 1 Qt sees just the program's name and does not look at the bridge's options.
    // QApplication keeps a reference to the count, so the variable has to live as long as `app`.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktbridge"));
    // The last page going must not end the bridge.
    QApplication::setQuitOnLastWindowClosed(false);
    kt::qt::QtBackend::install();
    kt::qt::installIoWatches();

    if (settingsFile.isEmpty()) settingsFile = ktbridge::Settings::defaultPath();
    QString error;
    ktbridge::Settings settings = ktbridge::Settings::load(settingsFile, &error);
    // A missing file leaves `error` empty and the defaults in force. Any reported problem ends the
    // start, because the settings returned with it may be incomplete.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "ktbridge: %s\n", qPrintable(error));
        return 2;
    }
    // -1 stands for "not given", so --port 0 still overrides the file and asks for a free port.
    if (port >= 0) settings.port = static_cast<quint16>(port);

    // Listens before the bridge is built: the pages' origin contains the port really obtained,
    // which --serve-port 0 leaves open until now, and the bridge is constructed from settings that
    // must already hold that origin.
    ktbridge::HttpServer pages;
    if (!serveDir.isEmpty()) {
        if (!pages.listen(static_cast<quint16>(servePort), &error)) {
            std::fprintf(stderr, "ktbridge: cannot serve the pages: %s\n", qPrintable(error));
            return 1;
        }
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(pages.port());
        // A rule the file already has for this origin stands as it is. Otherwise one is added in
        // memory, for this run.
        if (!settings.ruleFor(origin)) settings.origins.push_back({origin, serveAllow, {}});
    }
    ktbridge::Bridge bridge(settings);
    if (!bridge.listen(&error)) {
        std::fprintf(stderr, "ktbridge: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "ktbridge: serving %s (settings %s)\n", qPrintable(bridge.baseUrl()), qPrintable(settingsFile));
    // One line for programs that start the bridge on a free port (--port 0).
    std::printf("ktbridge %s", qPrintable(bridge.baseUrl()));
    // Waits for the bridge to listen, since the text put in place of {{KT_BRIDGE}} is its final
    // address.
    if (!serveDir.isEmpty()) {
        ktbridge::serveFiles(pages, serveDir, "{{KT_BRIDGE}}", bridge.baseUrl().toLatin1());
        std::fprintf(stderr, "ktbridge: pages of %s at http://127.0.0.1:%d/\n", qPrintable(serveDir), pages.port());
        std::printf(" pages http://127.0.0.1:%d", pages.port());
    }
    std::printf("\n");
    // stdout is fully buffered when it is a pipe, and `exec()` does not return while the bridge
    // runs. Without the flush a program reading the line would keep waiting for it.
    std::fflush(stdout);
    if (!openPath.isEmpty()) {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/%2").arg(pages.port()).arg(openPath));
        // Failing to open a browser is not fatal: the address is printed for the user and the
        // bridge goes on.
        if (!QDesktopServices::openUrl(url)) std::fprintf(stderr, "ktbridge: open %s in a browser\n", qPrintable(url.toString()));
    }
    return app.exec();
}
