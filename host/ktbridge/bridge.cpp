// The bridge: requests and their checks, sessions, calls with events answered by
// the page, turns between sessions, the WebSocket of each session.
//
// Contents:
//   limits        - call depth, body and canvas sizes, secrets compared
//   checks        - Host, Origin, CORS headers, tokens
//   handle        - admit (a request judged by its head), the routes
//   calls         - call, run, perform (the operations), turns and the queue
//   events        - deliverEvent, eventResult, bounded waits
//   WebSocket     - upgrade checks, input, frames
//   sessions      - new, end, idle ones
#include "bridge.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidget>

#include "common/registry.h"
#include "host/hostcore/automation.h"
#include "platform/forms/controlsurface.h"
#include "session.h"
#include "surface.h"
#include "values.h"

static void initResources() { Q_INIT_RESOURCE(ktbridge); }

namespace ktbridge {

namespace {

constexpr kt::HRESULT kCallRejected = static_cast<kt::HRESULT>(0x80010001);  // RPC_E_CALL_REJECTED
constexpr int kInputWaitMs = 2000;
constexpr qint64 kIdleSessionMs = 10 * 60 * 1000;
// Calls nested in event handlers (a handler calling the method that raised its event
// again, and so on): past this depth a call is refused before the stack runs out.
constexpr int kMaxCallDepth = 32;
constexpr int kOutOfStackSpace = 28;
// The largest request body per route: a scanned document passed as base64 fits a call.
constexpr qsizetype kMaxCallBody = 64 * 1024 * 1024;
// A control's canvas, and all the canvases of one page together.
constexpr int kMaxCanvasSide = 4096;
constexpr qint64 kMaxSessionPixels = 2LL * kMaxCanvasSide * kMaxCanvasSide;

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

/// Compares secrets in a time that does not depend on where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

/// The pixels of a session's canvases, without surface `except`.
qint64 canvasPixels(const Session& s, int except) {
    qint64 n = 0;
    for (const auto& [id, surface] : s.surfaces) {
        if (id != except) n += static_cast<qint64>(surface->widget()->width()) * surface->widget()->height();
    }
    return n;
}

/// A canvas size the page asked for, within bounds; an error when the page's canvases
/// would take more than their share.
QSize canvasSize(const Session& s, int except, int width, int height) {
    const QSize size(std::clamp(width, 1, kMaxCanvasSide), std::clamp(height, 1, kMaxCanvasSide));
    if (canvasPixels(s, except) + static_cast<qint64>(size.width()) * size.height() > kMaxSessionPixels) {
        kt::raise(kt::E_OUTOFMEMORY, "本页的控件画面过大: 所有画面合计不得超过 " + std::to_string(kMaxSessionPixels) + " 像素",
                  "ktbridge");
    }
    return size;
}

QJsonObject errorJson(const kt::ComError& e) {
    return QJsonObject{{"e", QJsonObject{{"number", static_cast<qint64>(kt::hostcore::scriptErrorNumber(e))},
                                         {"description", QString::fromStdString(e.description)},
                                         {"source", QString::fromStdString(e.source)}}}};
}

QJsonObject currentError() {
    try {
        throw;
    } catch (const kt::ComError& e) {
        return errorJson(e);
    } catch (const std::exception& e) {
        return errorJson(kt::ComError(kt::E_FAIL, e.what()));
    }
}

/// The ProgID of a class id through the registry, or the text itself.
QString progIdOf(const QString& progIdOrClsid) {
    QString id = progIdOrClsid.trimmed();
    if (id.startsWith(QLatin1String("clsid:"), Qt::CaseInsensitive)) id = QLatin1Char('{') + id.mid(6) + QLatin1Char('}');
    if (!id.startsWith(QLatin1Char('{'))) return id;
    try {
        const auto v = kt::Registry::current().value("HKEY_CLASSES_ROOT\\CLSID\\" + id.toUpper().toStdString() + "\\ProgID", "");
        if (v) return QString::fromStdString(v->text);
    } catch (const kt::ComError&) {
    }
    return id;
}

}  // namespace

Bridge::Bridge(Settings settings, QObject* parent) : QObject(parent), m_settings(std::move(settings)) {
    m_ws = new QWebSocketServer(QStringLiteral("ktbridge"), QWebSocketServer::NonSecureMode, this);
    connect(m_ws, &QWebSocketServer::newConnection, this, &Bridge::webSocketArrived);
    m_http.setHandler([this](const HttpRequest& r, const Responder& out) { handle(r, out); });
    m_http.setHeadCheck([this](const HttpRequest& r, qsizetype& maxBody, HttpResponse& refusal) {
        return admit(r, maxBody, refusal);
    });
    m_http.setLimits({m_settings.maxConnections, m_settings.idleTimeoutMs});
    m_http.setWebSockets("/kt-session", m_ws,
                         [this](const HttpRequest& r, HttpResponse& refusal) { return upgradeAllowed(r, refusal); });
    m_queueTimer.setInterval(50);
    connect(&m_queueTimer, &QTimer::timeout, this, &Bridge::expireQueue);
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { sendFrames(false); });
    m_idleTimer.setInterval(30000);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        std::vector<int> idle;
        for (auto& [id, s] : m_sessions) {
            if (!s->socket && s.get() != m_active && s->lastUse.elapsed() > kIdleSessionMs) idle.push_back(id);
        }
        for (int id : idle) endSession(*m_sessions[id]);
    });
    m_idleTimer.start();
    watchSurfacePaints();
}

