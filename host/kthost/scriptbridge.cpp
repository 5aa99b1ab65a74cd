// The bridge between page script and automation objects.
//
// Contents:
//   DispatchHandle        - the script's hold on one object
//   values                - toVariant, fromVariant, byte arrays, binary strings
//   members               - access by name (property or method), calls, by-reference
//                           arguments, default members
//   events                - attachEvent/detachEvent and delivery to script handlers
//   errors and shutdown
#include "scriptbridge.h"

#include <QDateTime>
#include <QJSEngine>
#include <QTimeZone>

#include <cmath>
#include <cstring>

#include "common/convert.h"
#include "common/server.h"
#include "eventsink.h"
#include "host/hostcore/automation.h"
#include "scriptobject.h"

namespace kthost {

namespace {

using kt::hostcore::bstrOf;
using kt::hostcore::fromOleDate;
using kt::hostcore::isMemberMiss;
using kt::hostcore::numberVariant;
using kt::hostcore::toOleDate;

std::string utf8Of(const QString& s) { return s.toStdString(); }

// Deepest nesting toVariant and fromVariant follow. The outermost value is at depth 0 and an
// array's elements are one deeper, so a value at depth 33 raises a type mismatch. Without the
// limit, an array that contains itself would recurse until the stack ran out.
constexpr int kMaxDepth = 32;

/// Whether `proto` is on the prototype chain of v (instanceof with the class's
/// prototype object).
bool inheritsFrom(const QJSValue& v, const QJSValue& proto) {
    if (!v.isObject()) return false;
    QJSValue p = v.prototype();
    // The walk starts at v's own prototype and looks at no more than 64 links, so a very long
    // chain ends in false rather than in an endless loop.
    for (int depth = 0; p.isObject() && depth < 64; ++depth) {
        if (p.strictlyEquals(proto)) return true;
        p = p.prototype();
    }
    return false;
}

bool hasDefaultMember(const kt::TypeInfo& ti) {
    // A default member counts when it can be called or read; one that can only be assigned does
    // not. wrap passes the answer on as its callable flag.
    return ti.find(kt::DISPID_VALUE, kt::InvokeKind::Method) != nullptr ||
           ti.find(kt::DISPID_VALUE, kt::InvokeKind::PropertyGet) != nullptr;
}

}  // namespace

// --- DispatchHandle ------------------------------------------------------------------

DispatchHandle::DispatchHandle(ScriptBridge& bridge, kt::Ref<kt::Dispatch> object)
    : m_bridge(&bridge), m_object(std::move(object)) {
    // The bridge keeps a plain pointer to each live handle so that shutdown can release the
    // objects of handles the engine has not collected yet.
    bridge.m_handles.insert(this);
}

DispatchHandle::~DispatchHandle() {
    // Unregistering here keeps shutdown from reaching a handle that is already deleted.
    if (m_bridge) m_bridge->m_handles.erase(this);
}

// --- bridge ---------------------------------------------------------------------------

ScriptBridge::ScriptBridge(QJSEngine& engine) : m_engine(engine) {
    // A parentless QObject handed to the engine would otherwise belong to its garbage collector,
    // which could delete the bridge while C++ still owns it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

// Uses the engine, held by reference, so the engine has to outlive the bridge. After an explicit
// shutdown this call does nothing.
ScriptBridge::~ScriptBridge() { shutdown(); }

// Has to run before any value is converted or any object wrapped, since those paths call the
// functions and compare with the prototypes stored here.
void ScriptBridge::setHelpers(const QJSValue& helpers) {
    m_wrap = helpers.property("wrap");
    m_makeMethod = helpers.property("makeMethod");
    m_makeError = helpers.property("makeError");
    m_runHandler = helpers.property("runHandler");
    m_refClass = helpers.property("Ref");
    m_refProto = m_refClass.property("prototype");
    m_binaryStringClass = helpers.property("BinaryString");
    m_binaryStringProto = m_binaryStringClass.property("prototype");
    m_missing = helpers.property("missing");
    m_noMember = helpers.property("noMember");
    // The property under which a wrapped object gives up its DispatchHandle; toVariant reads it to
    // get from the script value back to the automation object.
    m_handleKey = helpers.property("kHandle").toString();
    // Taken from the global object once, so a script that later assigns another value to these
    // globals does not change how byte arrays are made or recognized.
    m_uint8Array = m_engine.globalObject().property("Uint8Array");
    m_uint8ArrayProto = m_uint8Array.property("prototype");
    m_arrayBufferProto = m_engine.globalObject().property("ArrayBuffer").property("prototype");
}

// Gives null for a null pointer, for a QObject of another class and for a handle without an
// object. Callers that need an object use objectFor, which raises instead.
kt::Dispatch* ScriptBridge::objectOf(QObject* handle) {
    auto* h = qobject_cast<DispatchHandle*>(handle);
    return h ? h->object() : nullptr;
}

kt::Dispatch& ScriptBridge::objectFor(QObject* handle) const {
    kt::Dispatch* d = objectOf(handle);
    // A released handle is an object the page let go of at shutdown; a null one is a
    // script that passed something else.
    if (!d) kt::raise(kt::vbErrorHr(kt::vberr::ObjectRequired));
    return *d;
}

// --- values ---------------------------------------------------------------------------

QJSValue ScriptBridge::bytesToScript(const std::uint8_t* data, std::size_t size) {
    // An empty QByteArray is a null one, which the engine turns into no buffer at
    // all; an empty array is made by length instead.
    if (size == 0) return m_uint8Array.callAsConstructor({QJSValue(0)});
    // QByteArray copies the bytes here, so the script's array stays valid after the variant it
    // came from is gone.
    QJSValue buffer = m_engine.toScriptValue(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QJSValue bytes = m_uint8Array.callAsConstructor({buffer});
    // The engine reports a failed construction as an error value, not as a C++ exception, so it
    // has to be checked and raised by hand.
    if (bytes.isError()) kt::raise(kt::E_OUTOFMEMORY, bytes.toString().toStdString());
    return bytes;
}

// Accepts a Uint8Array or an ArrayBuffer and returns a copy. For a view only its window is taken:
// subarray(2, 5) of an 8-byte buffer has byteOffset 2 and byteLength 3, so bytes 2, 3 and 4 are
// copied. A length of -1 stands for the whole buffer.
std::vector<std::uint8_t> ScriptBridge::bytesFromScript(const QJSValue& v) {
    QJSValue buffer = v;
    qsizetype offset = 0, length = -1;
    if (inheritsFrom(v, m_uint8ArrayProto)) {
        buffer = v.property("buffer");
        offset = static_cast<qsizetype>(v.property("byteOffset").toNumber());
        length = static_cast<qsizetype>(v.property("byteLength").toNumber());
    }
    const auto all = m_engine.fromScriptValue<QByteArray>(buffer);
    if (length < 0) length = all.size();
    // The pointer arithmetic below relies on this check: an offset of 2 with a length of 3 needs
    // at least 5 bytes in the buffer.
    if (offset < 0 || offset + length > all.size()) kt::raise(kt::DISP_E_TYPEMISMATCH);
    const auto* p = reinterpret_cast<const std::uint8_t*>(all.constData()) + offset;
    return std::vector<std::uint8_t>(p, p + length);
}

// A string with an odd number of bytes cannot be whole UTF-16 units, so it travels as a
// BinaryString holding its bytes, which toVariant turns back. Four bytes become a two-character
// string, five become a BinaryString. Binary data of even length therefore arrives as an ordinary
// string.
QJSValue ScriptBridge::stringToScript(const kt::BStr& s) {
    if (s.byteLength() % 2 != 0) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.bytes().data());
        return m_binaryStringClass.callAsConstructor({bytesToScript(p, s.byteLength())});
    }
    return QJSValue(kt::hostcore::qstringOf(s));
}

// The order of the tests matters: primitives first, then automation objects, then the special
// object kinds, because the last line accepts whatever object is left and hides it behind a
// ScriptObject. Failures are raised as C++ exceptions, which the script-facing methods translate.
kt::Variant ScriptBridge::toVariant(const QJSValue& v, int depth) {
    if (depth > kMaxDepth) kt::raise(kt::DISP_E_TYPEMISMATCH, "数组嵌套过深或自我包含");
    if (v.isUndefined()) return {};
    if (v.isNull()) return kt::Variant::null();
    if (v.isBool()) return kt::Variant(v.toBool());
    if (v.isNumber()) return numberVariant(v.toNumber());
    if (v.isString()) return kt::Variant(bstrOf(v.toString()));
    if (v.isQObject()) {
        if (kt::Dispatch* d = objectOf(v.toQObject())) return kt::Variant(kt::Ref<kt::Dispatch>(d));
    }
    if (!v.isObject()) kt::raise(kt::DISP_E_TYPEMISMATCH);
    // Comes before the other object tests, since a wrapped object would otherwise end up as a
    // ScriptObject around its own wrapper. A wrapper whose handle no longer has an object raises
    // "object required" rather than passing as null.
    const QJSValue handle = v.property(m_handleKey);
    if (handle.isQObject()) {
        kt::Dispatch* d = objectOf(handle.toQObject());
        if (!d) kt::raise(kt::vbErrorHr(kt::vberr::ObjectRequired));
        return kt::Variant(kt::Ref<kt::Dispatch>(d));
    }
    // The marker is one particular object compared by identity. The way back is not symmetrical:
    // fromVariant turns a missing argument into undefined.
    if (v.strictlyEquals(m_missing)) return kt::Variant::missing();
    if (v.isDate()) return kt::Variant::date(toOleDate(v.toDateTime()));
    if (v.isArray()) {
        const auto n = static_cast<std::size_t>(v.property("length").toNumber());
        std::vector<kt::Variant> items(n);
        // Each element is converted on its own, so arrays may mix types and nest: in [1, [2, 3]]
        // the 1 is at depth 1 and the 2 at depth 2. A hole reads as undefined and becomes an empty
        // variant.
        for (std::size_t i = 0; i < n; ++i) items[i] = toVariant(v.property(static_cast<quint32>(i)), depth + 1);
        return kt::Variant(kt::SafeArray::variants(std::move(items)));
    }
    if (inheritsFrom(v, m_uint8ArrayProto) || inheritsFrom(v, m_arrayBufferProto)) return kt::Variant::bytes(bytesFromScript(v));
    if (inheritsFrom(v, m_binaryStringProto)) {
        std::vector<std::uint8_t> bytes = bytesFromScript(v.property("bytes"));
        return kt::Variant(kt::BStr::fromBytes(std::span<const std::uint8_t>(bytes)));
    }
    // A Ref that gets here, for example inside an array, is passed by value. Only a Ref standing
    // directly as an argument is bound by reference, which call does before it converts.
    if (inheritsFrom(v, m_refProto)) return toVariant(v.property("value"), depth + 1);
    return kt::Variant(kt::Ref<kt::Dispatch>(new ScriptObject(*this, v)));
}

// The counterpart of toVariant. A by-reference variant is followed to its target first, so the
// script gets the current value and not a link to it.
QJSValue ScriptBridge::fromVariant(const kt::Variant& in, int depth) {
    if (depth > kMaxDepth) kt::raise(kt::DISP_E_TYPEMISMATCH, "数组嵌套过深");
    const kt::Variant& v = in.deref();
    if (v.isArray()) {
        const auto& a = v.array();
        if (!a) return QJSValue(QJSValue::NullValue);
        // Byte arrays become one Uint8Array; other arrays become script arrays, converted element
        // by element.
        if (a->elementType() == kt::VT_UI1) return bytesToScript(a->byteData().data(), a->byteData().size());
        QJSValue out = m_engine.newArray(static_cast<uint>(a->size()));
        for (std::size_t i = 0; i < a->size(); ++i) out.setProperty(static_cast<quint32>(i), fromVariant(a->items()[i], depth + 1));
        return out;
    }
    switch (v.vt()) {
    case kt::VT_EMPTY: return QJSValue(QJSValue::UndefinedValue);
    case kt::VT_NULL: return QJSValue(QJSValue::NullValue);
    case kt::VT_I2: return QJSValue(static_cast<int>(v.i2()));
    case kt::VT_I4: return QJSValue(static_cast<int>(v.i4()));
    case kt::VT_UI1: return QJSValue(static_cast<int>(v.ui1()));
    case kt::VT_R4: return QJSValue(static_cast<double>(v.r4()));
    case kt::VT_R8: return QJSValue(v.r8());
    case kt::VT_BOOL: return QJSValue(v.boolValue());
    case kt::VT_DATE: return m_engine.toScriptValue(fromOleDate(v.dateValue()));
    case kt::VT_BSTR: return stringToScript(v.bstr());
    case kt::VT_DISPATCH:
    case kt::VT_UNKNOWN: {
        kt::Dispatch* d = v.dispatch();
        if (!d) return QJSValue(QJSValue::NullValue);
        // A script value that went through automation comes back as itself.
        if (auto* so = dynamic_cast<ScriptObject*>(d); so && so->value().isObject()) return so->value();
        return wrap(kt::Ref<kt::Dispatch>(d));
    }
    case kt::VT_ERROR:
        if (v.isMissing()) return QJSValue(QJSValue::UndefinedValue);
        // An error code other than "missing" reaches the script as a signed 32-bit number:
        // 0x800A000D becomes -2146828275.
        return QJSValue(static_cast<int>(v.scode()));
    default: kt::raise(kt::DISP_E_BADVARTYPE);
    }
}

QJSValue ScriptBridge::wrap(kt::Ref<kt::Dispatch> object) {
    if (!object) return QJSValue(QJSValue::NullValue);
    // Has to be worked out before the next line moves the reference away.
    const bool callable = hasDefaultMember(object->typeInfo());
    // The engine owns the new handle and deletes it when it is collected, which drops the handle's
    // hold on the object and unregisters it from m_handles.
    QJSValue handle = m_engine.newQObject(new DispatchHandle(*this, std::move(object)));
    return m_wrap.call({handle, QJSValue(callable)});
}

// --- members ----------------------------------------------------------------------------

ScriptBridge::Access ScriptBridge::accessOf(const kt::Dispatch& object, kt::DispId id) { return m_access.of(object, id); }

// The common path for property reads, assignments, calls and default members. An args value that
// is not an array means no arguments, which is how getMember reads a property. Exceptions pass
// through to the caller, which turns them into script errors.
QJSValue ScriptBridge::call(kt::Dispatch& object, kt::DispId id, kt::InvokeKind kind, const QJSValue& args) {
    const auto n = args.isArray() ? static_cast<std::size_t>(args.property("length").toNumber()) : 0;
    std::vector<kt::Variant> values(n);
    // By-reference arguments point into refStore, which never grows after this.
    std::vector<kt::Variant> refStore(n);
    std::vector<std::pair<std::size_t, QJSValue>> refs;
    for (std::size_t i = 0; i < n; ++i) {
        QJSValue a = args.property(static_cast<quint32>(i));
        // For arguments (5, new Ref(1)), values[0] holds 5 and values[1] points at refStore[1],
        // which holds 1. If the member writes 7 there, the loop after the invoke sets the Ref's
        // value to 7.
        if (a.isObject() && inheritsFrom(a, m_refProto)) {
            refStore[i] = toVariant(a.property("value"));
            values[i] = kt::Variant::byRef(&refStore[i]);
            refs.emplace_back(i, a);
        } else {
            values[i] = toVariant(a);
        }
    }
    // Assigning an object is a separate kind of invocation, assignment by reference. The last
    // argument is the one assigned; any before it are indexes.
    if (kind == kt::InvokeKind::PropertyPut && n > 0 && values.back().isObject()) kind = kt::InvokeKind::PropertyPutRef;
    // The call may run script through events and so drop other references to the object; this one
    // keeps it alive until the results are converted.
    kt::Ref<kt::Dispatch> keepAlive(&object);
    kt::Variant result = object.invoke(id, kind, kt::Args(values));
    // Reached only when the invoke succeeded; after an exception the script's Refs keep their old
    // values.
    for (auto& [i, ref] : refs) ref.setProperty("value", fromVariant(refStore[i]));
    return fromVariant(result);
}

QJSValue ScriptBridge::create(const QString& progId) {
    try {
        return wrap(kt::hostcore::createObject(utf8Of(progId)));
    } catch (...) {
        // C++ exceptions must not unwind through the engine that called in. The error is left
        // pending in the engine, and the value returned after it is only a placeholder. The other
        // script-facing methods follow the same pattern.
        throwCurrentException();
        return {};
    }
}

// Looks the name up, then either reads the property or returns a callable bound to the id. With
// lenient, an unknown name gives the noMember marker instead of an error. With forCall the read is
// skipped, so calling a member does not first invoke it as a property without its arguments.
QJSValue ScriptBridge::getMember(QObject* handle, const QString& name, bool lenient, bool forCall) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        kt::DispId id = 0;
        try {
            id = obj.getIdOfName(utf8Of(name));
        } catch (const kt::ComError& e) {
            if (lenient && (e.hr == kt::DISP_E_UNKNOWNNAME || e.hr == kt::DISP_E_MEMBERNOTFOUND)) return m_noMember;
            throw;
        }
        auto method = [&] { return m_makeMethod.call({m_engine.newQObject(handle), QJSValue(static_cast<int>(id))}); };
        if (forCall) return method();
        switch (accessOf(obj, id)) {
        case Access::Property: return call(obj, id, kt::InvokeKind::PropertyGet, QJSValue());
        case Access::Method: return method();
        case Access::Unknown:
            try {
                // With the access unknown, trying a read is the only way to tell. The read really
                // invokes the member; only a failure meaning "no such property" makes it a method,
                // while other errors come from the property itself and go to the script.
                return call(obj, id, kt::InvokeKind::PropertyGet, QJSValue());
            } catch (const kt::ComError& e) {
                if (!isMemberMiss(e.hr)) throw;
                return method();
            }
        }
        return {};
    } catch (...) {
        throwCurrentException();
        return {};
    }
}

