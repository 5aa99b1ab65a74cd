// Helpers of the recordset tests.
#pragma once

#include <gtest/gtest.h>

#include "common/comerror.h"
#include "common/dispatch.h"

namespace kt::ado::testing {

/// The object in an automation value (the test fails when there is none).
inline Ref<Dispatch> obj(const kt::Variant& v) {
    EXPECT_TRUE(v.isObject());
    return Ref<Dispatch>(v.dispatch());
}

/// The HRESULT of the ComError `f` throws, or 0 when it throws none.
template <class F>
HRESULT errorOf(F f) {
    try {
        f();
    } catch (const ComError& e) {
        return e.hr;
    }
    return 0;
}

}  // namespace kt::ado::testing
