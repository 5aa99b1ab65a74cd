// ktbridge: the components for pages in an ordinary browser. A local HTTP service
// on 127.0.0.1 and ::1 that runs the components on this one UI thread, as kthost
// does, and answers the synchronous requests of the page script it serves
// (/kt-bridge.js).
//
// Protocol (JSON bodies; every answer in one write):
//   GET  /kt-bridge.js             the page script
//   POST /session                  a new session for an allowed Origin: {token, session, ...}
//   POST /call   X-Kt-Token: ...   one operation: {op, ...} → {r, refs} | {e} | {ev}
//   POST /end?token=...            the page went (sendBeacon)
//   GET  /kt-session?token=...     the session's WebSocket: frames of its controls,
//                                  input back, events raised outside a call
// An event raised during a call is the answer to the call's pending request; the
// page runs its handlers and sends {op: "eventResult"}, whose answer is the call's
// result (or the next event). Calls the handlers make meanwhile are served in the
// nested loop that waits for it.
//
// Checks: the Host of every request is the bridge's own loopback address (no DNS
// rebinding); the Origin must be listed in the settings; a session's token works
// only for the origin it was given to; each origin creates only the classes it
// may. One session calls at a time: the others wait their turn up to the turn
// timeout, then get RPC_E_CALL_REJECTED ("busy"). Every wait for a page is bounded
// by the event timeout; a page that goes away in the middle of an event ends its
// session and the component goes on.
//
// Limits: a request is judged by its head (Host, Origin, route) before its body is
// read, and only /call has a body (64 MiB at most); calls nested in event handlers
// stop at depth 32; canvases are at most 4096×4096, a page's together twice that.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "common/dispatch.h"
#include "httpserver.h"
#include "settings.h"

class QEventLoop;
class QWebSocket;
class QWebSocketServer;

namespace ktbridge {

class Session;

class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(Settings settings, QObject* parent = nullptr);
    ~Bridge() override;

    /// Listens on settings().port (0: a free one).
    bool listen(QString* error = nullptr);
    quint16 port() const { return m_http.port(); }
    /// http://127.0.0.1:PORT
    QString baseUrl() const;

    Settings& settings() { return m_settings; }
    std::size_t sessionCount() const { return m_sessions.size(); }

    /// Runs the handlers the page attached for event `id` of `source`; by-reference
    /// arguments come back before this returns. Called by the session's sinks.
    void deliverEvent(int sessionId, kt::Dispatch* source, kt::DispId id, kt::Args args);

    /// The page script (served as /kt-bridge.js).
    static QByteArray pageScript();

private:
    struct Queued {
        int session = 0;
        QJsonObject request;
        Responder responder;
        qint64 deadline = 0;
    };

    /// Judges a request from its head (Host, route, Origin) before its body is read.
    bool admit(const HttpRequest& head, qsizetype& maxBody, HttpResponse& refusal) const;
    void handle(const HttpRequest& request, const Responder& responder);
    bool hostAllowed(const HttpRequest& request) const;
    /// The allowed origin of a request (normalised), or empty.
    QString allowedOrigin(const HttpRequest& request) const;
    void corsHeaders(HttpResponse& r, const QString& origin) const;
    void newSession(const QString& origin, const Responder& responder);
    Session* sessionOf(const HttpRequest& request, const QString& origin, const QString& token) const;
    void call(Session& s, const QJsonObject& request, const Responder& responder);
    /// Runs one operation as a call of `s`, its answer going to `responder` (or, with
    /// an invalid one, nowhere).
    void run(Session& s, const QJsonObject& request, const Responder& responder);
    QJsonObject perform(Session& s, const QJsonObject& request);
    void eventResult(Session& s, const QJsonObject& message, const Responder* responder);
    void input(Session& s, const QJsonObject& message);
    /// Waits in a nested loop until `done` holds, the session ends or `ms` pass.
    bool waitFor(Session& s, const std::function<bool()>& done, int ms);
    void wake();
    void reply(const Responder& responder, const QString& origin, const QJsonObject& body) const;
    void endSession(Session& s);
    void removeSession(int id);
    void serveQueue();
    void expireQueue();
    void sendFrames(bool all);
    void webSocketArrived();
    void socketMessage(int session, const QString& text);
    bool upgradeAllowed(const HttpRequest& request, HttpResponse& refusal);

    Settings m_settings;
    HttpServer m_http;
    QWebSocketServer* m_ws = nullptr;
    std::map<int, std::unique_ptr<Session>> m_sessions;
    int m_nextSession = 1;
    Session* m_active = nullptr;  // the session whose call is running
    int m_depth = 0;              // calls on the stack
    std::deque<Queued> m_queue;
    std::vector<QEventLoop*> m_loops;  // the nested waits, innermost last
    QTimer m_queueTimer, m_frameTimer, m_idleTimer;
};

}  // namespace ktbridge
