// ktsampledoc FILE [PAGES [DPI]]: writes a sample scanned document (1-bit, G4).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QGuiApplication>

#include "sampledocument.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ktsampledoc FILE [PAGES [DPI]]\n");
        // Exit code 2 means wrong usage, 1 a document that could not be written.
        return 2;
    }
    // Must come before the QGuiApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept; otherwise no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        kt::thumbnail::sample::writeSampleDocument(argv[1], argc > 2 ? std::atoi(argv[2]) : 12,
                                                   argc > 3 ? std::atoi(argv[3]) : 300);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ktsampledoc: %s\n", e.what());
        return 1;
    }
    return 0;
}
