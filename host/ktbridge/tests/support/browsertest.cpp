// Test support: raw HTTP, the bridge process, Chromium over DevTools.
//
// Contents:
//   raw HTTP       - request, Connection (blocking sockets)
//   BridgeProcess  - ktbridge with its own settings and page folder
//   Chromium       - start, targets, evaluate, input, screenshots
#include "browsertest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#ifndef KTBRIDGE_EXE
// When the build defines no KTBRIDGE_EXE, QProcess gets the bare name and finds the program
// through PATH.
#define KTBRIDGE_EXE "ktbridge"
#endif

namespace ktbridge::testing {

// --- raw HTTP ---------------------------------------------------------------------------------

QByteArray RawResponse::header(const QByteArray& name) const {
    // Splitting at LF leaves a CR at the end of a line, which trimming the value takes off. A line
    // without a colon, such as the status line "HTTP/1.1 200 OK", is passed over. The first match
    // wins, and a missing header gives the same empty result as an empty one.
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(colon + 1).trimmed();
    }
    return {};
}

namespace {

// Gives a blocking loopback socket that the caller must close, or -1 with nothing left open.
int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm may hold back a small write until earlier data is
    // acknowledged, which would blur the pauses in exchange and any time measured over a kept
    // connection.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

QByteArray format(quint16 port, const QByteArray& method, const QByteArray& path,
                  const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body, bool close) {
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\n";
    // A Host given by the caller, in any letter case, suppresses the default one, so a test can
    // send a foreign host name without the request carrying two.
    bool host = false;
    for (const auto& [n, v] : headers) {
        host = host || n.compare("Host", Qt::CaseInsensitive) == 0;
        out += n + ": " + v + "\r\n";
    }
    if (!host) out += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // A POST declares its length even when it is 0, so the server knows that no body follows.
    // Other methods carry a length only when they have a body.
    if (!body.isEmpty() || method == "POST") out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n" + body;
}

/// Reads one response from fd (buffer keeps what came after it).
RawResponse readResponse(int fd, QByteArray& buffer, int timeoutMs) {
    // A timeout, a close or a read error before the response is complete returns a fresh
    // RawResponse with status 0, so a caller never gets a half-read body.
    RawResponse r;
    QElapsedTimer t;
    t.start();
    qsizetype headEnd = -1;
    qlonglong length = -1;
    for (;;) {
        // The buffer is examined before the socket is waited on, because an earlier read may
        // already have brought in this whole response.
        if (headEnd < 0) {
            headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                r.headers = buffer.left(headEnd);
                // Splitting the head at spaces puts the status code second: "HTTP/1.1 404 Not
                // Found" gives 404.
                const QList<QByteArray> first = r.headers.split(' ');
                r.status = first.size() > 1 ? first[1].toInt() : 0;
                const QByteArray len = r.header("Content-Length");
                // A response that declares no length is taken to have no body; whatever follows
                // its head stays in the buffer.
                length = len.isEmpty() ? 0 : len.toLongLong();
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a length of 20, the
        // response is complete at 124 bytes; those are removed and the rest is kept for the next
        // call.
        if (headEnd >= 0 && buffer.size() >= headEnd + 4 + length) {
            r.body = buffer.mid(headEnd + 4, static_cast<qsizetype>(length));
            buffer.remove(0, headEnd + 4 + static_cast<qsizetype>(length));
            return r;
        }
        // The limit covers the whole response, not each read, so a server that sends a byte at a
        // time cannot stretch it.
        const int left = timeoutMs - static_cast<int>(t.elapsed());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return RawResponse{};
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return RawResponse{};
        buffer.append(chunk, n);
    }
}

// A write may accept only part of the data, so the loop goes on from the first unsent byte until
// all is sent or a write fails.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

RawResponse request(quint16 port, const QByteArray& method, const QByteArray& path,
                    const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body, int timeoutMs) {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    QByteArray buffer;
    RawResponse r;
    // The request asks for "Connection: close", as the socket serves only this one. A failed write
    // leaves r at status 0, just like a failed connection.
    if (writeAll(fd, format(port, method, path, headers, body, true))) r = readResponse(fd, buffer, timeoutMs);
    ::close(fd);
    return r;
}

RawResponse exchange(quint16 port, const std::vector<QByteArray>& pieces, int pauseMs, int timeoutMs, int* closedAfterMs) {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The pause falls between pieces, not before the first. usleep counts microseconds, hence
        // the factor of 1000.
        if (i > 0 && pauseMs > 0) ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
        // A failed write ends the sending but not the exchange: the bridge may have answered and
        // closed before it took every piece, and that answer is still worth reading.
        if (!writeAll(fd, pieces[i])) break;
    }
    // The clock starts once sending is over, so the time reported for the close includes the wait
    // for the response, and both share the one timeoutMs.
    QElapsedTimer t;
    t.start();
    QByteArray buffer;
    const RawResponse r = readResponse(fd, buffer, timeoutMs);
    if (closedAfterMs) {
        // What follows the answer, if anything, up to the bridge's close.
        *closedAfterMs = -1;
        char chunk[4096];
        for (;;) {
            const int left = timeoutMs - static_cast<int>(t.elapsed());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            // A read of 0 bytes is the peer's close, and an error counts as the end too. Bytes
            // that do arrive are dropped and the wait goes on.
            if (::read(fd, chunk, sizeof chunk) <= 0) {
                *closedAfterMs = static_cast<int>(t.elapsed());
                break;
            }
        }
    }
    ::close(fd);
    return r;
}

// The port is kept for the default Host header. A failed connect leaves m_fd at -1, which write
// reports as false and read as an empty response.
Connection::Connection(quint16 port) : m_port(port), m_fd(connectTo(port)) {}

Connection::~Connection() {
    if (m_fd >= 0) ::close(m_fd);
}

RawResponse Connection::send(const QByteArray& method, const QByteArray& path,
                             const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                             int timeoutMs) {
    if (!write(method, path, headers, body)) return {};
    return read(timeoutMs);
}

bool Connection::write(const QByteArray& method, const QByteArray& path,
                       const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    return m_fd >= 0 && writeAll(m_fd, format(m_port, method, path, headers, body, false));
}

// m_pending carries bytes read beyond one response over to the next call, so two writes followed
// by two reads give both answers in order.
RawResponse Connection::read(int timeoutMs) { return m_fd < 0 ? RawResponse{} : readResponse(m_fd, m_pending, timeoutMs); }

// --- BridgeProcess -------------------------------------------------------------------------------

BridgeProcess::BridgeProcess(const Options& o) {
    // The settings file lives in m_dir, which is declared before m_process and so is removed only
    // after the process object is gone. Every early return below leaves m_port at 0, which makes
    // ok() false.
    const QString settings = m_dir.filePath(QStringLiteral("ktbridge.conf"));
    QFile f(settings);
    if (!f.open(QIODevice::WriteOnly) || f.write(o.settings.toUtf8()) < 0) {
        m_failure = QStringLiteral("cannot write ") + settings;
        return;
    }
    // Closing flushes QFile's buffer, so the text is in the file before the bridge is started.
    f.close();
    // Port 0 is passed for both listeners, and the ports really in use are parsed from the
    // bridge's output below. Fixed numbers could collide with another run.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--settings"), settings};
    if (!o.pages.isEmpty()) {
        args << QStringLiteral("--serve") << o.pages << QStringLiteral("--serve-port") << QStringLiteral("0");
        for (const QString& c : o.pageClasses) args << QStringLiteral("--serve-allow") << c;
    }
    // The child gets a copy of this process's environment; the offscreen platform lets Qt run
    // without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!o.root.isEmpty()) env.insert(QStringLiteral("KT_ROOT"), o.root);
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(KTBRIDGE_EXE), args);
    if (!m_process.waitForStarted(10000)) {
        m_failure = QStringLiteral("ktbridge did not start: ") + m_process.errorString();
        return;
    }
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // The report may arrive in parts, so output is gathered until a line break. The short waits
    // let the loop notice within about 200 ms that the process has ended or the 15 seconds are
    // over.
    while (!out.contains('\n') && t.elapsed() < 15000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    const QRegularExpression re(QStringLiteral("ktbridge http://127\\.0\\.0\\.1:(\\d+)(?: pages http://127\\.0\\.0\\.1:(\\d+))?"));
    const auto m = re.match(QString::fromLatin1(out));
    if (!m.hasMatch()) {
        m_failure = QStringLiteral("ktbridge did not report its port: ") + QString::fromLocal8Bit(out + m_process.readAllStandardError());
        return;
    }
    m_port = static_cast<quint16>(m.captured(1).toUInt());
    m_pagesPort = static_cast<quint16>(m.captured(2).toUInt());
}

BridgeProcess::~BridgeProcess() {
    // The bridge is first asked to end and is killed only after 5 seconds. Waiting each time keeps
    // the QProcess from being destroyed while its child still runs.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString BridgeProcess::pagesUrl(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_pagesPort).arg(path);
}

QByteArray BridgeProcess::log() {
    // Reading takes the text out of QProcess, so it is added to m_log and each call returns
    // everything gathered up to then.
    m_log += m_process.readAllStandardError();
    return m_log;
}

// --- Chromium ------------------------------------------------------------------------------------------

QString chromiumProgram() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return {};
}

