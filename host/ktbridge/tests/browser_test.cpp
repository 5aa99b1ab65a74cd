// Pages in headless Chromium against the bridge, served from another local port:
// synchronous calls with events and the promise form, the checks a browser meets
// (foreign origin, stolen token, rebound name), the signature control in a canvas
// signed with the pointer, the scan control paged by clicks (screenshots), and a
// page closed in the middle of an event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "host/ktbridge/tests/support/browsertest.h"

using ktbridge::testing::BridgeProcess;
using ktbridge::testing::Chromium;

namespace {

constexpr int QGuiApplicationDoubleClickPause = 500;  // Qt's double-click interval is 400 ms

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string text(const QJsonValue& v) { return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString(); }

class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ktbridge_browser_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        // The scan control's sample document, where the page's control looks for it.
        const QString folder = QStringLiteral(KTBRIDGE_ROOT "/drive_c/scanctl-example");
        QDir().mkpath(folder);
        QFile::remove(folder + "/scan.tif");
        QFile::copy(QStringLiteral(KT_SOURCE_DIR "/examples/scanctl/sample.tif"), folder + "/scan.tif");
        bridge = new BridgeProcess({QStringLiteral("event-timeout 20\nturn-timeout 5\n"), QStringLiteral(KTBRIDGE_PAGES),
                                    {QStringLiteral("KtHostTest.Probe"), QStringLiteral("KtHostTest.Panel")}, QStringLiteral(KTBRIDGE_ROOT)});
        browser = new Chromium;
        QString why;
        if (!browser->start(&why)) {
            skipReason = why.toStdString();
            delete browser;
            browser = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete browser;
        delete bridge;
        browser = nullptr;
        bridge = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(bridge->ok()) << bridge->failure().toStdString();
        if (!browser) GTEST_SKIP() << "Chromium cannot start: " << skipReason;
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "ktbridge log:\n%s\n", bridge->log().constData());
    }

    static QString page(const QString& path) { return bridge->pagesUrl(path); }
    /// Screenshots of the pages land in the build tree, screenshots/bridge-*.png (or in KTBRIDGE_SHOTS).
    static void saveShot(const QString& session, const QString& name) {
        const QString dir = qEnvironmentVariableIsSet("KTBRIDGE_SHOTS") ? qEnvironmentVariable("KTBRIDGE_SHOTS")
                                                                          : QStringLiteral(KT_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        QFile f(dir + QLatin1String("/bridge-") + name);
        if (f.open(QIODevice::WriteOnly)) f.write(browser->screenshot(session));
    }

    static inline BridgeProcess* bridge = nullptr;
    static inline Chromium* browser = nullptr;
    static inline std::string skipReason;
};

TEST_F(BrowserTest, SynchronousCallsEventsNestedCallsAndPromises) {
    const QString s = browser->open(page("calls.html"));
    ASSERT_FALSE(s.isEmpty());
    const QJsonObject r = browser->results(s).toObject();
    ASSERT_FALSE(r.contains("exception")) << r.value("exception").toString().toStdString();
    EXPECT_EQ(r.value("greet").toString(), "你好, 世界");
    EXPECT_EQ(r.value("twice").toInt(), 42);
    EXPECT_EQ(text(r.value("values")), text(QJsonArray{"I4:7", "R8:1.5", "BOOL:True", "bstr:61 00 62 00", "null", "missing", "date:2006/1/4 9:05:07",
                          "bytes:01 02", "array:[I4:1,bstr:61 00]", "missing"}));
    EXPECT_EQ(r.value("bytes").toArray(), (QJsonArray{0, 1, 2}));
    EXPECT_EQ(r.value("binary").toString(), "bstr:41 42 43");
    EXPECT_EQ(r.value("date").toInt(), 5);
    EXPECT_EQ(r.value("field").toInt(), 42);
    EXPECT_EQ(r.value("child").toString(), "child");
    EXPECT_EQ(r.value("name").toString(), "新名");
    EXPECT_EQ(r.value("cell").toString(), "格");
    EXPECT_EQ(r.value("names").toArray(), (QJsonArray{"ENTR_ID", "NAME"}));

    EXPECT_EQ(r.value("change").toString(), "收到!");
    EXPECT_EQ(r.value("cancelled").toString(), "cancelled");
    EXPECT_EQ(r.value("nested").toString(), "len*2=6 内!");
    EXPECT_EQ(r.value("ticks").toArray(), (QJsonArray{1, 2, 3}));
    EXPECT_EQ(r.value("threw").toString(), "boom");
    EXPECT_EQ(r.value("after").toString(), "still");
    EXPECT_EQ(r.value("detached").toString(), "quiet");
    EXPECT_EQ(r.value("fail").toArray(), (QJsonArray{-2146828235, "文件未找到", "KtHostTest"}));
    EXPECT_EQ(r.value("nosuch").toInt(), -2146827850);  // 438
    EXPECT_EQ(r.value("fso").toInt(), -2146827859);     // 429: not allowed for this origin

    EXPECT_EQ(r.value("asyncGreet").toString(), "你好, 异步");
    EXPECT_EQ(r.value("asyncTwice").toInt(), 10);
    EXPECT_EQ(r.value("asyncChange").toString(), "async:y:1");
    EXPECT_EQ(r.value("asyncName").toString(), "异步名");
    EXPECT_EQ(r.value("asyncFail").toInt(), -2146828283);
    EXPECT_EQ(r.value("asyncOfSync").toString(), "同一个");
    EXPECT_TRUE(r.value("leftAlone").toBool());
    EXPECT_EQ(r.value("placed").toString(), "CANVAS");
    EXPECT_EQ(r.value("placedParam").toString(), "参数");
    EXPECT_EQ(r.value("placedText").toString(), "异步控件");
}

