// Counter: a small automation class that exercises every feature of the runtime
// (by-reference and optional parameters, a hidden member, an earlier interface id,
// an event with a by-reference argument, errors).
#pragma once

#include "common/dispatch.h"

namespace kttest {

class Counter : public kt::Dispatch {
public:
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    std::int32_t value = 0;
    std::string name = "counter";
};

}  // namespace kttest