void ScriptBridge::putMember(QObject* handle, const QString& name, const QJSValue& value) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        const kt::DispId id = obj.getIdOfName(utf8Of(name));
        // Packed as a one-element argument list so that call applies its usual conversion and its
        // separate treatment of objects.
        QJSValue args = m_engine.newArray(1);
        args.setProperty(0, value);
        call(obj, id, kt::InvokeKind::PropertyPut, args);
    } catch (...) {
        throwCurrentException();
    }
}

// Does not throw into the script for a handle without an object or for a failed name lookup; both
// simply give false.
bool ScriptBridge::hasMember(QObject* handle, const QString& name) {
    kt::Dispatch* obj = objectOf(handle);
    if (!obj) return false;
    try {
        obj->getIdOfName(utf8Of(name));
        return true;
    } catch (const kt::ComError&) {
        return false;
    }
}

int ScriptBridge::idOfName(QObject* handle, const QString& name) {
    try {
        return objectFor(handle).getIdOfName(utf8Of(name));
    } catch (...) {
        throwCurrentException();
        return kt::DISPID_UNKNOWN;
    }
}

QJSValue ScriptBridge::callDefault(QObject* handle, const QJSValue& args) {
    try {
        return call(objectFor(handle), kt::DISPID_VALUE, kt::InvokeKind::Method, args);
    } catch (...) {
        throwCurrentException();
        return {};
    }
}