TEST_F(BrowserTest, ForeignOriginStolenTokenAndReboundNameAreRefused) {
    // A token an allowed page holds (taken here the way a page would get one).
    const auto got = ktbridge::testing::request(bridge->port(), "POST", "/session",
                                                {{"Origin", QStringLiteral("http://127.0.0.1:%1").arg(bridge->pagesPort()).toLatin1()}}, "");
    const QString token = QJsonDocument::fromJson(got.body).object().value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    // The same pages, from an origin the bridge does not list (localhost is not 127.0.0.1).
    const QString s = browser->open(QStringLiteral("http://localhost:%1/foreign.html#%2").arg(bridge->pagesPort()).arg(token));
    const QJsonObject r = browser->results(s).toObject();
    EXPECT_TRUE(r.value("create").toString().contains("refused this page")) << text(r);
    EXPECT_TRUE(r.value("stolen").toString().startsWith("refused")) << text(r);
    EXPECT_TRUE(r.value("session").toString().startsWith("refused")) << text(r);

    // A name rebound to 127.0.0.1 reaches the bridge and is not served.
    const QString rebound = browser->open(QStringLiteral("http://rebound.test:%1/kt-bridge.js").arg(bridge->port()));
    pause(300);
    const QJsonValue body = browser->evaluate(rebound, "document.body ? document.body.innerText : ''");
    EXPECT_TRUE(body.toString().contains("not the bridge's own address")) << text(body);
}

TEST_F(BrowserTest, ASignatureDrawnWithThePointerComesBackFromSignXmlNode) {
    QString target;
    const QString s = browser->open(page("sign.html"), &target);
    const QJsonObject rect = browser->results(s).toObject();
    ASSERT_FALSE(rect.contains("exception")) << text(rect);
    ASSERT_EQ(rect.value("width").toDouble(), 402);  // 400 and the border
    const double left = rect.value("left").toDouble() + 1, top = rect.value("top").toDouble() + 1;
    EXPECT_EQ(browser->evaluate(s, "sig.SignXmlNode.selectNodes('curve').length").toInt(), 0);

    // A stroke from (60,60) to (300,140) in the control's pixels, by real pointer input.
    browser->mouse(s, "mouseMoved", left + 60, top + 60, false);
    browser->mouse(s, "mousePressed", left + 60, top + 60, true);
    for (int i = 1; i <= 12; ++i) browser->mouse(s, "mouseMoved", left + 60 + 20 * i, top + 60 + 80 * i / 12.0, true);
    browser->mouse(s, "mouseReleased", left + 300, top + 140, false);

    const QJsonValue curves = browser->evaluate(s, "sig.SignXmlNode.selectNodes('curve').length");
    EXPECT_EQ(curves.toInt(), 1) << text(curves);
    const QString points = browser->evaluate(s, "sig.SignXmlNode.selectSingleNode('curve/ps').xml").toString();
    EXPECT_TRUE(points.contains("<p>60,60</p>")) << points.toStdString();
    EXPECT_TRUE(points.contains("<p>300,140</p>")) << points.toStdString();
    EXPECT_GE(browser->evaluate(s, "window.changes").toInt(), 1);
    // The stroke is in the canvas too: ink along its middle, none far from it.
    QJsonValue ink;
    for (int i = 0; i < 100 && ink.toInt() == 0; ++i, pause(20)) ink = browser->evaluate(s, "inkIn(170, 90, 20, 20)");
    EXPECT_GT(ink.toInt(), 0);
    EXPECT_EQ(browser->evaluate(s, "inkIn(20, 150, 30, 30)").toInt(), 0);
    saveShot(s, "signature.png");
    browser->close(target);
}

