// Member tables, late-bound invoke and events.
//
// Contents:
//   the value seam        - Variant::dispatch, defaultValueOf
//   member tables         - TypeInfo::findByName, find, index, findEvent, answers
//   invoke                - invokeMember: arguments as given, or converted, defaulted
//                           and written back
//   Dispatch              - queryInterface, getIdOfName, invoke, call/get/put
//   events                - advise, unadvise, fire
#include "dispatch.h"

#include <algorithm>

#include "convert.h"

namespace kt {

// --- the seam between values and objects (variant.h) ---------------------------------

Dispatch* Variant::dispatch() const {
    Object* o = object();
    return o ? o->asDispatch() : nullptr;
}

Variant defaultValueOf(Object& object) {
    Dispatch* d = object.asDispatch();
    if (!d) raise(DISP_E_TYPEMISMATCH);
    return d->invoke(DISPID_VALUE, InvokeKind::PropertyGet, {});
}

// --- member tables ----------------------------------------------------------------------

const MemberInfo* TypeInfo::findByName(std::string_view n) const {
    for (const auto& m : members) {
        // Most names differ in length; only those of the same length are compared.
        if (m.name.size() == n.size() && equalsNoCase(m.name, n)) return &m;
    }
    return nullptr;
}

namespace {

int kindIndex(InvokeKind kind) {
    switch (kind) {
    case InvokeKind::Method: return 0;
    case InvokeKind::PropertyGet: return 1;
    case InvokeKind::PropertyPut: return 2;
    case InvokeKind::PropertyPutRef: return 3;
    }
    return -1;
}

bool getLike(InvokeKind k) { return k == InvokeKind::Method || k == InvokeKind::PropertyGet; }
bool putLike(InvokeKind k) { return k == InvokeKind::PropertyPut || k == InvokeKind::PropertyPutRef; }

// Ids closer together than this go into the dense table (DISPID_ABOUTBOX -552 and
// the usual 0..200 fit).
constexpr DispId kDenseSpan = 1024;

}  // namespace

const MemberInfo* TypeInfo::findElsewhere(DispId id, InvokeKind kind) const {
    if (m_indexedCount == members.size()) {
        // Indexed, and the id is not in the dense table: one of the far ones, or none.
        const int k = kindIndex(kind);
        if (k < 0) return nullptr;
        for (const auto& [farId, slot] : m_far) {
            if (farId == id) return slot.byKind[k] < 0 ? nullptr : &members[static_cast<std::size_t>(slot.byKind[k])];
        }
        return nullptr;
    }
    const MemberInfo* fallback = nullptr;
    for (const auto& m : members) {
        if (m.id != id) continue;
        if (m.kind == kind) return &m;
        if (!fallback && ((getLike(kind) && getLike(m.kind)) || (putLike(kind) && putLike(m.kind)))) fallback = &m;
    }
    return fallback;
}

void TypeInfo::index() {
    m_indexedCount = kNotIndexed;
    m_dense.clear();
    m_far.clear();
    if (members.empty()) {
        m_indexedCount = 0;
        return;
    }
    // The dense table spans the window of ids that holds the most of them; the
    // rare ids far from it are kept beside it.
    std::vector<DispId> ids;
    for (const auto& m : members) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::size_t best = 0, bestCount = 0;
    for (std::size_t first = 0, last = 0; first < ids.size(); ++first) {
        while (last < ids.size() && std::int64_t(ids[last]) - ids[first] < kDenseSpan) ++last;
        if (last - first > bestCount) {
            best = first;
            bestCount = last - first;
        }
    }
    const DispId lo = ids[best], hi = ids[best + bestCount - 1];
    m_firstId = lo;
    m_dense.assign(static_cast<std::size_t>(std::int64_t(hi) - lo + 1), Slot{});
    auto slotFor = [&](DispId id) -> Slot& {
        if (id >= lo && id <= hi) return m_dense[static_cast<std::size_t>(id - lo)];
        for (auto& [farId, s] : m_far) {
            if (farId == id) return s;
        }
        return m_far.emplace_back(id, Slot{}).second;
    };
    // Exact kinds first, in table order, then the late-binding fallbacks, so that
    // every slot answers as the search over the table does.
    for (std::size_t i = 0; i < members.size(); ++i) {
        Slot& s = slotFor(members[i].id);
        std::int32_t& exact = s.byKind[kindIndex(members[i].kind)];
        if (exact < 0) exact = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        Slot& s = slotFor(members[i].id);
        for (InvokeKind k : {InvokeKind::Method, InvokeKind::PropertyGet, InvokeKind::PropertyPut, InvokeKind::PropertyPutRef}) {
            std::int32_t& at = s.byKind[kindIndex(k)];
            const bool compatible = (getLike(k) && getLike(members[i].kind)) || (putLike(k) && putLike(members[i].kind));
            if (at < 0 && compatible) at = static_cast<std::int32_t>(i);
        }
    }
    m_indexedCount = members.size();
}

const EventInfo* TypeInfo::findEvent(DispId id) const {
    for (const auto& e : events) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const EventInfo* TypeInfo::findEventByName(std::string_view n) const {
    for (const auto& e : events) {
        if (equalsNoCase(e.name, n)) return &e;
    }
    return nullptr;
}

bool TypeInfo::answers(const Guid& id) const {
    if (id == iid) return true;
    for (const auto& g : olderIids) {
        if (g == id) return true;
    }
    return false;
}

namespace {

// The converted arguments of a call live on the stack for the usual short lists.
class ArgBuffer {
public:
    explicit ArgBuffer(std::size_t count) : n(count) {
        p = n <= kInline ? reinterpret_cast<Variant*>(m_buf) : static_cast<Variant*>(::operator new(n * sizeof(Variant)));
        for (std::size_t i = 0; i < n; ++i) new (p + i) Variant();
    }
    ~ArgBuffer() {
        for (std::size_t i = 0; i < n; ++i) p[i].~Variant();
        if (n > kInline) ::operator delete(p);
    }
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;

    std::size_t n;
    Variant* p;
    std::uint64_t lent = 0;  // bit i: argument i is the caller's variant, to be handed back
    bool isLent(std::size_t i) const { return i < 64 && (lent >> i & 1u); }

private:
    static constexpr std::size_t kInline = 6;
    alignas(Variant) unsigned char m_buf[kInline * sizeof(Variant)];
};

// Whether argument i points at the same variant as an earlier argument.
bool sharedTarget(Args args, std::size_t i) {
    for (std::size_t k = 0; k < i; ++k) {
        if (args[k].refTarget() == args[i].refTarget()) return true;
    }
    return false;
}

}  // namespace

namespace {

// Puts the member's result in its declared type, in place (the caller returns the
// variant it holds, so the result is not moved from one variant to the next).
void toResultType(const MemberInfo& m, Variant& r) {
    if (m.result == VT_VOID) {
        r = Variant();
    } else if (m.result != VT_VARIANT && r.vt() != m.result && !(r.isEmpty() && m.result == VT_DISPATCH)) {
        r = changeType(r, m.result);
    }
}

// Whether every argument is given by value in its declared type: the handler then
// works on the call's own variants, which are the callee's to consume, and nothing
// is copied, converted or written back.
bool takesArgumentsAsGiven(const MemberInfo& m, Args args) {
    if (args.size() != m.params.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const VarType vt = args[i].vt();
        const VarType want = m.params[i].type;
        if ((vt & VT_BYREF) || vt == VT_ERROR || (want != VT_VARIANT && vt != want)) return false;
    }
    return true;
}

Variant invokeConverted(Dispatch& self, const MemberInfo& m, Args args);

}  // namespace

Variant invokeMember(Dispatch& self, const MemberInfo& m, Args args) {
    // One variant from the handler to the caller: both branches initialise r in
    // place and r is the only thing returned, so the result is never moved.
    const bool asGiven = takesArgumentsAsGiven(m, args);
    Variant r = asGiven ? m.handler(self, args) : invokeConverted(self, m, args);
    if (asGiven) toResultType(m, r);
    return r;
}

namespace {

// Every other call: extra arguments, omitted ones, conversions and by-reference
// arguments.
[[gnu::noinline]] Variant invokeConverted(Dispatch& self, const MemberInfo& m, Args args) {
    const std::size_t n = m.params.size();
    // Extra arguments to a parameterless property go to the default member of the
    // object it returns, as late binding does (rs.Fields("ENTR_ID")).
    if (args.size() > n) {
        if (m.kind != InvokeKind::PropertyGet && !(m.kind == InvokeKind::Method && m.result == VT_DISPATCH)) {
            raise(DISP_E_BADPARAMCOUNT);
        }
        Variant obj = invokeMember(self, m, args.first(n));
        Dispatch* d = obj.dispatch();
        if (!d) raise(DISP_E_BADPARAMCOUNT);
        Ref<Dispatch> keep(d);
        return d->invoke(DISPID_VALUE, InvokeKind::PropertyGet, args.subspan(n));
    }
    ArgBuffer locals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ParamInfo& p = m.params[i];
        const bool given = i < args.size() && !args[i].isMissing();
        if (!given) {
            if (!has(p.flags, ParamFlag::Optional)) raise(DISP_E_PARAMNOTOPTIONAL);
            locals.p[i] = p.defaultValue;
            continue;
        }
        const Variant& a = args[i].deref();
        if (p.type == VT_VARIANT && has(p.flags, ParamFlag::ByRef) && args[i].isByRef() && i < 64 &&
            !sharedTarget(args, i)) {
            // The callee works on the caller's own variant, as it would through a
            // VT_BYREF pointer: lend it without copying and hand it back afterwards.
            locals.p[i] = std::move(args[i].deref());
            locals.lent |= std::uint64_t(1) << i;
        } else if (p.type == VT_VARIANT || a.vt() == p.type) {
            // By-value arguments belong to the call; take them without copying.
            if (args[i].isByRef()) locals.p[i] = a;
            else locals.p[i] = std::move(args[i]);
        } else {
            locals.p[i] = changeType(a, p.type);
        }
    }
    struct GiveBack {
        ArgBuffer& locals;
        Args args;
        ~GiveBack() {
            if (!locals.lent) return;
            for (std::size_t i = 0; i < locals.n; ++i) {
                if (locals.isLent(i)) *args[i].refTarget() = std::move(locals.p[i]);
            }
        }
    } giveBack{locals, args};
    Variant r = m.handler(self, Args(locals.p, n));
    for (std::size_t i = 0; i < n && i < args.size(); ++i) {
        if (has(m.params[i].flags, ParamFlag::ByRef) && args[i].isByRef() && !locals.isLent(i)) {
            *args[i].refTarget() = std::move(locals.p[i]);
        }
    }
    toResultType(m, r);
    return r;
}

}  // namespace

Dispatch::~Dispatch() = default;

Object* Dispatch::queryInterface(const Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || typeInfo().answers(iid)) return this;
    return nullptr;
}

