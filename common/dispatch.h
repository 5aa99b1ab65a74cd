// Dispatch objects: member tables, late-bound invoke and events.
//
// Contents:
//   ParamInfo, MemberInfo, EventInfo  - one row of a declarative member table
//   MemberHandler                    - a row's handler, called without std::function
//   TypeInfo                         - an interface: ids, member table (indexed by
//                                      dispatch id), event table
//   Members<T>                       - the builder a class uses to write its table
//   Dispatch                         - base of every automation object
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comerror.h"
#include "guid.h"
#include "object.h"
#include "text.h"
#include "variant.h"

namespace kt {

class Dispatch;

enum class ParamFlag : std::uint8_t {
    In = 0,
    ByRef = 1,     // written back to the caller's by-reference argument
    Optional = 2,  // may be omitted; takes the default value
};
constexpr ParamFlag operator|(ParamFlag a, ParamFlag b) { return ParamFlag(std::uint8_t(a) | std::uint8_t(b)); }
constexpr bool has(ParamFlag set, ParamFlag f) { return (std::uint8_t(set) & std::uint8_t(f)) != 0; }

/// One parameter: name, declared type (VT_VARIANT takes anything unchanged),
/// flags, and the default of an optional parameter (Variant::missing() when the
/// callee wants to see that the argument was omitted).
struct ParamInfo {
    std::string name;
    VarType type = VT_VARIANT;
    ParamFlag flags = ParamFlag::In;
    Variant defaultValue = Variant::missing();
};

/// Shorthands for member tables.
inline ParamInfo in(std::string name, VarType t) { return {std::move(name), t, ParamFlag::In, {}}; }
inline ParamInfo ref(std::string name, VarType t) { return {std::move(name), t, ParamFlag::ByRef, {}}; }
inline ParamInfo opt(std::string name, VarType t, Variant def = Variant::missing()) {
    return {std::move(name), t, ParamFlag::Optional, std::move(def)};
}
inline ParamInfo optRef(std::string name, VarType t, Variant def = Variant::missing()) {
    return {std::move(name), t, ParamFlag::ByRef | ParamFlag::Optional, std::move(def)};
}

/// The handler of a member: gets the object and the arguments already converted to
/// the declared types (omitted optional ones filled with their defaults); a property
/// put gets the new value as its last argument.
///   args [in, out]  the call's own variants: the handler may read, change or move
///                   from any of them; what it leaves in a by-reference parameter
///                   goes back to the caller.
/// It returns the result (ignored for VT_VOID members). The class's callable is kept
/// type-erased beside a plain function that calls it, so a call costs one indirect
/// call and no std::function.
class MemberHandler {
public:
    using Thunk = Variant (*)(const void* fn, Dispatch& self, Args args);
    MemberHandler() = default;
    MemberHandler(std::shared_ptr<const void> fn, Thunk thunk) : m_fn(std::move(fn)), m_thunk(thunk) {}
    Variant operator()(Dispatch& self, Args args) const { return m_thunk(m_fn.get(), self, args); }
    explicit operator bool() const { return m_thunk != nullptr; }

private:
    std::shared_ptr<const void> m_fn;
    Thunk m_thunk = nullptr;
};

struct MemberInfo {
    std::string name;
    DispId id = 0;
    InvokeKind kind = InvokeKind::Method;
    std::vector<ParamInfo> params;
    VarType result = VT_VOID;
    bool hidden = false;  // reachable by name, not listed in the type information
    MemberHandler handler;
};

struct EventInfo {
    std::string name;
    DispId id = 0;
    std::vector<ParamInfo> params;
};

/// An interface: its name and ids, the member table in table order and, for a
/// class with events, the event interface.
class TypeInfo {
public:
    std::string name;             // "_KtFileSys"
    Guid iid;
    std::vector<Guid> olderIids;  // earlier interface ids served by the same table
    std::string helpString;
    std::vector<MemberInfo> members;
    std::string eventName;        // "_DOstrelEvents"
    Guid eventIid;
    std::vector<EventInfo> events;

    /// Case-insensitive lookup; nullptr when absent.
    const MemberInfo* findByName(std::string_view name) const;
    /// Member with this id and kind. A method call also finds a property get and
    /// a property get also finds a method, as late binding allows; a put finds a
    /// put-by-reference and the other way round. Indexed tables answer without a
    /// search.
    const MemberInfo* find(DispId id, InvokeKind kind) const {
        // The dense table answers the usual call inline.
        const auto at = static_cast<std::uint64_t>(std::int64_t(id) - m_firstId);
        const auto k = static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(kind)));
        if (m_indexedCount == members.size() && at < m_dense.size() && k < 4) {
            const std::int32_t i = m_dense[static_cast<std::size_t>(at)].byKind[k];
            return i < 0 ? nullptr : &members[static_cast<std::size_t>(i)];
        }
        return findElsewhere(id, kind);
    }
    const EventInfo* findEvent(DispId id) const;
    const EventInfo* findEventByName(std::string_view name) const;
    /// Whether iid names this interface (current or earlier).
    bool answers(const Guid& iid) const;

    /// Builds the index by dispatch id that find() answers from (Members::build
    /// does). A table changed after it was indexed is searched until it is indexed
    /// again.
    void index();

