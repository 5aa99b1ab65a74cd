// The HTTP server: listening, one connection's request parsing and answers,
// WebSocket hand-over.
//
// Contents:
//   HttpRequest, HttpResponse - headers, query, canned answers
//   parsing                   - parseRequestHead, parseRequest
//   HttpConnection            - reading, posting requests, writing answers
//   HttpServer                - listeners on both loopback addresses, dispatch
#include "httpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketServer>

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

ParsedRequest parseRequest(const QByteArray& buffer, HttpRequest& r) {
    ParsedRequest p;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxHeaders) p = {ParsedRequest::Bad, 431, 0};
        return p;
    }
    if (end > kMaxHeaders) return {ParsedRequest::Bad, 431, 0};
    if (!parseRequestHead(buffer.left(end), r)) return {ParsedRequest::Bad, 400, 0};
    if (!r.header("transfer-encoding").isEmpty()) return {ParsedRequest::Bad, 501, 0};
    bool ok = true;
    const QByteArray lengthText = r.header("content-length");
    const qlonglong length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0) return {ParsedRequest::Bad, 400, 0};
    if (length > HttpServer::kMaxBody) return {ParsedRequest::Bad, 413, 0};
    if (buffer.size() < end + 4 + length) return p;  // the body is still coming
    r.body = buffer.mid(end + 4, static_cast<qsizetype>(length));
    return {ParsedRequest::Complete, 0, end + 4 + static_cast<qsizetype>(length)};
}

// --- HttpConnection ------------------------------------------------------------------------

/// One peer. Requests are answered in order: the next one is parsed only when the
/// one before has its answer (browsers do not pipeline; a peer that does waits).
class HttpConnection : public QObject {
public:
    HttpConnection(HttpServer& server, QTcpSocket* socket) : QObject(&server), m_server(server), m_socket(socket) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

    void answer(const HttpResponse& r) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) return;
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
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        // The next request may be waiting in the buffer already.
        if (!m_buffer.isEmpty()) QTimer::singleShot(0, this, &HttpConnection::parse);
    }

private:
    void readMore() {
        if (!m_socket) return;
        if (m_buffer.isEmpty() && !m_busy && tryUpgrade()) return;
        m_buffer += m_socket->readAll();
        parse();
    }

    /// A WebSocket request goes to the WebSocket server before anything is read, so
    /// that it sees the handshake itself.
    bool tryUpgrade() {
        if (!m_server.m_ws) return false;
        const QByteArray head = m_socket->peek(kMaxHeaders);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) return false;
        HttpRequest r;
        if (!parseRequestHead(head.left(end), r) || r.method != "GET" ||
            r.header("upgrade").toLower() != "websocket" || r.path != m_server.m_wsPath) {
            return false;
        }
        HttpResponse refusal = HttpResponse::text(403, "refused\n");
        if (!m_server.m_wsCheck || !m_server.m_wsCheck(r, refusal)) {
            m_socket->readAll();
            m_closeAfter = true;
            answer(refusal);
            return true;
        }
        QTcpSocket* s = m_socket;
        disconnect(s, nullptr, this, nullptr);
        s->setParent(nullptr);
        m_socket = nullptr;
        m_server.m_ws->handleConnection(s);
        // The handshake is in the buffer already; the WebSocket server reads it when
        // it hears readyRead, which has been announced once.
        QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
        deleteLater();
        return true;
    }

    void parse() {
        if (m_busy || !m_socket) return;
        HttpRequest r;
        const ParsedRequest p = parseRequest(m_buffer, r);
        if (p.state == ParsedRequest::Bad) return fail(p.status);
        if (p.state == ParsedRequest::Incomplete) return;
        m_buffer.remove(0, p.consumed);
        m_closeAfter = r.header("connection").toLower() == "close";
        m_busy = true;
        auto state = std::make_shared<Responder::State>();
        state->connection = this;
        const Responder responder(state);
        // Handled from the event loop, after this socket's signal has returned.
        QPointer<HttpServer> server(&m_server);
        QTimer::singleShot(0, &m_server, [server, r = std::move(r), responder] {
            if (server) server->dispatch(r, responder);
        });
    }

    void fail(int status) {
        m_buffer.clear();
        m_closeAfter = true;
        m_busy = false;
        answer(HttpResponse::text(status, reasonOf(status) + "\n"));
    }

    HttpServer& m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closeAfter = false;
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
    while (QTcpSocket* s = from->nextPendingConnection()) new HttpConnection(*this, s);
}

void HttpServer::dispatch(const HttpRequest& request, const Responder& responder) {
    if (m_handler) m_handler(request, responder);
    else responder.send(HttpResponse::text(404, "not found\n"));
}

}  // namespace ktbridge