Bridge::~Bridge() {
    for (auto& [id, s] : m_sessions) s->clear();
    m_sessions.clear();
}

bool Bridge::listen(QString* error) { return m_http.listen(m_settings.port, error); }

QString Bridge::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QByteArray Bridge::pageScript() {
    initResources();
    QFile f(QStringLiteral(":/ktbridge/kt-bridge.js"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("ktbridge: the page script is missing from the program");
    static const QByteArray script = kt::hostcore::withScriptValues(QString::fromUtf8(f.readAll())).toUtf8();
    return script;
}

// --- checks ---------------------------------------------------------------------------------

bool Bridge::hostAllowed(const HttpRequest& r) const {
    // A page on a rebound name ("evil.example" resolving to 127.0.0.1) sends its own
    // name here; only the bridge's loopback names are its own.
    const QByteArray host = r.header("host").toLower();
    const QByteArray p = QByteArray::number(port());
    return host == "127.0.0.1:" + p || host == "[::1]:" + p || host == "localhost:" + p;
}

QString Bridge::allowedOrigin(const HttpRequest& r) const {
    const QString origin = QString::fromLatin1(r.header("origin"));
    const OriginRule* rule = m_settings.ruleFor(origin);
    return rule ? rule->origin : QString();
}

void Bridge::corsHeaders(HttpResponse& r, const QString& origin) const {
    r.setHeader("Access-Control-Allow-Origin", origin.toLatin1());
    r.setHeader("Vary", "Origin");
}

Session* Bridge::sessionOf(const HttpRequest&, const QString& origin, const QString& token) const {
    for (const auto& [id, s] : m_sessions) {
        // A token is good only for the origin it was handed to.
        if (!token.isEmpty() && sameSecret(s->token(), token.toLatin1()) && s->rule().origin == origin && !s->ended) {
            return s.get();
        }
    }
    return nullptr;
}

void Bridge::reply(const Responder& responder, const QString& origin, const QJsonObject& body) const {
    HttpResponse r;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.setHeader("Content-Type", "application/json");
    r.setHeader("Cache-Control", "no-store");
    corsHeaders(r, origin);
    responder.send(r);
}

// --- handle -----------------------------------------------------------------------------------

bool Bridge::admit(const HttpRequest& r, qsizetype& maxBody, HttpResponse& refusal) const {
    maxBody = 0;
    if (!hostAllowed(r)) {
        refusal = HttpResponse::text(421, "ktbridge: this Host is not the bridge's own address\n");
        return false;
    }
    if (r.method == "GET" && r.path == "/kt-bridge.js") return true;
    const bool known = r.path == "/session" || r.path == "/call" || r.path == "/end";
    if (r.method != "POST" && r.method != "OPTIONS") {
        refusal = HttpResponse::text(known ? 405 : 404, "not found\n");
        return false;
    }
    if (allowedOrigin(r).isEmpty()) {
        refusal = HttpResponse::text(403, "ktbridge: origin not allowed\n");
        return false;
    }
    if (!known) {
        refusal = HttpResponse::text(404, "not found\n");
        return false;
    }
    // A session's start and end carry nothing; only a call has a body.
    if (r.method == "POST" && r.path == "/call") maxBody = kMaxCallBody;
    return true;
}

void Bridge::handle(const HttpRequest& r, const Responder& out) {
    // The head has passed admit(): the Host is the bridge's, the route is known and,
    // but for the script, the Origin is listed.
    if (r.method == "GET") {
        HttpResponse resp = HttpResponse::text(200, pageScript(), "text/javascript; charset=utf-8");
        resp.setHeader("Cache-Control", "no-cache");
        // A script tag needs no CORS; an allowed page may also read it.
        if (const QString origin = allowedOrigin(r); !origin.isEmpty()) corsHeaders(resp, origin);
        out.send(resp);
        return;
    }
    const QString origin = allowedOrigin(r);
    if (r.method == "OPTIONS") {
        HttpResponse resp;
        resp.status = 204;
        corsHeaders(resp, origin);
        resp.setHeader("Access-Control-Allow-Methods", "POST");
        resp.setHeader("Access-Control-Allow-Headers", "Content-Type, X-Kt-Token");
        resp.setHeader("Access-Control-Max-Age", "600");
        resp.setHeader("Access-Control-Allow-Private-Network", "true");
        out.send(resp);
        return;
    }
    if (r.path == "/session") {
        newSession(origin, out);
        return;
    }
    if (r.path == "/end") {
        if (Session* s = sessionOf(r, origin, r.queryItem(QStringLiteral("token")))) endSession(*s);
        HttpResponse resp;
        resp.status = 204;
        corsHeaders(resp, origin);
        out.send(resp);
        return;
    }
    Session* s = sessionOf(r, origin, QString::fromLatin1(r.header("x-kt-token")));
    if (!s) {
        HttpResponse resp = HttpResponse::text(403, "ktbridge: no session for this token and origin\n");
        corsHeaders(resp, origin);
        out.send(resp);
        return;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &perr);
    if (!doc.isObject()) {
        reply(out, origin, errorJson(kt::ComError(kt::E_INVALIDARG, "请求不是 JSON 对象")));
        return;
    }
    s->lastUse.restart();
    call(*s, doc.object(), out);
}

// --- calls ------------------------------------------------------------------------------------

void Bridge::call(Session& s, const QJsonObject& request, const Responder& responder) {
    for (const auto& h : request.value(QLatin1String("rel")).toArray()) s.release(h.toInt());
    const QString op = request.value(QLatin1String("op")).toString();
    if (op == QLatin1String("eventResult")) {
        eventResult(s, request, &responder);
        return;
    }
    if (op == QLatin1String("release")) {
        reply(responder, s.rule().origin, QJsonObject{{"r", QJsonValue(QJsonValue::Null)}});
        return;
    }
    if (m_active && m_active != &s) {
        // Another page's call is running: this one waits its turn, for a while.
        m_queue.push_back({s.id(), request, responder, now() + m_settings.turnTimeoutMs});
        m_queueTimer.start();
        return;
    }
    run(s, request, responder);
}

void Bridge::run(Session& s, const QJsonObject& request, const Responder& responder) {
    const int sid = s.id();
    m_active = &s;
    ++m_depth;
    s.channels.push_back(responder);
    // Input the page sent before this call reaches the control first. An event that
    // input raises is answered on this call's request, since the page waits on it.
    const qint64 seq = static_cast<qint64>(request.value(QLatin1String("seq")).toDouble());
    if (seq > s.inputDone) {
        std::vector<QJsonObject> pending;
        pending.swap(s.pendingInput);
        for (const auto& m : pending) {
            if (!s.ended) input(s, m);
        }
        if (seq > s.inputDone && !s.ended) {
            ++s.awaitingInput;
            waitFor(s, [&] { return s.inputDone >= seq; }, kInputWaitMs);
            --s.awaitingInput;
        }
    }
    QJsonObject answer;
    try {
        if (s.ended) kt::raise(kt::E_ABORT, "会话已结束", "ktbridge");
        if (m_depth > kMaxCallDepth) {
            kt::raise(kt::vbErrorHr(kOutOfStackSpace),
                      "调用嵌套过深: 事件处理程序中的调用已嵌套 " + std::to_string(kMaxCallDepth) + " 层, 这一层不再执行", "ktbridge");
        }
        answer = perform(s, request);
    } catch (...) {
        answer = currentError();
    }
    const Responder channel = s.channels.back();
    s.channels.pop_back();
    if (!s.ended && channel.valid()) reply(channel, s.rule().origin, answer);
    if (--m_depth == 0) {
        m_active = nullptr;
        if (s.ended) removeSession(sid);
        else s.dirtySurfaces();
        QTimer::singleShot(0, this, &Bridge::serveQueue);
        if (!m_frameTimer.isActive()) m_frameTimer.start();
    }
}

namespace {

/// The member of a request: "id" (a dispatch id) or "name".
kt::DispId memberOf(kt::Dispatch& obj, const QJsonObject& request) {
    if (request.contains(QLatin1String("id"))) return request.value(QLatin1String("id")).toInt();
    return obj.getIdOfName(request.value(QLatin1String("name")).toString().toStdString());
}

}  // namespace

QJsonObject Bridge::perform(Session& s, const QJsonObject& request) {
    const QString op = request.value(QLatin1String("op")).toString();
    auto target = [&] { return s.object(request.value(QLatin1String("o")).toInt()); };

    if (op == QLatin1String("create") || op == QLatin1String("place")) {
        const QString wanted = request.value(QLatin1String("progId")).toString();
        const QString progId = progIdOf(wanted);
        if (!m_settings.mayCreate(s.rule(), progId)) {
            const kt::HRESULT hr = kt::vbErrorHr(kt::vberr::CannotCreateObject);
            kt::raise(hr, kt::standardDescription(hr) + ": '" + wanted.toStdString() + "' (本页来源 " +
                              s.rule().origin.toStdString() + " 不得创建此对象)", "ktbridge");
        }
        kt::Ref<kt::Dispatch> object = kt::hostcore::createObject(progId.toStdString());
        if (op == QLatin1String("create")) return QJsonObject{{"r", s.objectJson(object)}};
        auto* surface = dynamic_cast<kt::forms::ControlSurface*>(object.get());
        std::shared_ptr<kt::forms::UserControl> uc = surface ? surface->userControl() : nullptr;
        if (!uc) kt::raise(kt::E_NOINTERFACE, "'" + wanted.toStdString() + "' 不是控件, 请用 new ActiveXObject");
        const QSize size = canvasSize(s, 0, request.value(QLatin1String("width")).toInt(300),
                                      request.value(QLatin1String("height")).toInt(150));
        const int id = s.nextSurface++;
        s.surfaces[id] = std::make_unique<Surface>(id, object, uc, size.width(), size.height());
        return QJsonObject{{"r", s.objectJson(object)}, {"surface", id}};
    }
    if (op == QLatin1String("resize")) {
        auto it = s.surfaces.find(request.value(QLatin1String("surface")).toInt());
        if (it == s.surfaces.end()) kt::raise(kt::E_INVALIDARG, "没有这个控件画面");
        const QSize size = canvasSize(s, it->first, request.value(QLatin1String("width")).toInt(),
                                      request.value(QLatin1String("height")).toInt());
        it->second->resize(size.width(), size.height());
        return QJsonObject{{"r", QJsonValue(QJsonValue::Null)}};
    }
    if (op == QLatin1String("attach") || op == QLatin1String("detach")) {
        const int handle = request.value(QLatin1String("o")).toInt();
        kt::Ref<kt::Dispatch> obj = target();
        const kt::DispId id = kt::hostcore::eventIdOf(*obj, request.value(QLatin1String("event")).toString().toStdString());
        const bool changed = op == QLatin1String("attach") ? (s.attach(handle, id), true) : s.detach(handle, id);
        return QJsonObject{{"r", changed}, {"id", id}};
    }
    if (op == QLatin1String("end")) {
        s.ended = true;
        return QJsonObject{{"r", QJsonValue(QJsonValue::Null)}};
    }

    kt::Ref<kt::Dispatch> obj = target();
    if (op == QLatin1String("items")) {
        kt::Variant items;
        const kt::HRESULT notCollection = kt::vbErrorHr(451);
        try {
            items = obj->invoke(kt::DISPID_NEWENUM, kt::InvokeKind::Method, {});
        } catch (const kt::ComError& e) {
            if (!kt::hostcore::isMemberMiss(e.hr)) throw;
            kt::raise(notCollection, "对象不是集合", obj->typeInfo().name);
        }
        if (!items.isArray() || items.isByteArray()) kt::raise(notCollection, "对象不是集合", obj->typeInfo().name);
        return QJsonObject{{"r", toJson(s, items)}};
    }

    const kt::DispId id = memberOf(*obj, request);
    kt::InvokeKind kind = kt::InvokeKind::Method;
    if (op == QLatin1String("get") || op == QLatin1String("member")) kind = kt::InvokeKind::PropertyGet;
    else if (op == QLatin1String("put")) kind = kt::InvokeKind::PropertyPut;
    else if (op != QLatin1String("call")) kt::raise(kt::E_INVALIDARG, "未知的操作: " + op.toStdString());

    const QJsonArray args = request.value(QLatin1String("args")).toArray();
    const auto n = static_cast<std::size_t>(args.size());
    std::vector<kt::Variant> values(n), refStore(n);
    std::vector<std::size_t> refs;
    for (std::size_t i = 0; i < n; ++i) {
        const QJsonValue a = args[static_cast<qsizetype>(i)];
        if (a.isObject() && a.toObject().contains(QLatin1String("$ref"))) {
            refStore[i] = fromJson(s, a.toObject().value(QLatin1String("$ref")));
            values[i] = kt::Variant::byRef(&refStore[i]);
            refs.push_back(i);
        } else {
            values[i] = fromJson(s, a);
        }
    }
    if (kind == kt::InvokeKind::PropertyPut && n > 0 && values.back().isObject()) kind = kt::InvokeKind::PropertyPutRef;
    kt::Variant result;
    if (op == QLatin1String("member")) {
        // A name the type table does not list: a property when a get works, else a method.
        try {
            result = obj->invoke(id, kind, kt::Args(values));
        } catch (const kt::ComError& e) {
            if (!kt::hostcore::isMemberMiss(e.hr)) throw;
            return QJsonObject{{"r", QJsonObject{{"$method", id}}}};
        }
    } else {
        result = obj->invoke(id, kind, kt::Args(values));
    }
    QJsonObject answer{{"r", toJson(s, result)}};
    if (!refs.empty()) {
        QJsonObject out;
        for (std::size_t i : refs) out.insert(QString::number(i), toJson(s, refStore[i]));
        answer.insert(QStringLiteral("refs"), out);
    }
    return answer;
}

void Bridge::serveQueue() {
    while (!m_active && !m_queue.empty()) {
        Queued q = std::move(m_queue.front());
        m_queue.pop_front();
        auto it = m_sessions.find(q.session);
        if (it == m_sessions.end() || it->second->ended) continue;
        // A page that has gone while its call waited does not have it run.
        if (!q.responder.pending()) continue;
        run(*it->second, q.request, q.responder);
    }
    // Input that came while another page's call ran.
    if (!m_active) {
        for (auto& [id, s] : m_sessions) {
            if (s->pendingInput.empty()) continue;
            std::vector<QJsonObject> pending;
            pending.swap(s->pendingInput);
            for (const auto& m : pending) {
                if (m_active) {
                    s->pendingInput.push_back(m);
                    continue;
                }
                input(*s, m);
            }
        }
    }
    if (m_queue.empty()) m_queueTimer.stop();
}

void Bridge::expireQueue() {
    const qint64 t = now();
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->deadline > t) {
            ++it;
            continue;
        }
        auto s = m_sessions.find(it->session);
        const QString origin = s == m_sessions.end() ? QString() : s->second->rule().origin;
        QJsonObject busy = errorJson(kt::ComError(kCallRejected, "组件正忙: 另一个页面的调用尚未结束, 请稍后再试", "ktbridge"));
        busy[QStringLiteral("busy")] = true;
        reply(it->responder, origin, busy);
        it = m_queue.erase(it);
    }
    if (m_queue.empty()) m_queueTimer.stop();
}

