/*
 * Keeps what one page holds in the bridge: objects under number handles, and the events those
 * handles listen to. An object sent to the page gets a handle, by which later calls find it again.
 * The first `attach` on an object advises a single sink, which passes fired events to the Bridge;
 * `listeners` then tells which handles want them, and the last `detach` unadvises it. `clear`
 * undoes all of this and also runs from the destructor.
 */
#include "session.h"

#include <QJsonArray>
#include <QWebSocket>

#include "bridge.h"
#include "surface.h"

namespace ktbridge {

namespace {

/// The sink the session advises on an object: every event goes to the bridge,
/// which runs the page's handlers.
class Sink : public kt::hostcore::EventSinkBase {
public:
    Sink(Bridge& bridge, int session, kt::Dispatch& source)
        : EventSinkBase(source.typeInfo()), m_bridge(&bridge), m_session(session), m_source(&source) {}
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args args) override {
        // The page's handlers may detach the last listener during `deliverEvent`, which drops the
        // session's reference to this sink. This one keeps it alive until the call returns.
        kt::Ref<kt::Dispatch> keepAlive(this);
        if (m_bridge) m_bridge->deliverEvent(m_session, m_source, id, args);
        return {};
    }

private:
    // Turns null when the Bridge is destroyed; a later event is then dropped and answered with an
    // empty value.
    QPointer<Bridge> m_bridge;
    int m_session;
    // Not owned. The session's Advised record holds the counted reference to the source.
    kt::Dispatch* m_source;
};

}  // namespace

Session::Session(Bridge& bridge, int id, QByteArray token, OriginRule rule)
    : m_bridge(bridge), m_id(id), m_token(std::move(token)), m_rule(std::move(rule)) {
    lastUse.start();
}

Session::~Session() { clear(); }

// Gives a counted reference, so the object outlives a `release` of its handle made while the
// caller still works with it.
kt::Ref<kt::Dispatch> Session::object(int handle) const {
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) kt::raise(kt::vbErrorHr(kt::vberr::ObjectRequired));
    return it->second;
}

int Session::addObject(kt::Ref<kt::Dispatch> object) {
    // Numbers only go up and are not reused, so a released handle cannot come to mean another
    // object. The same object added twice gets two handles.
    const int h = m_nextObject++;
    m_objects.emplace(h, std::move(object));
    return h;
}

void Session::release(int handle) { m_objects.erase(handle); }

QJsonObject Session::objectJson(kt::Ref<kt::Dispatch> object) {
    const kt::TypeInfo& ti = object->typeInfo();
    // Callable means the type has a default member, either a method or a readable property.
    const bool callable = ti.find(kt::DISPID_VALUE, kt::InvokeKind::Method) != nullptr ||
                          ti.find(kt::DISPID_VALUE, kt::InvokeKind::PropertyGet) != nullptr;
    QJsonObject out{{"$obj", addObject(object)}, {"c", callable}};
    // The size is taken before the insertion, so the first type gets 1 and the second 2. `fresh`
    // is true just once per type, which keeps the member table out of later answers.
    auto [it, fresh] = m_types.try_emplace(&ti, static_cast<int>(m_types.size()) + 1);
    out.insert(QStringLiteral("t"), it->second);
    if (fresh) {
        // What the page needs to tell a read from a call without asking.
        QJsonObject members;
        for (const auto& m : ti.members) {
            const QString name = QString::fromStdString(m.name);
            const bool method = m_access.of(*object, m.id) == kt::hostcore::Access::Method;
            // A property Text becomes "text": ["Text", "p"]; whatever the access table does not
            // class as a method counts as a property.
            members.insert(name.toLower(), QJsonArray{name, method ? "m" : "p"});
        }
        out.insert(QStringLiteral("n"), QString::fromStdString(ti.name));
        out.insert(QStringLiteral("m"), members);
    }
    return out;
}

void Session::attach(int handle, kt::DispId id) {
    kt::Ref<kt::Dispatch> obj = object(handle);
    // Looked up by object, not by handle: two handles of one object share a sink, so an event
    // reaches the Bridge once.
    auto it = m_advised.find(obj.get());
    if (it == m_advised.end()) {
        Advised a;
        a.source = obj;
        a.sink = kt::Ref<kt::Dispatch>(new Sink(m_bridge, m_id, *obj));
        a.cookie = obj->advise(a.sink);
        it = m_advised.emplace(obj.get(), std::move(a)).first;
    }
    auto& list = it->second.handles[id];
    // Attaching the same handle again changes nothing, and the order of first attachment stays.
    if (std::find(list.begin(), list.end(), handle) == list.end()) list.push_back(handle);
}

bool Session::detach(int handle, kt::DispId id) {
    kt::Ref<kt::Dispatch> obj = object(handle);
    auto it = m_advised.find(obj.get());
    if (it == m_advised.end()) return false;
    auto h = it->second.handles.find(id);
    if (h == it->second.handles.end()) return false;
    const auto n = std::erase(h->second, handle);
    if (h->second.empty()) it->second.handles.erase(h);
    // The record leaves the map before `unadvise`, so code run by that call does not find a
    // half-removed entry. The local copy keeps source and sink alive until it is done.
    if (it->second.handles.empty()) {
        Advised a = std::move(it->second);
        m_advised.erase(it);
        a.source->unadvise(a.cookie);
    }
    return n != 0;
}

// Returns a copy, which stays valid if handlers attach or detach while the caller walks it.
std::vector<int> Session::listeners(kt::Dispatch* source, kt::DispId id) const {
    auto it = m_advised.find(source);
    if (it == m_advised.end()) return {};
    auto h = it->second.handles.find(id);
    return h == it->second.handles.end() ? std::vector<int>{} : h->second;
}

void Session::dirtySurfaces() {
    for (auto& [id, s] : surfaces) s->dirty = true;
}

void Session::clear() {
    std::map<kt::Dispatch*, Advised> advised;
    // Swapped out first, so that code run by `unadvise` finds no listeners and cannot disturb the
    // loop. A second `clear` finds nothing left to do.
    advised.swap(m_advised);
    for (auto& [obj, a] : advised) a.source->unadvise(a.cookie);
    advised.clear();
    surfaces.clear();
    m_objects.clear();
    pendingInput.clear();
}

}  // namespace ktbridge