TEST_F(BrowserTest, TypingAndClickingInACanvasRaiseAnEventThePageAnswers) {
    QString target;
    const QString s = browser->open(page("panel.html"), &target);
    const QJsonObject rect = browser->results(s).toObject();
    ASSERT_FALSE(rect.contains("exception")) << text(rect);
    const double left = rect.value("left").toDouble(), top = rect.value("top").toDouble();
    auto click = [&](double x, double y) {
        browser->mouse(s, "mouseMoved", left + x, top + y, false);
        browser->mouse(s, "mousePressed", left + x, top + y, true);
        browser->mouse(s, "mouseReleased", left + x, top + y, false);
    };
    click(80, 20);  // the text box
    for (const char* key : {"A", "b", "1"}) {
        browser->command("Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", key}, {"text", key}}, s);
        browser->command("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", key}}, s);
    }
    EXPECT_EQ(browser->evaluate(s, "panel.Text").toString(), "Ab1");
    pause(QGuiApplicationDoubleClickPause);
    click(208, 20);  // 确定
    QJsonValue status;
    for (int i = 0; i < 100 && status.toString().isEmpty(); ++i, pause(20)) status = browser->evaluate(s, "panel.Status");
    EXPECT_EQ(status.toString(), "Ab1 (页面)") << text(browser->evaluate(s, "JSON.stringify([window.okEvents, panel.Text, panel.Status])"));
    EXPECT_EQ(browser->evaluate(s, "window.okEvents.join()").toString(), "Ab1");
    saveShot(s, "panel.png");
    // Laid out larger by the page, the control is drawn at the new size.
    browser->evaluate(s, "panel.style.width = '320px'; panel.style.height = '90px'; 0");
    QJsonValue width;
    for (int i = 0; i < 100 && width.toInt() != 320; ++i, pause(20)) width = browser->evaluate(s, "panel.width");
    EXPECT_EQ(width.toInt(), 320);
    EXPECT_EQ(browser->evaluate(s, "panel.height").toInt(), 90);
    browser->close(target);
}

TEST_F(BrowserTest, TheScanControlPagedByClicks) {
    QString target;
    const QString s = browser->open(page("scan.html"), &target);
    const QJsonObject rect = browser->results(s).toObject();
    ASSERT_FALSE(rect.contains("exception")) << text(rect);
    const double left = rect.value("left").toDouble(), top = rect.value("top").toDouble();
    pause(500);  // the thumbnails come in the background
    auto save = [&](const char* name) { saveShot(s, name); };
    save("scan-page1.png");
    // The page box (around "1/6") and the page view, before and after two clicks on
    // the next-page tool of the toolbar.
    const QString box = "regionSum(355, 2, 60, 18)", view = "regionSum(200, 40, 740, 560)";
    const double boxBefore = browser->evaluate(s, box).toDouble(), viewBefore = browser->evaluate(s, view).toDouble();
    for (int i = 0; i < 2; ++i) {
        browser->mouse(s, "mouseMoved", left + 423, top + 11, false);
        browser->mouse(s, "mousePressed", left + 423, top + 11, true);
        browser->mouse(s, "mouseReleased", left + 423, top + 11, false);
        pause(QGuiApplicationDoubleClickPause);  // two clicks, not a double click
    }
    // A call after the clicks sees them handled; the frames follow.
    EXPECT_EQ(browser->evaluate(s, "ocr.strOcrFile").toString(), "scan.tif");
    pause(300);
    EXPECT_NE(browser->evaluate(s, box).toDouble(), boxBefore);
    EXPECT_NE(browser->evaluate(s, view).toDouble(), viewBefore);
    save("scan-paged.png");
    browser->close(target);
}

TEST_F(BrowserTest, TheExamplePageShowsItsControls) {
    BridgeProcess example({QStringLiteral("event-timeout 20\n"), QStringLiteral(KT_SOURCE_DIR "/examples/bridge"), {},
                           QStringLiteral(KTBRIDGE_ROOT)});
    ASSERT_TRUE(example.ok()) << example.failure().toStdString();
    QString target;
    const QString s = browser->open(example.pagesUrl("index.html"), &target);
    QJsonValue status;
    for (int i = 0; i < 100 && !status.toString().contains("会话"); ++i, pause(20))
        status = browser->evaluate(s, "document.getElementById('status').textContent");
    EXPECT_TRUE(status.toString().contains("会话")) << text(status);
    // The thumbnail strip of the scan control has its thumbnails drawn (not one colour).
    QJsonValue distinct;
    const QString colours = "(() => { const d = ocr.getContext('2d').getImageData(40, 60, 120, 160).data; const s = new Set();"
                            " for (let i = 0; i < d.length; i += 4) s.add(d[i] + ',' + d[i+1] + ',' + d[i+2]); return s.size; })()";
    for (int i = 0; i < 100 && distinct.toInt() < 3; ++i, pause(20)) distinct = browser->evaluate(s, colours);
    EXPECT_GE(distinct.toInt(), 3);
    saveShot(s, "example.png");
    browser->close(target);
}

TEST_F(BrowserTest, APageClosedInTheMiddleOfAnEventLeavesTheBridgeServing) {
    QString target;
    const QString s = browser->open(page("close.html"), &target);
    EXPECT_EQ(browser->results(s).toString(), "armed");
    pause(800);  // the page is inside its handler now, for good
    QElapsedTimer t;
    t.start();
    browser->close(target);
    const QString next = browser->open(page("calls.html"));
    const QJsonObject r = browser->results(next, 30000).toObject();
    EXPECT_EQ(r.value("greet").toString(), "你好, 世界") << text(r);
    // Served well before the event timeout (20 s): the bridge saw the page go.
    EXPECT_LT(t.elapsed(), 10000);
}

}  // namespace
