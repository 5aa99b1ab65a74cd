// Late binding of the embedded components: members by dispatch id, events by the
// names of the component's event interface.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "common/dispatch.h"

namespace kt::scancore {

/// Property get, property put and method call by dispatch id. Arguments are given
/// in parameter order; for a put with index arguments (ThumbSelected(page) = true)
/// the index comes first and the value last. Errors of the component propagate as
/// ComError.
Variant getById(Dispatch& obj, DispId id, std::vector<Variant> args = {});
void putById(Dispatch& obj, DispId id, Variant value, std::vector<Variant> index = {});
Variant callById(Dispatch& obj, DispId id, std::vector<Variant> args = {});

/// The object held by `v`, or null.
Ref<Dispatch> objectOf(const Variant& v);

/// A sink advised to one component: each handler is found by the name of the
/// component's event (looked up once, in its event table) and receives the event's
/// arguments as fired, by-reference ones included. Events without a handler are
/// ignored. Destroying the sink does not unadvise it; call disconnect().
class EventSink : public Dispatch {
public:
    using Handler = std::function<void(Args)>;

    /// Advises a new sink to `source` (which must outlive disconnect()).
    static Ref<EventSink> connect(Dispatch& source);
    /// Handles the event `name`; throws ComError(DISP_E_UNKNOWNNAME) when the source
    /// has no such event.
    EventSink& on(std::string_view name, Handler handler);
    /// Unadvises the sink and drops its handlers.
    void disconnect();

    const TypeInfo& typeInfo() const override;
    Variant invoke(DispId id, InvokeKind kind, Args args) override;

private:
    Dispatch* m_source = nullptr;
    std::uint32_t m_cookie = 0;
    std::map<DispId, Handler> m_handlers;
};

}  // namespace kt::scancore