Chromium::Chromium() = default;

Chromium::~Chromium() {
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Browser.close lets the browser shut down by itself. It needs the socket, so it goes out
        // before the socket is closed, and the kill below is left for a browser that still runs 5
        // seconds later.
        command(QStringLiteral("Browser.close"), {}, {}, 5000);
        m_socket->close();
    }
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // The browser's helpers may write to the profile for a moment after it ends.
    for (int i = 0; i < 20 && !m_profile.remove(); ++i) ::usleep(50000);
}

bool Chromium::start(QString* why) {
    const QString program = chromiumProgram();
    if (program.isEmpty()) {
        *why = QStringLiteral("no chromium program on PATH (install the chromium package)");
        return false;
    }
    // The browser picks its own debugging port and prints it. A temporary profile keeps it apart
    // from any Chromium the user has running. The resolver rule sends rebound.test to this
    // machine, so a page can reach a local server under a host name that is not a loopback
    // address.
    m_process.start(program, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--user-data-dir=") + m_profile.path(),
                              QStringLiteral("--host-resolver-rules=MAP rebound.test 127.0.0.1"),
                              QStringLiteral("--window-size=1024,768"), QStringLiteral("about:blank")});
    if (!m_process.waitForStarted(10000)) {
        *why = QStringLiteral("chromium did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    QByteArray err;
    QString url;
    const QRegularExpression re(QStringLiteral("DevTools listening on (ws://\\S+)"));
    // Chromium prints the DevTools address on standard error, perhaps after other messages, so the
    // text is collected and searched again after each wait.
    while (t.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        err += m_process.readAllStandardError();
        const auto m = re.match(QString::fromLocal8Bit(err));
        if (m.hasMatch()) {
            url = m.captured(1);
            break;
        }
    }
    if (url.isEmpty()) {
        *why = QStringLiteral("chromium did not open its DevTools port: ") + QString::fromLocal8Bit(err.right(2000));
        return false;
    }
    m_socket = std::make_unique<QWebSocket>();
    // A DevTools reply is a single message, and a screenshot travels inside it as base64 text, so
    // the limit has to leave room for a large image.
    m_socket->setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
    // Replies are filed under their id for command to pick up. Messages without an id are events,
    // and these are dropped.
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        if (m.contains(QLatin1String("id"))) m_replies[m.value(QLatin1String("id")).toInt()] = m;
    });
    // Either the connection or the 10 second timer ends this loop, so the socket's state has to be
    // checked afterwards to tell which it was.
    QEventLoop loop;
    QObject::connect(m_socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    m_socket->open(QUrl(url));
    loop.exec();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        *why = QStringLiteral("cannot reach chromium's DevTools at ") + url;
        return false;
    }
    return true;
}

