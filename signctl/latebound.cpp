#include "latebound.h"

namespace kt::signctl {

kt::Ref<kt::Dispatch> objectOf(const kt::Variant& v) {
    if (!v.isObject()) return nullptr;
    return kt::Ref<kt::Dispatch>(v.dispatch());
}

kt::Ref<kt::Dispatch> requireObject(const kt::Variant& v) {
    kt::Ref<kt::Dispatch> obj = objectOf(v);
    if (!obj) kt::raise(kt::E_POINTER);
    return obj;
}

kt::Ref<kt::Dispatch> getObject(kt::Dispatch& obj, std::string_view name, std::vector<kt::Variant> args) {
    return requireObject(obj.get(name, std::move(args)));
}

kt::Ref<kt::Dispatch> callObject(kt::Dispatch& obj, std::string_view name, std::vector<kt::Variant> args) {
    return requireObject(obj.call(name, std::move(args)));
}

}  // namespace kt::signctl