QJSValue ScriptBridge::invoke(QObject* handle, int dispId, int kind, const QJSValue& args) {
    try {
        return call(objectFor(handle), dispId, kt::hostcore::invokeKindOf(kind), args);
    } catch (...) {
        throwCurrentException();
        return {};
    }
}

// Supplies the primitive value when script uses the object as text or a number. Where the default
// member is a method, cannot be read, or yields another object, the result is a label such as
// "[object Foo]" for a type named Foo.
QJSValue ScriptBridge::defaultValue(QObject* handle, const QString& /*hint*/) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        // Only a readable default member gives a value; a default method is not
        // called just to turn the object into text.
        const Access access = accessOf(obj, kt::DISPID_VALUE);
        if (access != Access::Method) {
            try {
                kt::Variant v = obj.invoke(kt::DISPID_VALUE, kt::InvokeKind::PropertyGet, {});
                if (!v.isObject()) return fromVariant(v);
            } catch (const kt::ComError& e) {
                // A member known to be a property reports its own failure. Only when the access is
                // unknown does a member miss lead to the label below.
                if (access == Access::Property || !isMemberMiss(e.hr)) throw;
            }
        }
        return QJSValue(QStringLiteral("[object %1]").arg(QString::fromStdString(obj.typeInfo().name)));
    } catch (...) {
        throwCurrentException();
        return {};
    }
}

