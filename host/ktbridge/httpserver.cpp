// The HTTP server: listening, one connection's request parsing and answers,
// WebSocket hand-over.
//
// Contents:
//   HttpRequest, HttpResponse - headers, query, canned answers
//   parsing                   - parseRequestHead, scanHead, bodyLength, parseRequest
//   HttpConnection            - reading (head judged before the body), posting
//                               requests, writing answers, idle and closing
//   HttpServer                - listeners on both loopback addresses, the connection
//                               cap, dispatch
#include "httpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <algorithm>

namespace ktbridge {

namespace {

constexpr qsizetype kMaxHeaders = 32 * 1024;

QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// --- HttpRequest, HttpResponse ---------------------------------------------------------

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& [n, v] : headers) {
        if (n == lowerName) return v;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) return true;
    }
    return false;
}

QString HttpRequest::queryItem(const QString& name) const {
    return QUrlQuery(QString::fromLatin1(query)).queryItemValue(name, QUrl::FullyDecoded);
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

HttpResponse HttpResponse::text(int status, const QByteArray& body, const QByteArray& type) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", type);
    return r;
}

// --- parsing --------------------------------------------------------------------------------

bool parseRequestHead(const QByteArray& head, HttpRequest& r) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) return false;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || first[0].isEmpty() || !first[1].startsWith('/')) {
        return false;
    }
    r.method = first[0];
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    r.path = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return false;
        r.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

ParsedRequest scanHead(const QByteArray& buffer) {
    // Lines end in CRLF; a bare LF is refused rather than waited on, since a peer
    // that sends one never sends the CRLF CRLF that ends the head.
    const qsizetype limit = std::min<qsizetype>(buffer.size(), kMaxHeaders + 4);
    const char* d = buffer.constData();
    for (qsizetype i = 0; i < limit; ++i) {
        if (d[i] != '\n') continue;
        if (i == 0 || d[i - 1] != '\r') return {ParsedRequest::Bad, 400, 0};
        if (i >= 3 && d[i - 2] == '\n' && d[i - 3] == '\r') {
            if (i - 3 > kMaxHeaders) return {ParsedRequest::Bad, 431, 0};
            return {ParsedRequest::Complete, 0, i + 1};
        }
    }
    if (buffer.size() >= kMaxHeaders + 4) return {ParsedRequest::Bad, 431, 0};
    return {};
}

ParsedRequest bodyLength(const HttpRequest& r, qsizetype maxBody) {
    if (!r.header("transfer-encoding").isEmpty()) return {ParsedRequest::Bad, 501, 0};
    bool ok = true;
    const QByteArray lengthText = r.header("content-length");
    const qlonglong length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0) return {ParsedRequest::Bad, 400, 0};
    if (length > maxBody) return {ParsedRequest::Bad, 413, 0};
    return {ParsedRequest::Complete, 0, static_cast<qsizetype>(length)};
}

ParsedRequest parseRequest(const QByteArray& buffer, HttpRequest& r, qsizetype maxBody) {
    const ParsedRequest head = scanHead(buffer);
    if (head.state != ParsedRequest::Complete) return head;
    if (!parseRequestHead(buffer.left(head.consumed - 4), r)) return {ParsedRequest::Bad, 400, 0};
    const ParsedRequest body = bodyLength(r, maxBody);
    if (body.state != ParsedRequest::Complete) return body;
    if (buffer.size() < head.consumed + body.consumed) return {};  // the body is still coming
    r.body = buffer.mid(head.consumed, body.consumed);
    return {ParsedRequest::Complete, 0, head.consumed + body.consumed};
}

// --- HttpConnection ------------------------------------------------------------------------

