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

/// A member reached by name whose dispatch id is looked up once, on the first object
/// it is used with, and reused for the objects after it. Use one per member and per
/// kind of object (the nodes of one document, the lists it returns): objects of one
/// interface share their dispatch ids, as callers of automation interfaces rely on.
class CachedMember {
public:
    explicit CachedMember(std::string_view name) : m_name(name) {}
    kt::Variant get(kt::Dispatch& obj) { return obj.invoke(id(obj), kt::InvokeKind::PropertyGet, {}); }
    kt::Variant get(kt::Dispatch& obj, kt::Variant arg) {
        kt::Variant a[1] = {std::move(arg)};
        return obj.invoke(id(obj), kt::InvokeKind::PropertyGet, kt::Args(a));
    }
    kt::Variant call(kt::Dispatch& obj, kt::Variant arg) {
        kt::Variant a[1] = {std::move(arg)};
        return obj.invoke(id(obj), kt::InvokeKind::Method, kt::Args(a));
    }

private:
    kt::DispId id(kt::Dispatch& obj) {
        if (!m_known) {
            m_id = obj.getIdOfName(m_name);
            m_known = true;
        }
        return m_id;
    }
    std::string_view m_name;
    kt::DispId m_id = 0;
    bool m_known = false;
};

}  // namespace kt::signctl
