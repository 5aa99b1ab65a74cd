// Small helpers for driving the XML and recordset services by member name, as the
// control's original code did through their automation interfaces.
#pragma once

#include <string_view>
#include <vector>

#include "common/comerror.h"
#include "common/dispatch.h"

namespace kt::signctl {

/// The object held by `v`, kept alive by the returned reference; null when `v` holds
/// no object.
kt::Ref<kt::Dispatch> objectOf(const kt::Variant& v);

/// The object held by `v`; throws ComError(E_POINTER) when there is none, as a call
/// through a null interface pointer fails.
kt::Ref<kt::Dispatch> requireObject(const kt::Variant& v);

/// Property get / method call that returns an object, which must be there.
kt::Ref<kt::Dispatch> getObject(kt::Dispatch& obj, std::string_view name, std::vector<kt::Variant> args = {});
kt::Ref<kt::Dispatch> callObject(kt::Dispatch& obj, std::string_view name, std::vector<kt::Variant> args = {});

}  // namespace kt::signctl