// Asks the object for its enumeration member and returns the elements as a script array, a
// snapshot that later changes to the collection do not alter. A missing enumeration member and a
// result that is no array, or is a byte array, give the same "not a collection" error.
QJSValue ScriptBridge::items(QObject* handle) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        const kt::HRESULT notCollection = kt::vbErrorHr(451);
        kt::Variant items;
        try {
            items = obj.invoke(kt::DISPID_NEWENUM, kt::InvokeKind::Method, {});
        } catch (const kt::ComError& e) {
            if (!isMemberMiss(e.hr)) throw;
            kt::raise(notCollection, "对象不是集合", obj.typeInfo().name);
        }
        // Collections here hand their items to a host as an array of variants.
        if (!items.isArray() || items.isByteArray()) kt::raise(notCollection, "对象不是集合", obj.typeInfo().name);
        return fromVariant(items);
    } catch (...) {
        throwCurrentException();
        return {};
    }
}

// --- events -------------------------------------------------------------------------------

kt::DispId ScriptBridge::eventId(kt::Dispatch& object, const QString& name) const {
    return kt::hostcore::eventIdOf(object, utf8Of(name));
}

// Each object gets one sink, connected when its first handler is attached; later handlers, for
// whatever event, join that sink. The handler and the event name are checked first, so an error
// there leaves no connection behind.
bool ScriptBridge::attachEvent(QObject* handle, const QString& name, const QJSValue& fn) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        if (!fn.isCallable()) kt::raise(kt::DISP_E_TYPEMISMATCH, "attachEvent: 事件处理程序不是函数");
        const kt::DispId id = eventId(obj, name);
        auto it = m_advised.find(&obj);
        if (it == m_advised.end()) {
            Advised a;
            // The map is keyed by address, so the entry holds a reference: while it exists the
            // object cannot die and have its address reused by another one.
            a.source = kt::Ref<kt::Dispatch>(&obj);
            a.sink = kt::Ref<EventSink>(new EventSink(*this, obj.typeInfo()));
            a.cookie = obj.advise(a.sink);
            it = m_advised.emplace(&obj, std::move(a)).first;
        }
        it->second.sink->add(id, fn);
        return true;
    } catch (...) {
        throwCurrentException();
        return false;
    }
}

