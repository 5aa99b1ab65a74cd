// Test support for the controls built on the viewing core: a sink that records the
// events a control raises, by the names of its event interface.
#pragma once

#include <string>
#include <vector>

#include "common/dispatch.h"

namespace kt::scancore::test {

/// Advise it to a control of class `Control` (whose static info() holds the event
/// table); `log` lists the events in the order they came.
template <class Control>
class EventLog : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args) override {
        const EventInfo* e = Control::info().findEvent(id);
        log.push_back(e ? e->name : "?");
        return {};
    }
    std::vector<std::string> log;
};

}  // namespace kt::scancore::test