/// One peer. Requests are answered in order: the next one is read only when the one
/// before has its answer (browsers do not pipeline; a peer that does waits, its bytes
/// left in the socket).
class HttpConnection : public QObject {
public:
    /// A connection past the cap is not `counted`: it only hears the refusal.
    HttpConnection(HttpServer& server, QTcpSocket* socket, bool counted = true)
        : QObject(&server), m_server(server), m_socket(socket), m_counted(counted) {
        if (m_counted) ++m_server.m_connections;
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(HttpServer::kSocketBuffer);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, &HttpConnection::idle);
        m_idle.start(m_server.m_limits.idleTimeoutMs);
    }
    ~HttpConnection() override {
        if (m_counted) --m_server.m_connections;
    }

    /// Answers `r` and closes, whatever the peer sends.
    void refuse(const HttpResponse& r) {
        m_closeAfter = true;
        m_busy = true;
        answer(r);
    }

    void answer(const HttpResponse& r) {
        if (!m_socket || m_draining || m_socket->state() != QAbstractSocket::ConnectedState) return;
        QByteArray out;
        out.reserve(r.body.size() + 256);
        out += "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonOf(r.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [n, v] : r.headers) {
            out += n + ": " + v + "\r\n";
            hasLength = hasLength || n.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        if (!hasLength) out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        if (m_closeAfter) out += "Connection: close\r\n";
        out += "\r\n";
        out += r.body;
        m_socket->write(out);  // one write: headers and body leave together
        m_busy = false;
        m_idle.start(m_server.m_limits.idleTimeoutMs);
        if (m_closeAfter) {
            linger();
            return;
        }
        // The next request may be waiting in the socket already.
        if (m_socket->bytesAvailable() > 0) QTimer::singleShot(0, this, &HttpConnection::readMore);
    }

private:
    void readMore() {
        if (m_socket && m_draining) m_socket->readAll();
        if (!m_socket || m_busy || m_draining) return;  // what comes meanwhile waits in the socket
        m_idle.start(m_server.m_limits.idleTimeoutMs);
        if (!m_haveHead && !readHead()) return;
        if (m_request.body.size() < m_bodyLength) m_request.body += m_socket->read(m_bodyLength - m_request.body.size());
        if (m_request.body.size() < m_bodyLength) return;
        m_haveHead = false;
        m_closeAfter = m_request.header("connection").toLower() == "close";
        m_busy = true;
        auto state = std::make_shared<Responder::State>();
        state->connection = this;
        const Responder responder(state);
        // Handled from the event loop, after this socket's signal has returned.
        QPointer<HttpServer> server(&m_server);
        QTimer::singleShot(0, &m_server, [server, r = std::exchange(m_request, {}), responder] {
            if (server) server->dispatch(r, responder);
        });
    }

    /// Takes a complete head from the socket and judges it; false while it is still
    /// coming or when it was refused (or handed to the WebSocket server).
    bool readHead() {
        const QByteArray peeked = m_socket->peek(kMaxHeaders + 4);
        const ParsedRequest head = scanHead(peeked);
        if (head.state == ParsedRequest::Bad) return fail(head.status);
        if (head.state == ParsedRequest::Incomplete) return false;
        HttpRequest r;
        if (!parseRequestHead(peeked.left(head.consumed - 4), r)) return fail(400);
        // A WebSocket request goes to the WebSocket server before anything is read,
        // so that it sees the handshake itself.
        if (tryUpgrade(r)) return false;
        m_socket->read(head.consumed);
        qsizetype maxBody = HttpServer::kMaxBody;
        HttpResponse refusal;
        if (m_server.m_headCheck && !m_server.m_headCheck(r, maxBody, refusal)) {
            // The body, if any, is never read: the connection closes after the answer.
            refuse(refusal);
            return false;
        }
        const ParsedRequest body = bodyLength(r, std::min(maxBody, HttpServer::kMaxBody));
        if (body.state == ParsedRequest::Bad) return fail(body.status);
        m_request = std::move(r);
        m_bodyLength = body.consumed;
        m_haveHead = true;
        return true;
    }

    bool tryUpgrade(const HttpRequest& r) {
        if (!m_server.m_ws || r.method != "GET" || r.header("upgrade").toLower() != "websocket" || r.path != m_server.m_wsPath) {
            return false;
        }
        HttpResponse refusal = HttpResponse::text(403, "refused\n");
        if (!m_server.m_wsCheck || !m_server.m_wsCheck(r, refusal)) {
            m_closeAfter = true;
            answer(refusal);
            return true;
        }
        QTcpSocket* s = m_socket;
        disconnect(s, nullptr, this, nullptr);
        s->setParent(nullptr);
        s->setReadBufferSize(0);
        m_socket = nullptr;
        m_server.m_ws->handleConnection(s);
        // The handshake is in the socket already; the WebSocket server reads it when
        // it hears readyRead, which has been announced.
        QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
        deleteLater();
        return true;
    }

    bool fail(int status) {
        m_closeAfter = true;
        m_busy = false;
        answer(HttpResponse::text(status, reasonOf(status) + "\n"));
        return false;
    }

    /// Closes after an answer that ends the connection. What the peer still sends
    /// (the body of a refused request) is read and dropped until it closes its side
    /// or a second passes, so that closing on unread bytes does not reset the answer
    /// away before the peer reads it.
    void linger() {
        m_draining = true;
        m_idle.stop();
        m_socket->readAll();
        auto shut = [this] {
            if (m_socket && m_socket->bytesToWrite() == 0) ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
        };
        connect(m_socket, &QTcpSocket::bytesWritten, this, shut);
        m_socket->flush();
        shut();
        QTimer::singleShot(1000, this, [this] {
            if (m_socket) m_socket->abort();
            deleteLater();
        });
    }

    void idle() {
        if (!m_socket || m_draining) return;
        if (m_busy) {
            // A request in hand is not idleness: its answer may wait on the page.
            m_idle.start(m_server.m_limits.idleTimeoutMs);
            return;
        }
        if (m_haveHead || m_socket->bytesAvailable() > 0) {
            fail(408);
            return;
        }
        m_socket->disconnectFromHost();
    }

    HttpServer& m_server;
    QTcpSocket* m_socket;
    HttpRequest m_request;  // the request being read, once its head is in
    qsizetype m_bodyLength = 0;
    bool m_haveHead = false;
    bool m_busy = false;
    bool m_closeAfter = false;
    bool m_draining = false;  // answered and closing
    bool m_counted;
    QTimer m_idle;
};

