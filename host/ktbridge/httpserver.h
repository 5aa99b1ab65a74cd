// A small HTTP/1.1 server on the Qt event loop, for loopback peers.
//
// Requests are read and parsed in the socket's signal and handled afterwards, from
// the event loop: a handler may run a nested event loop (waiting for the page to
// answer an event) and still receive the next request of the same connection,
// which Qt would not announce while that connection's readyRead is on the stack.
// A request may be answered later (the Responder is kept); every answer goes out
// in one write on a socket without Nagle's delay.
//
// Limits: a request's head is judged (HeadCheck) before any of its body is read,
// and the check names the largest body the route takes; a connection holds at most
// the request it is reading (what the peer sends meanwhile waits in the socket,
// whose buffer is bounded); a connection idle for the idle timeout is closed; past
// the connection cap a new peer hears 503 and is let go.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace ktbridge {

struct HttpRequest {
    QByteArray method;
    QByteArray path;   // without the query
    QByteArray query;  // after "?", undecoded
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;

    /// The value of a header (case-insensitive name), empty when absent.
    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
    /// A query parameter, percent-decoded.
    QString queryItem(const QString& name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray& name, const QByteArray& value);
    static HttpResponse text(int status, const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8");
};

/// What parseRequest found at the start of a connection's buffer.
struct ParsedRequest {
    enum State { Incomplete, Complete, Bad } state = Incomplete;
    int status = 0;          // for Bad: the answer's status (400, 413, 431, 501)
    qsizetype consumed = 0;  // for Complete: the bytes of this request
};

/// Largest request body the server reads (bytes); a route may allow less.
inline constexpr qsizetype kMaxRequestBody = 64 * 1024 * 1024;

/// Parses one HTTP/1.1 request (head, and a body by Content-Length up to `maxBody`;
/// no chunked bodies) from the start of `buffer` into `out`.
ParsedRequest parseRequest(const QByteArray& buffer, HttpRequest& out, qsizetype maxBody = kMaxRequestBody);
/// Parses a request head (the request line and headers, without the blank line).
bool parseRequestHead(const QByteArray& head, HttpRequest& out);
/// Where the head at the start of `buffer` ends (the offset of its blank line):
/// Incomplete while it may still come, Bad (400: a line ended by a bare LF; 431: too
/// long) when it never will. `consumed` is the head with its blank line.
ParsedRequest scanHead(const QByteArray& buffer);
/// The body length a parsed head announces: Complete with the length in `consumed`,
/// or Bad (400, 413 past `maxBody`, 501 for Transfer-Encoding).
ParsedRequest bodyLength(const HttpRequest& head, qsizetype maxBody);

class HttpConnection;

/// The answer to one request. It may be copied and answered later; only the first
/// answer is sent, and an answer to a peer that has gone is dropped.
class Responder {
public:
    Responder() = default;
    bool valid() const;
    /// Whether the peer is still connected and nothing was answered yet.
    bool pending() const;
    void send(const HttpResponse& response) const;

private:
    friend class HttpConnection;
    struct State {
        QPointer<HttpConnection> connection;
        bool answered = false;
    };
    explicit Responder(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest& request, const Responder& responder)>;
    /// Decides on a WebSocket upgrade from its request (headers only): true hands the
    /// connection to the WebSocket server; false answers `refusal`.
    using UpgradeCheck = std::function<bool(const HttpRequest& request, HttpResponse& refusal)>;
    /// Judges a request from its head, before its body is read: the largest body it
    /// may have, or (returning false) the answer that refuses it.
    using HeadCheck = std::function<bool(const HttpRequest& head, qsizetype& maxBody, HttpResponse& refusal)>;

    struct Limits {
        int maxConnections = 256;   // open HTTP connections (WebSockets handed over not counted)
        int idleTimeoutMs = 60000;  // a connection with no request in hand and nothing arriving
    };

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    /// Listens on 127.0.0.1 and, where the machine has it, ::1, on the same port
    /// (0: a free one). False with the reason in `error`.
    bool listen(quint16 port, QString* error = nullptr);
    quint16 port() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    /// Without one, every request may have a body up to kMaxBody.
    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    int connectionCount() const { return m_connections; }
    /// Upgrade requests for `path` go to `server` once `check` allows them.
    void setWebSockets(const QByteArray& path, QWebSocketServer* server, UpgradeCheck check);

    /// Largest request body a HeadCheck may allow (bytes).
    static constexpr qsizetype kMaxBody = kMaxRequestBody;
    /// What a socket keeps read from the peer beyond the request being read.
    static constexpr qsizetype kSocketBuffer = 1024 * 1024;

private:
    friend class HttpConnection;
    void accept(QTcpServer* from);
    void dispatch(const HttpRequest& request, const Responder& responder);
    void refuse(QTcpSocket* socket);

    std::vector<QTcpServer*> m_listeners;
    Handler m_handler;
    HeadCheck m_headCheck;
    Limits m_limits;
    int m_connections = 0;
    QByteArray m_wsPath;
    QPointer<QWebSocketServer> m_ws;
    UpgradeCheck m_wsCheck;
};

}  // namespace ktbridge