// --- events -------------------------------------------------------------------------------------

bool Bridge::waitFor(Session& s, const std::function<bool()>& done, int ms) {
    const int sid = s.id();
    const qint64 deadline = now() + ms;
    auto alive = [&] { return m_sessions.count(sid) != 0 && !s.ended; };
    while (!done() && alive() && now() < deadline) {
        QEventLoop loop;
        m_loops.push_back(&loop);
        QTimer::singleShot(static_cast<int>(std::max<qint64>(1, deadline - now())), &loop, &QEventLoop::quit);
        loop.exec();
        std::erase(m_loops, &loop);
    }
    return alive() && done();
}

void Bridge::wake() {
    // Every waiting loop looks again at what it waits for; an outer one does so once
    // the inner ones have returned.
    for (QEventLoop* loop : m_loops) loop->quit();
}

void Bridge::deliverEvent(int sessionId, kt::Dispatch* source, kt::DispId id, kt::Args args) {
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end() || it->second->ended) return;
    Session& s = *it->second;
    const std::vector<int> to = s.listeners(source, id);
    if (to.empty()) return;
    const kt::EventInfo* info = source->typeInfo().findEvent(id);

    QJsonArray argv, byref, handles;
    for (std::size_t i = 0; i < args.size(); ++i) {
        argv.append(toJson(s, args[i]));
        if (args[i].isByRef()) byref.append(static_cast<int>(i));
    }
    for (int h : to) handles.append(h);
    Session::Wait wait;
    wait.id = s.nextEvent++;
    const QJsonObject ev{{"ev", QJsonObject{{"n", wait.id}, {"to", handles}, {"id", id},
                                            {"name", info ? QString::fromStdString(info->name) : QString()},
                                            {"args", argv}, {"byref", byref}}}};
    if (!s.channels.empty() && s.channels.back().pending()) {
        reply(s.channels.back(), s.rule().origin, ev);
        s.channels.back() = Responder();
    } else if (s.socket) {
        s.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(ev).toJson(QJsonDocument::Compact)));
    } else {
        return;  // nothing in the page can run the handlers
    }
    s.waits.push_back(&wait);
    // An event raised outside any call (by input, by a device) is a call of this
    // session while its handlers run: other pages wait their turn.
    const bool outside = m_active == nullptr;
    if (outside) {
        m_active = &s;
        ++m_depth;
    }
    const bool answered = waitFor(s, [&] { return wait.done; }, m_settings.eventTimeoutMs);
    if (auto again = m_sessions.find(sessionId); again != m_sessions.end()) std::erase(again->second->waits, &wait);
    if (outside && --m_depth == 0) {
        m_active = nullptr;
        QTimer::singleShot(0, this, &Bridge::serveQueue);
    }
    if (!answered) {
        // The page went away, or never answered: its session ends, the component
        // goes on with the arguments as they were.
        if (m_sessions.count(sessionId)) endSession(s);
        return;
    }
    if (wait.failed) return;
    for (auto r = wait.refs.begin(); r != wait.refs.end(); ++r) {
        bool ok = false;
        const auto i = static_cast<std::size_t>(r.key().toUInt(&ok));
        if (!ok || i >= args.size() || !args[i].isByRef()) continue;
        try {
            kt::hostcore::storeEventResult(info, i, fromJson(s, r.value()), *args[i].refTarget());
        } catch (const kt::ComError&) {
            // A value that does not fit the parameter leaves the firer's value as it was.
        }
    }
}