bool Responder::valid() const { return m_state != nullptr; }

bool Responder::pending() const { return m_state && !m_state->answered && m_state->connection; }

void Responder::send(const HttpResponse& response) const {
    if (!m_state || m_state->answered) return;
    m_state->answered = true;
    if (m_state->connection) m_state->connection->answer(response);
}

// --- HttpServer --------------------------------------------------------------------------------

HttpServer::HttpServer(QObject* parent) : QObject(parent) {}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port, QString* error) {
    auto* v4 = new QTcpServer(this);
    if (!v4->listen(QHostAddress::LocalHost, port)) {
        if (error) *error = QStringLiteral("127.0.0.1:%1: %2").arg(port).arg(v4->errorString());
        delete v4;
        return false;
    }
    m_listeners.push_back(v4);
    auto* v6 = new QTcpServer(this);
    // A machine without IPv6 has no ::1; 127.0.0.1 is enough there.
    if (v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort())) m_listeners.push_back(v6);
    else delete v6;
    for (QTcpServer* s : m_listeners) connect(s, &QTcpServer::newConnection, this, [this, s] { accept(s); });
    return true;
}

quint16 HttpServer::port() const { return m_listeners.empty() ? 0 : m_listeners.front()->serverPort(); }

void HttpServer::setWebSockets(const QByteArray& path, QWebSocketServer* server, UpgradeCheck check) {
    m_wsPath = path;
    m_ws = server;
    m_wsCheck = std::move(check);
}

void HttpServer::accept(QTcpServer* from) {
    while (QTcpSocket* s = from->nextPendingConnection()) {
        if (m_connections >= m_limits.maxConnections) refuse(s);
        else new HttpConnection(*this, s);
    }
}

void HttpServer::refuse(QTcpSocket* s) {
    auto* c = new HttpConnection(*this, s, false);
    HttpResponse r = HttpResponse::text(503, "ktbridge: too many connections\n");
    r.setHeader("Retry-After", "1");
    c->refuse(r);
}

void HttpServer::dispatch(const HttpRequest& request, const Responder& responder) {
    if (m_handler) m_handler(request, responder);
    else responder.send(HttpResponse::text(404, "not found\n"));
}

}  // namespace ktbridge