// Call this only after start has succeeded, since that is where m_socket is created. The id ties a
// reply to its command, so replies may come in any order.
QJsonObject Chromium::command(const QString& method, const QJsonObject& params, const QString& session, int timeoutMs) {
    const int id = m_nextId++;
    QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
    if (!session.isEmpty()) m.insert(QStringLiteral("sessionId"), session);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    QElapsedTimer t;
    t.start();
    // The socket delivers messages only while an event loop runs, so short loops of 5 ms are run
    // between checks for the reply, the time limit and a lost connection.
    while (!m_replies.count(id) && t.elapsed() < timeoutMs && m_socket->state() == QAbstractSocket::ConnectedState) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    auto it = m_replies.find(id);
    // A timeout and a lost connection take the shape of a DevTools error, so callers need to look
    // only for "error".
    if (it == m_replies.end()) return QJsonObject{{"error", QJsonObject{{"message", "DevTools timed out: " + method}}}};
    QJsonObject r = it->second;
    m_replies.erase(it);
    return r;
}

QString Chromium::open(const QString& url, QString* targetId) {
    const QJsonObject created = command(QStringLiteral("Target.createTarget"), {{"url", url}});
    const QString target = created.value(QLatin1String("result")).toObject().value(QLatin1String("targetId")).toString();
    if (target.isEmpty()) return {};
    // The target is handed out before attaching, so the caller can close the page even when
    // attaching fails and the returned session is empty.
    if (targetId) *targetId = target;
    // With "flatten" the session shares the browser's socket, and its messages are told apart by
    // the sessionId that command adds.
    const QJsonObject attached = command(QStringLiteral("Target.attachToTarget"), {{"targetId", target}, {"flatten", true}});
    const QString session = attached.value(QLatin1String("result")).toObject().value(QLatin1String("sessionId")).toString();
    if (session.isEmpty()) return {};
    // A new target starts on about:blank and only then goes to the page: what is
    // evaluated before it got there runs in a context the navigation throws away
    // ("Execution context was destroyed"). Wait until the page itself is there.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const QJsonValue state = evaluate(session, QStringLiteral("location.href === %1 && document.readyState !== 'loading'")
                                                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)),
                                          2000);
        // During the navigation evaluate may return an exception object, which counts as "not
        // yet". When the 10 seconds run out, the session is returned all the same.
        if (state.isBool() && state.toBool()) break;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return session;
}