// Returns false when the object has no sink or the sink does not hold this function for the event.
// Removing the last handler also ends the connection.
bool ScriptBridge::detachEvent(QObject* handle, const QString& name, const QJSValue& fn) {
    try {
        kt::Dispatch& obj = objectFor(handle);
        const kt::DispId id = eventId(obj, name);
        auto it = m_advised.find(&obj);
        if (it == m_advised.end() || !it->second.sink->remove(id, fn)) return false;
        if (it->second.sink->empty()) {
            // The entry leaves the map before the source is told, so anything unadvise sets off
            // already finds the object unconnected. The local copy keeps source and sink alive
            // until the end of the block.
            Advised a = std::move(it->second);
            m_advised.erase(it);
            a.source->unadvise(a.cookie);
        }
        return true;
    } catch (...) {
        throwCurrentException();
        return false;
    }
}

// Builds one argument array for all handlers, so a later handler sees what an earlier one left in
// a Ref. If the firer passes a by-reference False and a handler sets the Ref's value to true, true
// is stored in the firer's variable after the last handler.
void ScriptBridge::deliverEvent(const kt::EventInfo* info, const std::vector<QJSValue>& handlers, kt::Args args) {
    if (m_shutDown || m_engine.isInterrupted()) return;
    QJSValue argv = m_engine.newArray(static_cast<uint>(args.size()));
    std::vector<std::pair<std::size_t, QJSValue>> refs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isByRef()) {
            QJSValue r = m_refClass.callAsConstructor({fromVariant(args[i])});
            refs.emplace_back(i, r);
            argv.setProperty(static_cast<quint32>(i), r);
        } else {
            argv.setProperty(static_cast<quint32>(i), fromVariant(args[i]));
        }
    }
    for (const QJSValue& fn : handlers) {
        // A failed handler stops the delivery: later handlers do not run, and the firer's
        // by-reference variables stay unchanged because the write-back below is skipped.
        if (!runHandler(fn, argv)) return;
        if (m_engine.isInterrupted()) return;  // the handler ended the page (host.quit)
    }
    // What the handlers left in the Refs goes back to the firer, in the declared type
    // of the parameter when it has one.
    for (auto& [i, r] : refs) {
        kt::hostcore::storeEventResult(info, i, toVariant(r.property("value")), *args[i].refTarget());
    }
}

