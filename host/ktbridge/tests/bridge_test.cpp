// The bridge's protocol and its checks, with a plain HTTP client that sends what
// a browser would and what an attacker could: Host and Origin checks, tokens bound
// to their origin, classes per origin, objects per session, events answered (or
// not) by the page, nested calls and their depth, turns between sessions, bounded
// waits, what is refused before a body is read, connection and canvas limits, the
// WebSocket's checks.
//
// Contents:
//   checks of every request - Host, Origin, tokens, classes, objects, heads judged
//                             before bodies, canvas limits, the WebSocket's checks
//   calls and events        - events as answers, depth, peers that pour or leave,
//                             turns, timeouts, values
//   settings                - malformed lines
//   connections             - the cap and the idle timeout
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "host/ktbridge/settings.h"
#include "host/ktbridge/tests/support/browsertest.h"

using ktbridge::testing::BridgeProcess;
using ktbridge::testing::Connection;
using ktbridge::testing::exchange;
using ktbridge::testing::RawResponse;
using ktbridge::testing::request;

namespace {

constexpr const char* kA = "http://app-a.test";
constexpr const char* kB = "https://app-b.test:8443";
constexpr const char* kC = "http://app-c.test";

QString settingsText() {
    return QStringLiteral(
        "# the tests' origins\n"
        "event-timeout 1.5\n"
        "turn-timeout 0.5\n"
        "origin http://app-a.test +KtHostTest.Probe +KtHostTest.Panel\n"
        "origin https://APP-B.test:8443/ +KtHostTest.Probe +Scripting.FileSystemObject +KtFileAccess.KtFileSys +ktwshell.ktwscript\n"
        "origin http://app-c.test -KtFileAccess.KtGUID\n");
}

QJsonObject json(const RawResponse& r) { return QJsonDocument::fromJson(r.body).object(); }

/// A blocking socket connected to the bridge, for bytes no request helper sends; -1 on failure.
int socketTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bridge = new BridgeProcess({settingsText(), {}, {}, QStringLiteral(KTBRIDGE_ROOT)});
    }
    static void TearDownTestSuite() {
        delete bridge;
        bridge = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(bridge->ok()) << bridge->failure().toStdString(); }

    static quint16 port() { return bridge->port(); }

    static QByteArray session(const char* origin) {
        const RawResponse r = request(port(), "POST", "/session", {{"Origin", origin}}, "");
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return json(r).value("token").toString().toLatin1();
    }

    static RawResponse call(const char* origin, const QByteArray& token, const QJsonObject& op) {
        return request(port(), "POST", "/call", {{"Origin", origin}, {"X-Kt-Token", token}, {"Content-Type", "application/json"}},
                       QJsonDocument(op).toJson(QJsonDocument::Compact));
    }

    static inline BridgeProcess* bridge = nullptr;
};

// --- checks of every request -----------------------------------------------------------------------

TEST_F(BridgeTest, OnlyTheBridgesOwnHostIsServed) {
    const QByteArray p = QByteArray::number(port());
    struct Case {
        QByteArray host;
        int status;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1:" + p, 200}, {"localhost:" + p, 200}, {"[::1]:" + p, 200},
                                           {"rebound.test:" + p, 421}, {"127.0.0.1:1" + p, 421}, {"127.0.0.1", 421},
                                           {"LOCALHOST:" + p, 200}, {"", 421}}) {
        EXPECT_EQ(request(port(), "GET", "/kt-bridge.js", {{"Host", c.host}}).status, c.status) << c.host.toStdString();
    }
    // A rebound name cannot start a session either, whatever Origin it sends.
    EXPECT_EQ(request(port(), "POST", "/session", {{"Host", "rebound.test:" + p}, {"Origin", kA}}, "").status, 421);
}

