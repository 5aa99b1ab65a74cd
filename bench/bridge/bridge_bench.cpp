// bench_bridge [N]: the bridge in headless Chromium, measured in the page.
//   call    a trivial synchronous call (a property get) against a synchronous GET of
//           a static file from the bridge (its page script): aim at most 1.5x
//   stroke  a stroke segment from pointer event to the canvas frame that shows it,
//           against two frames at 60 Hz (33.3 ms): aim at most 1x
// Medians of N rounds (default 500) and of 160 stroke segments.
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "host/ktbridge/tests/support/browsertest.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    // A data root of its own with every server of the build tree registered.
    QTemporaryDir root;
    for (const QString& f : QDir(QStringLiteral(KT_SERVER_DIR)).entryList(QDir::Files)) {
        QProcess reg;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT_ROOT"), root.path());
        reg.setProcessEnvironment(env);
        reg.start(QStringLiteral(KTREGSVR), {QStringLiteral("/s"), QStringLiteral(KT_SERVER_DIR "/") + f});
        reg.waitForFinished(30000);
    }
    ktbridge::testing::BridgeProcess bridge({QStringLiteral("event-timeout 30\n"), QStringLiteral(BENCH_PAGES), {}, root.path()});
    if (!bridge.ok()) {
        std::fprintf(stderr, "bench_bridge: %s\n", qPrintable(bridge.failure()));
        return 1;
    }
    ktbridge::testing::Chromium browser;
    QString why;
    if (!browser.start(&why)) {
        std::fprintf(stderr, "bench_bridge: %s\n", qPrintable(why));
        return 1;
    }
    const QString s = browser.open(bridge.pagesUrl(QStringLiteral("bench.html?n=%1").arg(n)));
    const QJsonObject r = browser.results(s, 600000).toObject();
    if (r.contains(QLatin1String("exception")) || r.isEmpty()) {
        std::fprintf(stderr, "bench_bridge: the page failed: %s\n", QJsonDocument(r).toJson().constData());
        return 1;
    }
    const double fetch = r.value("fetchMedian").toDouble(), call = r.value("callMedian").toDouble();
    const double stroke = r.value("strokeMedian").toDouble();
    std::printf("Chromium, medians (p95) of %d rounds; performance.now() is coarsened to 0.1 ms\n", n);
    std::printf("  sync GET of the bridge's script    %7.2f ms (%.2f)\n", fetch, r.value("fetchP95").toDouble());
    std::printf("  trivial sync call (property get)   %7.2f ms (%.2f)\n", call, r.value("callP95").toDouble());
    std::printf("  stroke segment to canvas frame     %7.2f ms (%.2f), %d segments (%d without a frame), %d curves signed\n",
                stroke, r.value("strokeP95").toDouble(), r.value("strokes").toInt(), r.value("missed").toInt(),
                r.value("curves").toInt());
    std::printf("ratios (median)\n");
    std::printf("  call / static fetch      %.2f   (aim <= 1.5)\n", call / fetch);
    std::printf("  stroke / two 60 Hz frames %.2f   (aim <= 1.0)\n", stroke / (2000.0 / 60.0));
    return 0;
}