private:
    // For one dispatch id, the member each kind of call finds (an index into
    // members, or -1), with the late-binding fallbacks already applied.
    struct Slot {
        std::int32_t byKind[4] = {-1, -1, -1, -1};
    };
    static constexpr std::size_t kNotIndexed = static_cast<std::size_t>(-1);
    const MemberInfo* findElsewhere(DispId id, InvokeKind kind) const;
    std::size_t m_indexedCount = kNotIndexed;
    DispId m_firstId = 0;
    std::vector<Slot> m_dense;                    // ids m_firstId, m_firstId + 1, ...
    std::vector<std::pair<DispId, Slot>> m_far;   // ids too far apart for the dense table
};

/// Builder for a class's member table. Handlers are any callables (lambdas).
///
///   static const TypeInfo& info() {
///       static const TypeInfo t = Members<KtGUID>("_KtGUID", Guid::of("{...}"))
///           .method("GetGUID", 1, {}, VT_BSTR, [](KtGUID& s, Args) { return Variant(s.GetGUID()); })
///           .build();
///       return t;
///   }
template <class T>
class Members {
public:
    Members(std::string name, Guid iid) { m_t.name = std::move(name); m_t.iid = iid; }

    Members& olderIids(std::initializer_list<Guid> ids) { m_t.olderIids.assign(ids); return *this; }
    Members& help(std::string text) { m_t.helpString = std::move(text); return *this; }

    /// fn(T&, Args) -> a value convertible to Variant.
    template <class F>
    Members& method(std::string name, DispId id, std::vector<ParamInfo> params, VarType result, F fn) {
        return add(std::move(name), id, InvokeKind::Method, std::move(params), result,
                   [fn = std::move(fn)](T& s, Args a) -> Variant { return fn(s, a); });
    }
    /// A method without a result: fn(T&, Args).
    template <class F>
    Members& sub(std::string name, DispId id, std::vector<ParamInfo> params, F fn) {
        return add(std::move(name), id, InvokeKind::Method, std::move(params), VT_VOID,
                   [fn = std::move(fn)](T& s, Args a) -> Variant { fn(s, a); return Variant(); });
    }
    /// A property get: fn(T&) -> a value convertible to Variant.
    template <class F>
    Members& get(std::string name, DispId id, VarType type, F fn, std::vector<ParamInfo> params = {}) {
        return add(std::move(name), id, InvokeKind::PropertyGet, std::move(params), type,
                   [fn = std::move(fn)](T& s, Args) -> Variant { return fn(s); });
    }
    /// A property get with index parameters (Item(i), Fields("name")): fn(T&, Args).
    template <class F>
    Members& getIndexed(std::string name, DispId id, std::vector<ParamInfo> params, VarType type, F fn) {
        return add(std::move(name), id, InvokeKind::PropertyGet, std::move(params), type,
                   [fn = std::move(fn)](T& s, Args a) -> Variant { return fn(s, a); });
    }
    /// A property put: fn(T&, Variant& value).
    template <class F>
    Members& put(std::string name, DispId id, VarType type, F fn, InvokeKind kind = InvokeKind::PropertyPut) {
        return add(std::move(name), id, kind, {in("value", type)}, VT_VOID,
                   [fn = std::move(fn)](T& s, Args a) -> Variant { fn(s, a.back()); return Variant(); });
    }
    /// A property put with index parameters (TextMatrix(row, col) = value): fn(T&,
    /// Args) gets the indexes, then the value as the last argument.
    template <class F>
    Members& putIndexed(std::string name, DispId id, std::vector<ParamInfo> params, VarType type, F fn,
                        InvokeKind kind = InvokeKind::PropertyPut) {
        params.push_back(in("value", type));
        return add(std::move(name), id, kind, std::move(params), VT_VOID,
                   [fn = std::move(fn)](T& s, Args a) -> Variant { fn(s, a); return Variant(); });
    }
    /// A read-write property: get and put under one id.
    template <class G, class P>
    Members& prop(std::string name, DispId id, VarType type, G getter, P setter) {
        get(name, id, type, std::move(getter));
        return put(std::move(name), id, type, std::move(setter));
    }
    /// Marks the members added last under the same name as hidden.
    Members& hidden() {
        const std::string& n = m_t.members.back().name;
        for (auto& m : m_t.members) if (m.name == n) m.hidden = true;
        return *this;
    }