DispId Dispatch::getIdOfName(std::string_view name) const {
    if (const MemberInfo* m = typeInfo().findByName(name)) return m->id;
    raise(DISP_E_UNKNOWNNAME, standardDescription(DISP_E_UNKNOWNNAME) + ": '" + std::string(name) + "'",
          typeInfo().name);
}

Variant Dispatch::invoke(DispId id, InvokeKind kind, Args args) {
    const MemberInfo* m = typeInfo().find(id, kind);
    if (!m) raise(DISP_E_MEMBERNOTFOUND, {}, typeInfo().name);
    return invokeMember(*this, *m, args);
}

Variant invokeByName(Dispatch& obj, std::string_view name, InvokeKind kind, Args args) {
    return obj.invoke(obj.getIdOfName(name), kind, args);
}

Variant Dispatch::call(std::string_view name, std::vector<Variant> args) {
    return invokeByName(*this, name, InvokeKind::Method, Args(args));
}

Variant Dispatch::get(std::string_view name, std::vector<Variant> args) {
    return invokeByName(*this, name, InvokeKind::PropertyGet, Args(args));
}

void Dispatch::put(std::string_view name, Variant value) {
    Variant a[1] = {std::move(value)};
    InvokeKind kind = a[0].isObject() ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut;
    invokeByName(*this, name, kind, Args(a));
}