// Returns whether delivery may go on. The script helper catches what the handler throws and
// returns it as a value with "failed" and "error", so the failure goes to m_handlerFailure and not
// into the automation code that fired the event.
bool ScriptBridge::runHandler(const QJSValue& fn, const QJSValue& args) {
    if (m_shutDown || m_engine.isInterrupted()) return false;
    QJSValue outcome = m_runHandler.call({fn, QJSValue(QJSValue::UndefinedValue), args});
    if (!outcome.property("failed").toBool()) return true;
    if (m_handlerFailure) m_handlerFailure(outcome.property("error"));
    return false;
}

// --- errors and shutdown ---------------------------------------------------------------------

QJSValue ScriptBridge::makeError(const kt::ComError& e) {
    // JScript reports the dispatch errors it knows as its own run-time errors
    // (type mismatch 0x800A000D, no such member 0x800A01B6); others keep their HRESULT.
    const kt::HRESULT number = kt::hostcore::scriptErrorNumber(e);
    // The number is passed as a signed 32-bit integer, so 0x800A01B6 is seen by the script as
    // -2146827850.
    return m_makeError.call({QJSValue(static_cast<int>(number)), QJSValue(QString::fromStdString(e.description)),
                             QJSValue(QString::fromStdString(e.source))});
}

