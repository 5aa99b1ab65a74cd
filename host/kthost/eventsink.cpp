/*
 * Keeps one list of script functions per event id, in the order they were added, and hands a fired
 * event's whole list to the bridge in a single call.
 */
#include "eventsink.h"

#include "scriptbridge.h"

namespace kthost {

EventSink::EventSink(ScriptBridge& bridge, const kt::TypeInfo& source) : EventSinkBase(source), m_bridge(&bridge) {}

kt::Variant EventSink::invoke(kt::DispId id, kt::InvokeKind, kt::Args args) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !m_bridge) return {};
    // A handler may detach itself or others while the event runs; run the ones
    // attached when it began.
    const std::vector<QJSValue> handlers = it->second;
    // A handler may drop the last outside reference to this sink; this one holds it until delivery
    // returns.
    kt::Ref<kt::Dispatch> keepAlive(this);
    m_bridge->deliverEvent(source().findEvent(id), handlers, args);
    return {};
}

bool EventSink::add(kt::DispId id, const QJSValue& fn) {
    auto& list = m_handlers[id];
    for (const auto& f : list) {
        if (f.strictlyEquals(fn)) return false;
    }
    list.push_back(fn);
    return true;
}

bool EventSink::remove(kt::DispId id, const QJSValue& fn) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end()) return false;
    const auto n = std::erase_if(it->second, [&](const QJSValue& f) { return f.strictlyEquals(fn); });
    // empty() tests only the map, so an id left with an empty list would make it false with
    // nothing attached.
    if (it->second.empty()) m_handlers.erase(it);
    return n != 0;
}

}  // namespace kthost
