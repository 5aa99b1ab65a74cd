// Test support: members called by name as a host calls them, the failure a call
// ends in, and a sink that writes down the events of a class by name.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dispatch.h"

namespace kt::test {

/// A property get by name, with index arguments (TextMatrix(r, c)).
inline Variant getProp(Dispatch& d, const char* name, std::vector<Variant> index = {}) {
    return d.invoke(d.getIdOfName(name), InvokeKind::PropertyGet, Args(index));
}
/// A property put by name: the index arguments first, the value last.
inline void putProp(Dispatch& d, const char* name, std::vector<Variant> indexAndValue) {
    d.invoke(d.getIdOfName(name), InvokeKind::PropertyPut, Args(indexAndValue));
}

/// The VB error number and description of the ComError that fn throws; 0 and ""
/// when it throws none.
struct Failure {
    long number = 0;
    std::string description;
};
inline Failure failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ComError& e) {
        return {e.number(), e.description};
    }
    return {};
}

/// An event sink that writes down each event of the class whose member table is
/// `info` by its name, followed by what `detail` makes of the arguments (if given).
/// `onEvent` runs after, to answer by-reference arguments.
class EventLog : public Dispatch {
public:
    explicit EventLog(const TypeInfo& info) : m_info(info) {}
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        const EventInfo* e = m_info.findEvent(id);
        std::string line = e ? e->name : "?";
        if (detail) {
            const std::string more = detail(id, args);
            if (!more.empty()) line += " " + more;
        }
        log.push_back(std::move(line));
        if (onEvent) onEvent(id, args);
        return {};
    }
    /// The entries of the log that begin with one of `prefixes`, in order.
    std::vector<std::string> only(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const auto& l : log)
            for (const auto& p : prefixes)
                if (l.rfind(p, 0) == 0) {
                    out.push_back(l);
                    break;
                }
        return out;
    }

    std::vector<std::string> log;
    std::function<std::string(DispId, Args)> detail;
    std::function<void(DispId, Args)> onEvent;

private:
    const TypeInfo& m_info;
};

/// A `detail` for EventLog: each argument as text in brackets, "[a] [b]".
inline std::string bracketedArguments(DispId, Args args) {
    std::string out;
    for (auto& a : args) out += (out.empty() ? "[" : " [") + CStr(a) + "]";
    return out;
}

}  // namespace kt::test