void Chromium::close(const QString& targetId) { command(QStringLiteral("Target.closeTarget"), {{"targetId", targetId}}); }

QJsonValue Chromium::evaluate(const QString& session, const QString& expression, int timeoutMs) {
    const QJsonObject r = command(QStringLiteral("Runtime.evaluate"),
                                  {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session,
                                  timeoutMs);
    // Protocol errors, timeouts among them, get the same {"exception": text} shape as an error
    // thrown by the script.
    if (r.contains(QLatin1String("error"))) return QJsonObject{{"exception", r.value(QLatin1String("error")).toObject().value(QLatin1String("message"))}};
    const QJsonObject result = r.value(QLatin1String("result")).toObject();
    if (result.contains(QLatin1String("exceptionDetails"))) {
        const QJsonObject d = result.value(QLatin1String("exceptionDetails")).toObject();
        const QString text = d.value(QLatin1String("exception")).toObject().value(QLatin1String("description")).toString();
        // A thrown Error has a description with its stack; a thrown plain string has none, so the
        // general text stands in.
        return QJsonObject{{"exception", text.isEmpty() ? d.value(QLatin1String("text")).toString() : text}};
    }
    // An expression that yields undefined has no "value" in its reply, so the result is an
    // Undefined QJsonValue.
    return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
}

QJsonValue Chromium::results(const QString& session, int timeoutMs) {
    // The page may set ktDone later than this call, so the script looks for it every 10 ms. A
    // rejection is resolved as an exception object, which gives callers the same shape as evaluate
    // does.
    return evaluate(session,
                    QStringLiteral("new Promise((ok) => { const f = () => window.ktDone ? window.ktDone.then(ok, "
                                   "(e) => ok({exception: String(e && e.stack || e)})) : setTimeout(f, 10); f(); })"),
                    timeoutMs);
}

// leftHeld is the state after the event: true for a press or a drag, false for a release, which
// still names "left" as the button that changed. A move with nothing held names "none".
void Chromium::mouse(const QString& session, const QString& type, double x, double y, bool leftHeld) {
    command(QStringLiteral("Input.dispatchMouseEvent"),
            {{"type", type}, {"x", x}, {"y", y}, {"button", type == QLatin1String("mouseMoved") && !leftHeld ? "none" : "left"},
             {"buttons", leftHeld ? 1 : 0}, {"clickCount", type == QLatin1String("mouseMoved") ? 0 : 1}},
            session);
}

QByteArray Chromium::screenshot(const QString& session) {
    const QJsonObject r = command(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}}, session);
    // A failed command has no "data", so the result is then an empty array.
    return QByteArray::fromBase64(r.value(QLatin1String("result")).toObject().value(QLatin1String("data")).toString().toLatin1());
}

}  // namespace ktbridge::testing