    Members& events(std::string name, Guid iid, std::vector<EventInfo> evs) {
        m_t.eventName = std::move(name);
        m_t.eventIid = iid;
        m_t.events = std::move(evs);
        return *this;
    }

    TypeInfo build() {
        m_t.index();
        return std::move(m_t);
    }

private:
    template <class F>
    Members& add(std::string name, DispId id, InvokeKind kind, std::vector<ParamInfo> params, VarType result, F fn) {
        MemberInfo m;
        m.name = std::move(name);
        m.id = id;
        m.kind = kind;
        m.params = std::move(params);
        m.result = result;
        m.handler = MemberHandler(std::make_shared<const F>(std::move(fn)), [](const void* f, Dispatch& self, Args a) {
            return (*static_cast<const F*>(f))(static_cast<T&>(self), a);
        });
        m_t.members.push_back(std::move(m));
        return *this;
    }
    TypeInfo m_t;
};

/// Base of every automation object. A class gives its member table through
/// typeInfo(); lookup, invoke and events then work from that table. Objects with a
/// dynamic set of members (script sinks, expando objects) override getIdOfName
/// and invoke instead.
class Dispatch : public Object {
public:
    ~Dispatch() override;

    Dispatch* asDispatch() noexcept final { return this; }

    virtual const TypeInfo& typeInfo() const = 0;

    /// Answers IID_IUnknown, IID_IDispatch, the interface id and its earlier ids.
    Object* queryInterface(const Guid& iid) override;

    /// Case-insensitive name lookup; throws ComError(DISP_E_UNKNOWNNAME).
    virtual DispId getIdOfName(std::string_view name) const;

    /// Late-bound call. args are in parameter order; for a property put the value
    /// is the last one (after the index arguments of an indexed property).
    ///   args [in, consumed]  by-value arguments belong to the call: invoke may move
    ///                        from them, leaving them Empty; a caller that needs them
    ///                        afterwards passes copies.
    ///   args [in, out]       by-reference arguments (Variant::byRef) are read
    ///                        through, and their targets hold what the member left
    ///                        there when invoke returns or throws.
    /// Arguments are converted to the declared types (type mismatch or overflow
    /// raise DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW), omitted optional ones take
    /// their defaults (Variant::missing() or an absent trailing argument), too many
    /// or too few give DISP_E_BADPARAMCOUNT / DISP_E_PARAMNOTOPTIONAL. An unknown id
    /// is DISP_E_MEMBERNOTFOUND. The caller keeps a reference to the object for the
    /// duration of the call. Errors of the member itself propagate as ComError.
    virtual Variant invoke(DispId id, InvokeKind kind, Args args);

    // Convenience for C++ callers: late binding by name.
    Variant call(std::string_view name, std::vector<Variant> args = {});
    Variant get(std::string_view name, std::vector<Variant> args = {});
    void put(std::string_view name, Variant value);

    // Events: a host advises a sink; fire() calls each sink's invoke(id, Method, args)
    // synchronously, in advise order.
    std::uint32_t advise(Ref<Dispatch> sink);
    void unadvise(std::uint32_t cookie);
    bool hasSinks() const { return m_sinks && !m_sinks->empty(); }
    /// Fires event `id` to every sink connected when it begins.
    ///   args [in]       by-value arguments are not touched: every sink gets its
    ///                   own copy, as fired, whatever the sinks before it did.
    ///   args [in, out]  by-reference arguments are shared: each sink sees what the
    ///                   previous one left, and the firer sees what the last left.
    /// A sink that lacks the event (DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNNAME) is
    /// skipped; any other ComError of a sink propagates to the firer and the sinks
    /// after it do not run.
    void fire(DispId id, Args args = {});
    void fire(std::string_view eventName, Args args = {});

private:
    struct Sink { std::uint32_t cookie; Ref<Dispatch> sink; };
    std::unique_ptr<std::vector<Sink>> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

/// Invokes a member by name on any dispatch object (getIdOfName then invoke).
Variant invokeByName(Dispatch& obj, std::string_view name, InvokeKind kind, Args args);

/// Calls a member handler with the table's argument rules (args as for
/// Dispatch::invoke: by-value ones consumed, by-reference ones written back). Used by
/// Dispatch::invoke and by objects that build their own dispatch on top of a table.
Variant invokeMember(Dispatch& self, const MemberInfo& m, Args args);

}  // namespace kt
