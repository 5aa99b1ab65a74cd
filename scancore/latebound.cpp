/*
 * Passes property gets, property puts and method calls to a component by dispatch id, and routes
 * the events a component fires to handlers kept by event id. A sink is connected first, then given
 * its handlers, and disconnected while its source still exists.
 */
#include "latebound.h"

namespace kt::scancore {

Variant getById(Dispatch& obj, DispId id, std::vector<Variant> args) {
    return obj.invoke(id, InvokeKind::PropertyGet, Args(args));
}

void putById(Dispatch& obj, DispId id, Variant value, std::vector<Variant> index) {
    index.push_back(std::move(value));
    obj.invoke(id, InvokeKind::PropertyPut, Args(index));
}

Variant callById(Dispatch& obj, DispId id, std::vector<Variant> args) {
    return obj.invoke(id, InvokeKind::Method, Args(args));
}

Ref<Dispatch> objectOf(const Variant& v) {
    if (!v.isObject()) return nullptr;
    return Ref<Dispatch>(v.dispatch());
}

Ref<EventSink> EventSink::connect(Dispatch& source) {
    Ref<EventSink> sink(new EventSink);
    // Held as a plain pointer: the sink does not keep the component alive.
    sink->m_source = &source;
    sink->m_cookie = source.advise(sink);
    return sink;
}

EventSink& EventSink::on(std::string_view name, Handler handler) {
    const EventInfo* e = m_source ? m_source->typeInfo().findEventByName(name) : nullptr;
    // Also reached after disconnect(), when no source is left to look the name up in.
    if (!e) raise(DISP_E_UNKNOWNNAME, "no event \"" + std::string(name) + "\"");
    m_handlers[e->id] = std::move(handler);
    return *this;
}

void EventSink::disconnect() {
    // A cookie of 0 means not advised, so a second call leaves the source alone.
    if (m_source && m_cookie) m_source->unadvise(m_cookie);
    m_source = nullptr;
    m_cookie = 0;
    m_handlers.clear();
}

const TypeInfo& EventSink::typeInfo() const {
    static const TypeInfo t;
    return t;
}

Variant EventSink::invoke(DispId id, InvokeKind, Args args) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end()) return {};
    Handler h = it->second;  // a handler may disconnect the sink while it runs
    h(args);
    return {};
}

}  // namespace kt::scancore