TEST_F(BridgeTest, SessionsOnlyForListedOriginsWithTheirOwnCorsHeader) {
    const RawResponse ok = request(port(), "POST", "/session", {{"Origin", kA}}, "");
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.header("Access-Control-Allow-Origin"), QByteArray(kA));
    EXPECT_EQ(json(ok).value("token").toString().size(), 43);  // 32 random bytes, base64url
    // The origin as browsers send it matches the administrator's spelling of it.
    EXPECT_EQ(request(port(), "POST", "/session", {{"Origin", kB}}, "").status, 200);

    for (const char* origin : {"http://evil.test", "null", "http://app-a.test:8080", "https://app-a.test", ""}) {
        const RawResponse r = request(port(), "POST", "/session", {{"Origin", origin}}, "");
        EXPECT_EQ(r.status, 403) << origin;
        EXPECT_TRUE(r.header("Access-Control-Allow-Origin").isEmpty()) << origin;
    }
    const RawResponse pre = request(port(), "OPTIONS", "/call", {{"Origin", kA}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(pre.status, 204);
    EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), QByteArray(kA));
    EXPECT_EQ(pre.header("Access-Control-Max-Age"), QByteArray("600"));
    EXPECT_EQ(request(port(), "OPTIONS", "/call", {{"Origin", "http://evil.test"}}).status, 403);
}

TEST_F(BridgeTest, ATokenWorksOnlyForItsOrigin) {
    const QByteArray a = session(kA);
    const QJsonObject create{{"op", "create"}, {"progId", "KtHostTest.Probe"}};
    EXPECT_EQ(call(kA, a, create).status, 200);
    EXPECT_EQ(call(kA, "", create).status, 403);              // no token
    EXPECT_EQ(call(kA, a + "x", create).status, 403);         // a wrong one
    EXPECT_EQ(call(kB, a, create).status, 403);               // another allowed origin's page holding it
    EXPECT_EQ(call("http://evil.test", a, create).status, 403);
    EXPECT_EQ(request(port(), "POST", "/call", {{"X-Kt-Token", a}}, QJsonDocument(create).toJson()).status, 403);  // no Origin
}

TEST_F(BridgeTest, EachOriginCreatesOnlyItsClasses) {
    const QByteArray a = session(kA), b = session(kB), c = session(kC);
    struct Case {
        const char* origin;
        QByteArray token;
        const char* progId;
        bool allowed;
    };
    for (const Case& t : std::vector<Case>{{kA, a, "KtHostTest.Probe", true},
                                           {kA, a, "Scripting.FileSystemObject", false},
                                           {kA, a, "WScript.Shell", false},
                                           // the file system and the shell only where added
                                           {kA, a, "KtFileAccess.KtFileSys", false},
                                           {kA, a, "KtWshell.Ktwscript", false},
                                           {kA, a, "KtFileAccess.KtGUID", true},
                                           {kA, a, "msxml2.domdocument", true},
                                           {kB, b, "Scripting.FileSystemObject", true},
                                           {kB, b, "KtFileAccess.KtFileSys", true},
                                           {kB, b, "KtWshell.Ktwscript", true},
                                           {kC, c, "KtFileAccess.KtGUID", false},
                                           {kC, c, "KtHostTest.Probe", false},
                                           {kC, c, "{00000000-0000-0000-0000-000000000000}", false}}) {
        const QJsonObject r = json(call(t.origin, t.token, {{"op", "create"}, {"progId", t.progId}}));
        if (t.allowed) {
            EXPECT_TRUE(r.value("r").toObject().contains("$obj")) << t.origin << " " << t.progId;
        } else {
            EXPECT_EQ(r.value("e").toObject().value("number").toInteger(), -2146827859) << t.origin << " " << t.progId;  // 429
        }
    }
}

TEST_F(BridgeTest, ObjectsBelongToTheirSession) {
    const QByteArray one = session(kA), two = session(kA);
    const QJsonObject made = json(call(kA, one, {{"op", "create"}, {"progId", "KtHostTest.Probe"}}));
    const int h = made.value("r").toObject().value("$obj").toInt();
    const QJsonObject echo{{"op", "call"}, {"o", h}, {"name", "Echo"}, {"args", QJsonArray{"mine"}}};
    EXPECT_EQ(json(call(kA, one, echo)).value("r").toString(), "mine");
    // The other tab of the same site holds no such object.
    EXPECT_EQ(json(call(kA, two, echo)).value("e").toObject().value("number").toInteger(), -2146827864);  // 424
}

