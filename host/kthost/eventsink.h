// The event sink kthost advises on an automation object for the script's
// attachEvent handlers.
#pragma once

#include <QJSValue>
#include <QPointer>

#include <map>
#include <vector>

#include "common/dispatch.h"
#include "host/hostcore/automation.h"

namespace kthost {

class ScriptBridge;

/// Holds the script functions attached to the events of one object, by event id,
/// and runs them when the object fires. Firing an event without handlers does
/// nothing. The same function attached twice to one event runs once.
class EventSink : public kt::hostcore::EventSinkBase {
public:
    /// `source` is the type information of the object that fires (its event table).
    EventSink(ScriptBridge& bridge, const kt::TypeInfo& source);

    kt::Variant invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) override;

    /// Adds fn to event `id`; false when it was attached already.
    bool add(kt::DispId id, const QJSValue& fn);
    /// Removes fn from event `id`; false when it was not attached.
    bool remove(kt::DispId id, const QJSValue& fn);
    bool empty() const { return m_handlers.empty(); }
    /// Drops every script function (the engine is going away).
    void clear() { m_handlers.clear(); }

private:
    QPointer<ScriptBridge> m_bridge;
    std::map<kt::DispId, std::vector<QJSValue>> m_handlers;
};

}  // namespace kthost
