// What the bridge's tests and its benchmark use: the bridge as a process of its own
// (so its nested loops are its own), a plain blocking HTTP client that may send any
// header (Origin, Host), and headless Chromium driven over the DevTools protocol.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

class QWebSocket;

namespace ktbridge::testing {

struct RawResponse {
    int status = 0;  // 0: no answer (refused, closed, timed out)
    QByteArray headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

/// One request on a connection of its own; `headers` are sent as given (a Host of
/// 127.0.0.1:port is added unless one is there).
RawResponse request(quint16 port, const QByteArray& method, const QByteArray& path,
                    const std::vector<std::pair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {},
                    int timeoutMs = 15000);

/// Bytes sent as they stand, in `pieces` with `pauseMs` between them, on a connection
/// of its own; then one response read. `closedAfterMs` (when given) gets the time
/// until the bridge closed the connection, or -1 when it did not within `timeoutMs`.
RawResponse exchange(quint16 port, const std::vector<QByteArray>& pieces, int pauseMs = 0, int timeoutMs = 5000,
                     int* closedAfterMs = nullptr);

/// A keep-alive connection for several requests in a row.
class Connection {
public:
    explicit Connection(quint16 port);
    ~Connection();
    RawResponse send(const QByteArray& method, const QByteArray& path,
                     const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                     int timeoutMs = 15000);
    /// The two halves of send, for a request whose answer comes later.
    bool write(const QByteArray& method, const QByteArray& path,
               const std::vector<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body);
    RawResponse read(int timeoutMs = 15000);

private:
    quint16 m_port;
    int m_fd = -1;
    QByteArray m_pending;
};

/// ktbridge started with a settings file of its own and, optionally, a folder of
/// pages served as an allowed origin.
class BridgeProcess {
public:
    struct Options {
        QString settings;          // the settings file's text
        QString pages;             // folder served as the page origin (empty: none)
        QStringList pageClasses;   // classes the page origin may create beyond the deliverables
        QString root;              // KT_ROOT (empty: the environment's)
    };
    explicit BridgeProcess(const Options& options);
    ~BridgeProcess();
    bool ok() const { return m_port != 0; }
    QString failure() const { return m_failure; }
    quint16 port() const { return m_port; }
    quint16 pagesPort() const { return m_pagesPort; }
    QString pagesUrl(const QString& path) const;
    /// What the bridge wrote to standard error so far.
    QByteArray log();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0, m_pagesPort = 0;
    QString m_failure;
    QByteArray m_log;
};

/// Headless Chromium and a DevTools client. Each page is a target with a session.
class Chromium {
public:
    Chromium();
    ~Chromium();
    /// Starts the browser; false with the reason when it cannot (no chromium).
    bool start(QString* why);

    /// Opens a page; returns its session id (empty on failure).
    QString open(const QString& url, QString* targetId = nullptr);
    void close(const QString& targetId);
    /// Evaluates an expression in the page, awaiting a promise; the value, or an
    /// object {"exception": text} when it threw.
    QJsonValue evaluate(const QString& session, const QString& expression, int timeoutMs = 20000);
    /// Waits until the page's `window.ktDone` (a promise) settles and gives its value.
    QJsonValue results(const QString& session, int timeoutMs = 30000);
    /// A mouse event at page coordinates: type "mousePressed", "mouseMoved", "mouseReleased".
    void mouse(const QString& session, const QString& type, double x, double y, bool leftHeld);
    QByteArray screenshot(const QString& session);
    /// Sends a DevTools command and waits for its result.
    QJsonObject command(const QString& method, const QJsonObject& params, const QString& session = {},
                        int timeoutMs = 20000);

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    std::unique_ptr<QWebSocket> m_socket;
    int m_nextId = 1;
    std::map<int, QJsonObject> m_replies;
};

/// The Chromium program, or empty when none is installed.
QString chromiumProgram();

}  // namespace ktbridge::testing