TEST_F(BridgeTest, RequestsAreJudgedByTheirHeadBeforeTheBody) {
    const QByteArray p = QByteArray::number(port());
    auto head = [&](const QByteArray& path, const QByteArray& origin, qint64 length, const QByteArray& host = {}) {
        return "POST " + path + " HTTP/1.1\r\nHost: " + (host.isEmpty() ? "127.0.0.1:" + p : host) + "\r\nOrigin: " + origin +
               "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    struct Case {
        QByteArray bytes;
        int status;  // answered at once, though the announced body never comes
    };
    for (const Case& c : std::vector<Case>{{head("/call", "http://evil.test", 1000000), 403},
                                           {head("/call", kA, 1000000, "rebound.test:" + p), 421},
                                           {head("/nowhere", kA, 1000000), 404},
                                           {head("/call", kA, 64 * 1024 * 1024 + 1), 413},
                                           {head("/session", kA, 2), 413},
                                           {head("/end?token=x", kA, 10), 413},
                                           {"GET /kt-bridge.js HTTP/1.1\nHost: 127.0.0.1:" + p + "\n\n", 400},
                                           {"GET /kt-bridge.js HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nTransfer-Encoding: chunked\r\n\r\n", 501}}) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(exchange(port(), {c.bytes}).status, c.status) << c.bytes.toStdString();
        EXPECT_LT(t.elapsed(), 2000) << c.bytes.toStdString();
    }
    // A call's body may be as large as a scanned document in base64: the bridge waits for it.
    EXPECT_EQ(exchange(port(), {head("/call", kA, 64 * 1024 * 1024)}, 0, 500).status, 0);
    // The bridge does not wait on a head that is all there is.
    EXPECT_EQ(exchange(port(), {QByteArray("GET /kt-bridge.js HTTP/1.1\r\nHost: 127.0.0.1:") + p + "\r\nX-Pad: " +
                                QByteArray(40000, 'a') + "\r\n\r\n"}).status, 431);
}

TEST_F(BridgeTest, CanvasesAreBoundedOneByOneAndPerPage) {
    const QByteArray a = session(kA);
    auto place = [&](int w, int h) {
        return json(call(kA, a, {{"op", "place"}, {"progId", "KtHostTest.Panel"}, {"width", w}, {"height", h}}));
    };
    // Too large a canvas is drawn at the largest size; two of those are the page's share.
    const QJsonObject first = place(8192, 8192);
    ASSERT_TRUE(first.contains("surface")) << QJsonDocument(first).toJson().toStdString();
    ASSERT_TRUE(place(4096, 4096).contains("surface"));
    const QJsonObject third = place(16, 16);
    EXPECT_EQ(third.value("e").toObject().value("number").toInteger(), static_cast<qint32>(0x800A0007))  // out of memory
        << QJsonDocument(third).toJson().toStdString();
    const QJsonObject grown = json(call(kA, a, {{"op", "resize"}, {"surface", first.value("surface")}, {"width", 9000}, {"height", 9000}}));
    EXPECT_TRUE(grown.contains("r")) << QJsonDocument(grown).toJson().toStdString();  // still 4096 × 4096
    // Another page has a share of its own.
    const QByteArray other = session(kA);
    EXPECT_TRUE(json(call(kA, other, {{"op", "place"}, {"progId", "KtHostTest.Panel"}, {"width", 320}, {"height", 200}})).contains("surface"));
    EXPECT_EQ(request(port(), "POST", "/end?token=" + a, {{"Origin", kA}}).status, 204);
}