void Bridge::eventResult(Session& s, const QJsonObject& m, const Responder* responder) {
    const int n = m.value(QLatin1String("ev")).toInt();
    if (s.waits.empty() || s.waits.back()->id != n) {
        if (responder) reply(*responder, s.rule().origin, errorJson(kt::ComError(kt::E_UNEXPECTED, "没有等待这个事件的回答")));
        return;
    }
    Session::Wait& w = *s.waits.back();
    w.done = true;
    w.failed = m.value(QLatin1String("failed")).toBool();
    w.refs = m.value(QLatin1String("refs")).toObject();
    wake();
    // The call that raised the event answers on this request now (an event that came
    // over the WebSocket has no call waiting).
    if (responder) {
        if (!s.channels.empty() && !s.channels.back().valid()) s.channels.back() = *responder;
        else reply(*responder, s.rule().origin, QJsonObject{{"r", QJsonValue(QJsonValue::Null)}});
    }
}

// --- WebSocket --------------------------------------------------------------------------------------

bool Bridge::upgradeAllowed(const HttpRequest& r, HttpResponse& refusal) {
    const QString origin = allowedOrigin(r);
    if (!hostAllowed(r)) {
        refusal = HttpResponse::text(421, "ktbridge: this Host is not the bridge's own address\n");
        return false;
    }
    if (origin.isEmpty() || !sessionOf(r, origin, r.queryItem(QStringLiteral("token")))) {
        refusal = HttpResponse::text(403, "ktbridge: no session for this token and origin\n");
        return false;
    }
    return true;
}