std::uint32_t Dispatch::advise(Ref<Dispatch> sink) {
    if (!sink) raise(E_POINTER);
    if (!m_sinks) m_sinks = std::make_unique<std::vector<Sink>>();
    std::uint32_t cookie = m_nextCookie++;
    m_sinks->push_back({cookie, std::move(sink)});
    return cookie;
}

void Dispatch::unadvise(std::uint32_t cookie) {
    if (!m_sinks) return;
    std::erase_if(*m_sinks, [cookie](const Sink& s) { return s.cookie == cookie; });
}

void Dispatch::fire(DispId id, Args args) {
    if (!hasSinks()) return;
    // A handler may advise or unadvise while the event runs; fire to the sinks
    // that were connected when it began.
    std::vector<Sink> sinks = *m_sinks;
    Ref<Dispatch> keepAlive(this);
    for (auto& s : sinks) {
        // Invoke takes over by-value arguments, so each sink gets its own copy of
        // them; a by-reference argument's copy still points at the firer's
        // variant, so a sink sees what the one before it left there.
        ArgBuffer own(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) own.p[i] = args[i];
        try {
            s.sink->invoke(id, InvokeKind::Method, Args(own.p, own.n));
        } catch (const ComError& e) {
            if (e.hr != DISP_E_MEMBERNOTFOUND && e.hr != DISP_E_UNKNOWNNAME) throw;
        }
    }
}

void Dispatch::fire(std::string_view eventName, Args args) {
    const EventInfo* e = typeInfo().findEventByName(eventName);
    if (!e) raise(DISP_E_UNKNOWNNAME, "unknown event '" + std::string(eventName) + "'", typeInfo().name);
    fire(e->id, args);
}

}  // namespace kt
