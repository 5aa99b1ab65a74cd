// A sink for KtOCRCtl's events in the control's tests.
#pragma once

#include <string>
#include <vector>

#include "common/convert.h"
#include "common/dispatch.h"
#include "scanctl/ktocrctl.h"

namespace kt::scanctl {

/// Records the control's events by name, each with its arguments ("AreaRecog [text]").
class EventLog : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        const EventInfo* e = KtOCRCtl::info().findEvent(id);
        std::string line = e ? e->name : "?";
        for (auto& a : args) line += " [" + CStr(a) + "]";
        log.push_back(line);
        return {};
    }
    std::vector<std::string> log;
};

}  // namespace kt::scanctl