void Bridge::webSocketArrived() {
    while (QWebSocket* ws = m_ws->nextPendingConnection()) {
        const QString token = QUrlQuery(ws->requestUrl()).queryItemValue(QStringLiteral("token"));
        const auto origin = normalizedOrigin(ws->origin());
        Session* s = origin ? sessionOf({}, *origin, token) : nullptr;
        if (!s) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
            ws->deleteLater();
            continue;
        }
        if (s->socket) s->socket->close();
        s->socket = ws;
        const int sid = s->id();
        // Handled from the event loop, not inside the socket's signal: input may raise
        // an event whose answer comes on this same socket, and Qt does not announce
        // more data of a socket while its readyRead is on the stack.
        connect(ws, &QWebSocket::textMessageReceived, this, [this, sid](const QString& message) {
            QTimer::singleShot(0, this, [this, sid, message] { socketMessage(sid, message); });
        });
        connect(ws, &QWebSocket::disconnected, this, [this, sid, ws] {
            ws->deleteLater();
            auto it = m_sessions.find(sid);
            // The page has gone: its waits end and its objects go.
            if (it != m_sessions.end() && it->second->socket == ws) endSession(*it->second);
        });
        m_frameTimer.start();
        sendFrames(true);
    }
}

void Bridge::socketMessage(int sid, const QString& text) {
    auto it = m_sessions.find(sid);
    if (it == m_sessions.end()) return;
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    Session& session = *it->second;
    session.lastUse.restart();
    if (m.contains(QLatin1String("eventResult"))) {
        QJsonObject r = m;
        r[QStringLiteral("ev")] = m.value(QLatin1String("eventResult"));
        eventResult(session, r, nullptr);
    } else if (m.contains(QLatin1String("in"))) {
        // A call of this page waiting for this very input takes it at once.
        if (m_active && !(m_active == &session && session.awaitingInput > 0)) session.pendingInput.push_back(m);
        else input(session, m);
    } else if (m.value(QLatin1String("frames")).toBool()) {
        session.dirtySurfaces();
        sendFrames(true);
    }
}