// Call only from inside a catch block: the bare throw rethrows the exception in flight, and
// without one the program would terminate. ComError is caught first so that its code, description
// and source survive; other standard exceptions keep only their text under E_FAIL.
void ScriptBridge::throwCurrentException() {
    try {
        throw;
    } catch (const kt::ComError& e) {
        m_engine.throwError(makeError(e));
    } catch (const std::exception& e) {
        m_engine.throwError(makeError(kt::ComError(kt::E_FAIL, e.what())));
    } catch (...) {
        m_engine.throwError(makeError(kt::ComError(kt::E_UNEXPECTED)));
    }
}

void ScriptBridge::shutdown() {
    if (m_shutDown) return;
    // Set before anything is torn down, so events fired by the steps below are dropped in
    // deliverEvent and runHandler, and a second call returns at once.
    m_shutDown = true;
    for (auto& [obj, a] : m_advised) {
        // The handlers go before the connection is ended, so an event fired during unadvise finds
        // none to run.
        a.sink->clear();
        a.source->unadvise(a.cookie);
    }
    std::map<kt::Dispatch*, Advised> advised;
    // Dropping the references can destroy objects; with the swap, code reached from their
    // destructors sees an empty m_advised rather than one in the middle of being cleared.
    advised.swap(m_advised);
    advised.clear();
    // Objects go while the engine is still there and no script runs; their
    // destructors may release script objects, which then find nothing to call.
    for (ScriptObject* so : std::vector<ScriptObject*>(m_scriptObjects.begin(), m_scriptObjects.end())) so->detach();
    // Walks a copy, because releasing an object can destroy others and change the set during the
    // loop.
    for (DispatchHandle* h : std::vector<DispatchHandle*>(m_handles.begin(), m_handles.end())) h->release();
    // Repeated for script objects registered while the handles were being released.
    for (ScriptObject* so : std::vector<ScriptObject*>(m_scriptObjects.begin(), m_scriptObjects.end())) so->detach();
    m_access.clear();
}

}  // namespace kthost