TEST_F(BridgeTest, TheWebSocketNeedsTheSessionsTokenAndOrigin) {
    const QByteArray a = session(kA);
    const QByteArray p = QByteArray::number(port());
    auto upgrade = [&](const QByteArray& token, const QByteArray& origin) {
        return "GET /kt-session?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: " + origin +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n";
    };
    struct Case {
        QByteArray token;
        const char* origin;
        int status;
    };
    // (A page's WebSocket closing ends its session: the one that is let in comes last.)
    for (const Case& c : std::vector<Case>{{"", kA, 403}, {a + "x", kA, 403}, {a, kB, 403},
                                           {a, "http://evil.test", 403}, {a, "", 403}, {a, kA, 101}}) {
        EXPECT_EQ(exchange(port(), {upgrade(c.token, c.origin)}).status, c.status) << c.origin << " " << c.token.toStdString();
    }
    // A handshake that arrives in two pieces is a handshake.
    const QByteArray whole = upgrade(session(kA), kA);
    EXPECT_EQ(exchange(port(), {whole.left(40), whole.mid(40)}, 100).status, 101);
}

// --- calls and events ----------------------------------------------------------------------------------

class EventTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        token = session(kA);
        probe = json(call(kA, token, {{"op", "create"}, {"progId", "KtHostTest.Probe"}})).value("r").toObject().value("$obj").toInt();
        ASSERT_GT(probe, 0);
        ASSERT_TRUE(json(call(kA, token, {{"op", "attach"}, {"o", probe}, {"event", "onchange"}})).value("r").toBool());
    }
    std::vector<std::pair<QByteArray, QByteArray>> headers() const {
        return {{"Origin", kA}, {"X-Kt-Token", token}, {"Content-Type", "application/json"}};
    }
    QByteArray change(const QString& text) const {
        return QJsonDocument(QJsonObject{{"op", "call"}, {"o", probe}, {"name", "Change"}, {"args", QJsonArray{text}}}).toJson();
    }
    QByteArray token;
    int probe = 0;
};

TEST_F(EventTest, TheEventIsTheAnswerAndThePagesByRefValuesGoBack) {
    Connection c(port());
    const QJsonObject ev = json(c.send("POST", "/call", headers(), change("收到"))).value("ev").toObject();
    ASSERT_EQ(ev.value("name").toString(), "OnChange");
    EXPECT_EQ(ev.value("args").toArray()[0].toString(), "收到");
    EXPECT_EQ(ev.value("byref").toArray(), (QJsonArray{0, 1}));
    EXPECT_EQ(ev.value("to").toArray(), (QJsonArray{probe}));

    // While the event waits, the page's own calls are served.
    const QJsonObject nested = json(c.send("POST", "/call", headers(),
                                           QJsonDocument(QJsonObject{{"op", "call"}, {"o", probe}, {"name", "Echo"},
                                                                     {"args", QJsonArray{"nested"}}}).toJson()));
    EXPECT_EQ(nested.value("r").toString(), "nested");

    const QJsonObject done = json(c.send("POST", "/call", headers(),
                                         QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", ev.value("n")},
                                                                   {"refs", QJsonObject{{"0", "改过"}}}}).toJson()));
    EXPECT_EQ(done.value("r").toString(), "改过");

    // A handler that failed leaves the arguments as they were.
    const QJsonObject ev2 = json(c.send("POST", "/call", headers(), change("原样"))).value("ev").toObject();
    const QJsonObject done2 = json(c.send("POST", "/call", headers(),
                                          QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", ev2.value("n")}, {"failed", true},
                                                                    {"refs", QJsonObject{{"0", "丢弃"}}}}).toJson()));
    EXPECT_EQ(done2.value("r").toString(), "原样");
    // An answer to no event is an error, not a hang.
    EXPECT_TRUE(json(c.send("POST", "/call", headers(), R"({"op":"eventResult","ev":999})")).contains("e"));
}