void Bridge::input(Session& s, const QJsonObject& m) {
    const int sid = s.id();
    const qint64 seq = static_cast<qint64>(m.value(QLatin1String("in")).toDouble());
    auto it = s.surfaces.find(m.value(QLatin1String("s")).toInt());
    // The input has reached the control once it is handled: calls its handlers make
    // (an OnChange the release raised) count it as done.
    s.inputDone = std::max(s.inputDone, seq);
    wake();
    m_active = &s;
    ++m_depth;
    if (it != s.surfaces.end()) {
        try {
            it->second->input(m);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ktbridge: input: %s\n", e.what());
        }
    }
    if (auto again = m_sessions.find(sid); again != m_sessions.end()) {
        Session& live = *again->second;
        // The stroke shows in the page at once, not at the next tick.
        if (!live.ended) {
            live.dirtySurfaces();
            sendFrames(false);
        }
    }
    if (--m_depth == 0) {
        m_active = nullptr;
        if (auto again = m_sessions.find(sid); again != m_sessions.end() && again->second->ended) removeSession(sid);
        QTimer::singleShot(0, this, &Bridge::serveQueue);
    }
}

void Bridge::sendFrames(bool all) {
    bool any = false;
    for (auto& [id, s] : m_sessions) {
        if (!s->socket || s->surfaces.empty()) continue;
        any = true;
        for (auto& [sid, surface] : s->surfaces) {
            if (!all && !surface->dirty) continue;
            const QByteArray frame = surface->frame(all);
            if (!frame.isEmpty()) s->socket->sendBinaryMessage(frame);
        }
    }
    if (!any) m_frameTimer.stop();
}

// --- sessions -----------------------------------------------------------------------------------------

void Bridge::newSession(const QString& origin, const Responder& responder) {
    const OriginRule* rule = m_settings.ruleFor(origin);
    QByteArray raw(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()), reinterpret_cast<quint32*>(raw.data() + raw.size()));
    const QByteArray token = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const int id = m_nextSession++;
    m_sessions[id] = std::make_unique<Session>(*this, id, token, *rule);
    reply(responder, origin, QJsonObject{{"token", QString::fromLatin1(token)}, {"session", id},
                                         {"eventTimeout", m_settings.eventTimeoutMs}});
}

void Bridge::endSession(Session& s) {
    s.ended = true;
    if (s.socket) {
        QWebSocket* ws = s.socket;
        s.socket = nullptr;
        ws->close();
    }
    wake();
    // The session goes from the event loop, so that no component of it is on the
    // stack (a page may end inside an event the component is still raising); a
    // session in a call goes when the call has unwound.
    QTimer::singleShot(0, this, [this, id = s.id()] {
        auto it = m_sessions.find(id);
        if (it != m_sessions.end() && m_active != it->second.get()) removeSession(id);
    });
}

void Bridge::removeSession(int id) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    std::unique_ptr<Session> s = std::move(it->second);
    m_sessions.erase(it);
    s->clear();
    // Calls of the session still waiting their turn get an answer: the page must not hang.
    for (auto q = m_queue.begin(); q != m_queue.end();) {
        if (q->session != id) {
            ++q;
            continue;
        }
        reply(q->responder, s->rule().origin, errorJson(kt::ComError(kt::E_ABORT, "会话已结束", "ktbridge")));
        q = m_queue.erase(q);
    }
}

}  // namespace ktbridge