TEST_F(EventTest, HandlersThatCallBackInAreStoppedAtAFixedDepth) {
    // Each handler calls the method that raised its event again.
    Connection c(port());
    std::vector<int> events;
    QJsonObject last;
    for (int i = 0; i < 40; ++i) {
        last = json(c.send("POST", "/call", headers(), change("递归")));
        if (!last.contains("ev")) break;
        events.push_back(last.value("ev").toObject().value("n").toInt());
    }
    EXPECT_EQ(events.size(), 32u);
    const QJsonObject e = last.value("e").toObject();
    EXPECT_EQ(e.value("number").toInteger(), static_cast<qint32>(0x800A001C)) << QJsonDocument(last).toJson().toStdString();
    EXPECT_TRUE(e.value("description").toString().contains("嵌套"));
    // The calls below go on: each handler returns and its call answers.
    for (auto n = events.rbegin(); n != events.rend(); ++n) {
        const QJsonObject done = json(c.send("POST", "/call", headers(),
                                             QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", *n}, {"refs", QJsonObject{}}}).toJson()));
        EXPECT_EQ(done.value("r").toString(), "递归") << QJsonDocument(done).toJson().toStdString();
    }
    EXPECT_EQ(json(call(kA, token, {{"op", "call"}, {"o", probe}, {"name", "Echo"}, {"args", QJsonArray{"还在"}}})).value("r").toString(), "还在");
}

TEST_F(EventTest, AQueuedCallOfAPageThatLeftIsNotRun) {
    const QByteArray other = session(kA);
    const int theirs = json(call(kA, other, {{"op", "create"}, {"progId", "KtHostTest.Probe"}})).value("r").toObject().value("$obj").toInt();
    const std::vector<std::pair<QByteArray, QByteArray>> otherHeaders{{"Origin", kA}, {"X-Kt-Token", other}};
    Connection c(port());
    const QJsonObject ev = json(c.send("POST", "/call", headers(), change("x"))).value("ev").toObject();
    ASSERT_FALSE(ev.isEmpty());
    {
        // The other page asks to set a value while this one's event runs, then goes.
        Connection gone(port());
        ASSERT_TRUE(gone.write("POST", "/call", otherHeaders,
                               QJsonDocument(QJsonObject{{"op", "put"}, {"o", theirs}, {"name", "Value"}, {"args", QJsonArray{"set"}}}).toJson()));
        ::usleep(100 * 1000);
    }
    ::usleep(100 * 1000);
    const QJsonObject done = json(c.send("POST", "/call", headers(),
                                         QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", ev.value("n")}, {"refs", QJsonObject{}}}).toJson()));
    EXPECT_EQ(done.value("r").toString(), "x");
    const QJsonObject value = json(call(kA, other, {{"op", "get"}, {"o", theirs}, {"name", "Value"}}));
    EXPECT_FALSE(value.value("r").isString()) << QJsonDocument(value).toJson().toStdString();
}

TEST_F(EventTest, WhatAPeerSendsWhileItsRequestWaitsIsNotTakenIn) {
    const QByteArray other = session(kA);
    Connection c(port());
    const QJsonObject ev = json(c.send("POST", "/call", headers(), change("x"))).value("ev").toObject();
    ASSERT_FALSE(ev.isEmpty());
    // The other page's call waits its turn; meanwhile its connection pours out bytes.
    const int fd = socketTo(port());
    ASSERT_GE(fd, 0);
    const QByteArray body = R"({"op":"call","o":1,"name":"Echo","args":[1]})";
    const QByteArray call = "POST /call HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\nOrigin: " + kA +
                            "\r\nX-Kt-Token: " + other + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(::write(fd, call.constData(), static_cast<std::size_t>(call.size())), call.size());
    ::usleep(50 * 1000);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const QByteArray junk(1024 * 1024, 'j');
    qint64 taken = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300 && taken < 128LL * 1024 * 1024) {
        const ssize_t n = ::write(fd, junk.constData(), static_cast<std::size_t>(junk.size()));
        if (n > 0) taken += n;
        else ::usleep(5 * 1000);
    }
    ::close(fd);
    // What the socket buffers hold, not what the peer sends.
    EXPECT_LT(taken, 32LL * 1024 * 1024);
    const QJsonObject done = json(c.send("POST", "/call", headers(),
                                         QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", ev.value("n")}, {"refs", QJsonObject{}}}).toJson()));
    EXPECT_EQ(done.value("r").toString(), "x");
}

TEST_F(BridgeTest, APageThatLeavesInsideAnEventOfItsControlLeavesTheBridgeServing) {
    // A click on a placed control raises its event outside any call, over the page's
    // WebSocket; the page goes before it answers. Its session ends with the control's
    // event still on the stack.
    const QByteArray a = session(kA);
    const QJsonObject placed = json(call(kA, a, {{"op", "place"}, {"progId", "KtHostTest.Panel"}, {"width", 260}, {"height", 70}}));
    ASSERT_TRUE(placed.contains("surface")) << QJsonDocument(placed).toJson().toStdString();
    const int panel = placed.value("r").toObject().value("$obj").toInt();
    ASSERT_TRUE(json(call(kA, a, {{"op", "attach"}, {"o", panel}, {"event", "OnOk"}})).value("r").toBool());

    const int fd = socketTo(port());
    ASSERT_GE(fd, 0);
    auto send = [&](const QByteArray& bytes) { return ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size(); };
    ASSERT_TRUE(send("GET /kt-session?token=" + a + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\nOrigin: " + kA +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n"));
    auto textFrame = [](const QJsonObject& m) {
        // A client's frame is masked; a mask of zeros leaves the text as it is.
        const QByteArray text = QJsonDocument(m).toJson(QJsonDocument::Compact);
        QByteArray f("\x81", 1);
        if (text.size() < 126) {
            f += static_cast<char>(0x80 | text.size());
        } else {
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(text.size() >> 8);
            f += static_cast<char>(text.size() & 0xff);
        }
        return f + QByteArray(4, '\0') + text;
    };
    const QJsonObject down{{"in", 1}, {"s", placed.value("surface")}, {"t", "down"}, {"x", 200}, {"y", 20}, {"b", 0}, {"bs", 1}, {"m", 0}};
    QJsonObject up = down;
    up["in"] = 2;
    up["t"] = "up";
    up["bs"] = 0;
    QByteArray got;
    QElapsedTimer t;
    t.start();
    auto readUntil = [&](const std::function<bool()>& done) {
        while (!done() && t.elapsed() < 5000) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, n);
        }
    };
    // The page sends input once the socket is open and the control's first frame is in.
    readUntil([&] { return got.indexOf("\r\n\r\n") >= 0 && got.size() > got.indexOf("\r\n\r\n") + 4; });
    ASSERT_TRUE(got.startsWith("HTTP/1.1 101")) << got.left(200).toStdString();
    ASSERT_TRUE(send(textFrame(down)) && send(textFrame(up)));
    readUntil([&] { return got.contains("\"OnOk\""); });
    EXPECT_TRUE(got.contains("\"OnOk\"")) << "no event over the WebSocket";
    ::close(fd);
    ::usleep(300 * 1000);
    EXPECT_EQ(call(kA, a, {{"op", "create"}, {"progId", "KtHostTest.Probe"}}).status, 403);  // that session is gone
    const QByteArray next = session(kA);
    EXPECT_TRUE(json(call(kA, next, {{"op", "create"}, {"progId", "KtHostTest.Probe"}})).value("r").toObject().contains("$obj"));
}

TEST_F(EventTest, OtherSessionsWaitTheirTurnThenHearBusy) {
    const QByteArray other = session(kA);
    const int theirs = json(call(kA, other, {{"op", "create"}, {"progId", "KtHostTest.Probe"}})).value("r").toObject().value("$obj").toInt();
    const QByteArray echo = QJsonDocument(QJsonObject{{"op", "call"}, {"o", theirs}, {"name", "Echo"}, {"args", QJsonArray{1}}}).toJson();
    const std::vector<std::pair<QByteArray, QByteArray>> otherHeaders{{"Origin", kA}, {"X-Kt-Token", other}};

    Connection c(port());
    const QJsonObject ev = json(c.send("POST", "/call", headers(), change("x"))).value("ev").toObject();
    ASSERT_FALSE(ev.isEmpty());
    // The other page's call waits out the turn timeout (0.5 s) and is refused as busy.
    QElapsedTimer t;
    t.start();
    const QJsonObject busy = json(request(port(), "POST", "/call", otherHeaders, echo));
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_EQ(busy.value("e").toObject().value("number").toInteger(), static_cast<qint32>(0x80010001));
    EXPECT_TRUE(busy.value("busy").toBool());

    // One that comes while the event waits and the page answers in time runs after it.
    Connection waiting(port());
    ASSERT_TRUE(waiting.write("POST", "/call", otherHeaders, echo));
    const QJsonObject done = json(c.send("POST", "/call", headers(),
                                         QJsonDocument(QJsonObject{{"op", "eventResult"}, {"ev", ev.value("n")}, {"refs", QJsonObject{}}}).toJson()));
    EXPECT_EQ(done.value("r").toString(), "x");
    EXPECT_EQ(json(waiting.read()).value("r").toInt(), 1);
}

TEST_F(EventTest, APageThatNeverAnswersEndsItsSessionAndTheBridgeGoesOn) {
    Connection c(port());
    const QJsonObject ev = json(c.send("POST", "/call", headers(), change("x"))).value("ev").toObject();
    ASSERT_FALSE(ev.isEmpty());
    // Nobody answers; after the event timeout (1.5 s) the component goes on and the
    // session is gone, so a late answer finds nothing.
    QElapsedTimer t;
    t.start();
    const QByteArray next = session(kA);
    // Meanwhile the next page hears "busy" (turn timeout 0.5 s), then it is served.
    QJsonObject made;
    int busy = 0;
    while (t.elapsed() < 5000) {
        made = json(call(kA, next, {{"op", "create"}, {"progId", "KtHostTest.Probe"}}));
        if (!made.value("busy").toBool()) break;
        ++busy;
    }
    EXPECT_TRUE(made.value("r").toObject().contains("$obj")) << QJsonDocument(made).toJson().toStdString();
    EXPECT_GE(busy, 1);
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(call(kA, token, {{"op", "create"}, {"progId", "KtHostTest.Probe"}}).status, 403);
}

TEST_F(EventTest, ValuesCrossTheWireUnchanged) {
    struct Case {
        QJsonValue in;
        const char* described;
    };
    for (const Case& c : std::vector<Case>{
             {QJsonValue(7), "I4:7"},
             {QJsonValue(2147483648.0), "R8:2147483648"},
             {QJsonValue(-0.5), "R8:-0.5"},
             {QJsonValue(true), "BOOL:True"},
             {QJsonValue("汉字"), "bstr:49 6C 57 5B"},
             {QJsonValue(QJsonValue::Null), "null"},
             {QJsonObject{{"$empty", 1}}, "empty"},
             {QJsonObject{{"$missing", 1}}, "missing"},
             {QJsonObject{{"$bytes", "AQL/"}}, "bytes:01 02 FF"},
             {QJsonObject{{"$bin", "QUJD"}}, "bstr:41 42 43"},
             {QJsonArray{1, "a"}, "array:[I4:1,bstr:61 00]"},
         }) {
        const QJsonObject r = json(call(kA, token, {{"op", "call"}, {"o", probe}, {"name", "Describe"}, {"args", QJsonArray{c.in}}}));
        EXPECT_EQ(r.value("r").toString().toStdString(), c.described) << QJsonDocument(QJsonArray{c.in}).toJson().toStdString();
    }
    const QJsonObject bytes = json(call(kA, token, {{"op", "call"}, {"o", probe}, {"name", "Bytes"}, {"args", QJsonArray{3}}}));
    EXPECT_EQ(bytes.value("r").toObject().value("$bytes").toString(), "AAEC");
    const QJsonObject bin = json(call(kA, token, {{"op", "call"}, {"o", probe}, {"name", "BinaryString"}, {"args", QJsonArray{"414243"}}}));
    EXPECT_EQ(bin.value("r").toObject().value("$bin").toString(), "QUJD");
    const QJsonObject bad = json(call(kA, token, {{"op", "call"}, {"o", probe}, {"name", "Describe"}, {"args", QJsonArray{QJsonObject{{"$bytes", "*"}}}}}));
    EXPECT_EQ(bad.value("e").toObject().value("number").toInteger(), -2146828275);  // type mismatch
}

// --- settings ---------------------------------------------------------------------------------------------

TEST(BridgeSettings, MalformedLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;  // empty: fine
    };
    for (const Case& c : std::vector<Case>{{"origin https://a.example\n", ""},
                                           {"port 0\n", ":1: port"},
                                           {"\n\norigin ftp://a.example\n", ":3: not an origin"},
                                           {"origin https://a.example/path\n", ":1: not an origin"},
                                           {"origin https://a.example Scripting.FileSystemObject\n", ":1: a class"},
                                           {"event-timeout forever\n", ":1: event-timeout"},
                                           {"idle-timeout 0\n", ":1: idle-timeout"},
                                           {"max-connections 0\n", ":1: max-connections"},
                                           {"colour blue\n", ":1: unknown setting"}}) {
        QTemporaryFile f;
        ASSERT_TRUE(f.open());
        f.write(c.text);
        f.flush();
        QString error;
        const ktbridge::Settings s = ktbridge::Settings::load(f.fileName(), &error);
        if (*c.error == 0) EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.text << " -> " << error.toStdString();
    }
    EXPECT_EQ(ktbridge::normalizedOrigin("HTTPS://A.Example:443").value_or(""), "https://a.example");
    EXPECT_EQ(ktbridge::normalizedOrigin("http://[::1]:8000").value_or(""), "http://[::1]:8000");
    EXPECT_FALSE(ktbridge::normalizedOrigin("null"));
}


// --- connections ----------------------------------------------------------------------------------------

TEST(BridgeLimits, ConnectionsAreCappedAndIdleOnesClosed) {
    BridgeProcess bridge({QStringLiteral("idle-timeout 1\nmax-connections 4\norigin http://app-a.test\n"), {}, {},
                          QStringLiteral(KTBRIDGE_ROOT)});
    ASSERT_TRUE(bridge.ok()) << bridge.failure().toStdString();
    const quint16 port = bridge.port();
    auto script = [&] { return request(port, "GET", "/kt-bridge.js", {}, {}, 3000).status; };
    {
        std::vector<std::unique_ptr<Connection>> open;
        for (int i = 0; i < 4; ++i) open.push_back(std::make_unique<Connection>(port));
        // Every slot taken: a new peer hears so at once.
        ::usleep(100 * 1000);
        const ktbridge::testing::RawResponse refused = request(port, "GET", "/kt-bridge.js", {}, {}, 3000);
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.header("Connection"), QByteArray("close"));
        // The ones that hold a slot are served.
        EXPECT_EQ(open[0]->send("GET", "/kt-bridge.js", {}, {}).status, 200);
        open.pop_back();
        // A slot given back is taken again.
        int status = 0;
        for (int i = 0; i < 20 && status != 200; ++i) {
            ::usleep(50 * 1000);
            status = script();
        }
        EXPECT_EQ(status, 200);
    }
    // A connection that sends nothing is closed after the idle timeout; one that
    // stops in the middle of a request hears 408 first. (The slots of the connections
    // closed above come back when the bridge has heard of it: a 503 meanwhile is tried
    // again.)
    auto unrefused = [&](const std::vector<QByteArray>& pieces, int* closed) {
        ktbridge::testing::RawResponse r;
        for (int i = 0; i < 20; ++i) {
            r = exchange(port, pieces, 0, 5000, closed);
            if (r.status != 503) break;
            ::usleep(50 * 1000);
        }
        return r;
    };
    int closed = -1;
    EXPECT_EQ(unrefused({}, &closed).status, 0);
    EXPECT_GE(closed, 700);
    EXPECT_LT(closed, 3000);
    const ktbridge::testing::RawResponse partial =
        unrefused({"POST /call HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"}, &closed);
    EXPECT_EQ(partial.status, 408);
    EXPECT_GE(closed, 0);
    EXPECT_EQ(script(), 200);
}

}  // namespace
