// The bridge between page script (QJSEngine) and automation objects: values both
// ways, objects as script proxies, calls by name and by dispatch id, events, and
// automation errors as script exceptions.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "common/dispatch.h"
#include "host/hostcore/automation.h"

class QJSEngine;

namespace kthost {

class EventSink;
class ScriptBridge;
class ScriptObject;

/// The script's hold on one automation object. The script engine owns it: it goes
/// with the last script reference to the object's proxy. At shutdown the bridge
/// releases every object still held, while no script runs any more.
class DispatchHandle : public QObject {
    Q_OBJECT
public:
    DispatchHandle(ScriptBridge& bridge, kt::Ref<kt::Dispatch> object);
    ~DispatchHandle() override;

    kt::Dispatch* object() const { return m_object.get(); }
    const kt::Ref<kt::Dispatch>& ref() const { return m_object; }
    void release() { m_object = nullptr; }

private:
    QPointer<ScriptBridge> m_bridge;
    kt::Ref<kt::Dispatch> m_object;
};

/// The automation side of a page. Script reaches it through the helpers of
/// bootstrap.js; native code uses toVariant/fromVariant and wrap.
///
/// Values, script to automation: undefined → Empty, null → Null, booleans → Bool,
/// integral numbers that fit → I4, other numbers → R8, strings → BStr (one 16-bit
/// unit per character), Date → VT_DATE (local time), Uint8Array and ArrayBuffer →
/// byte array, other arrays → variant arrays, host.BinaryString → the BStr of its
/// bytes, host.missing → an omitted argument, an automation object's proxy → the
/// object, other functions and objects → a ScriptObject. The way back is the
/// reverse; a BStr of odd byte length becomes a host.BinaryString.
///
/// Errors: every Q_INVOKABLE catches ComError (a script Error with number,
/// description, source, message) and other C++ exceptions (an Error with number
/// E_FAIL) and throws them into the script.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    /// Called with the error value when an event handler throws: an uncaught error.
    using HandlerFailure = std::function<void(const QJSValue& error)>;

    explicit ScriptBridge(QJSEngine& engine);
    ~ScriptBridge() override;

    QJSEngine& engine() const { return m_engine; }
    /// Takes the helpers the bootstrap returned (wrap, makeMethod, makeError, ...).
    void setHelpers(const QJSValue& helpers);
    void setHandlerFailure(HandlerFailure f) { m_handlerFailure = std::move(f); }

    kt::Variant toVariant(const QJSValue& value, int depth = 0);
    QJSValue fromVariant(const kt::Variant& value, int depth = 0);
    /// The script proxy of an object (null for a null object).
    QJSValue wrap(kt::Ref<kt::Dispatch> object);
    /// The object behind a script handle (what a proxy gives for its handle), or nullptr.
    static kt::Dispatch* objectOf(QObject* handle);

    /// Throws the current C++ exception (inside a catch block) into the script.
    void throwCurrentException();
    /// A script Error with the fields of an automation error.
    QJSValue makeError(const kt::ComError& e);

    /// Runs a script function as an event handler runs: fn(...args) with args a script
    /// array; an exception it throws is reported as the page's uncaught error.
    /// Returns whether it ran without one.
    bool runHandler(const QJSValue& fn, const QJSValue& args);

    /// Detaches every event, drops every script function that automation objects
    /// hold and releases every object the script holds. Run before the engine goes.
    void shutdown();

    // --- called by bootstrap.js --------------------------------------------------
    Q_INVOKABLE QJSValue create(const QString& progId);
    /// A member by name, as script reaches it: a property's value, or a function for
    /// a method or a property with required parameters. With `forCall` the lookup is
    /// that of a call (obj.Name(...)), so every member is a function that invokes it
    /// as a method, as late binding calls (a property called with arguments passes
    /// them on to the default member of its value, or is error 450). An unknown name
    /// is error 438, or with `lenient` the helpers' noMember value.
    Q_INVOKABLE QJSValue getMember(QObject* handle, const QString& name, bool lenient, bool forCall);
    Q_INVOKABLE void putMember(QObject* handle, const QString& name, const QJSValue& value);
    Q_INVOKABLE bool hasMember(QObject* handle, const QString& name);
    /// The dispatch id of a member name; an unknown name is error 438.
    Q_INVOKABLE int idOfName(QObject* handle, const QString& name);
    Q_INVOKABLE QJSValue callDefault(QObject* handle, const QJSValue& args);
    /// kind: 1 method, 2 property get, 4 property put (put-by-reference for an
    /// object value), 8 put-by-reference.
    Q_INVOKABLE QJSValue invoke(QObject* handle, int dispId, int kind, const QJSValue& args);
    Q_INVOKABLE QJSValue defaultValue(QObject* handle, const QString& hint);
    /// The items of a collection as a script array: what its _NewEnum member
    /// (DISPID_NEWENUM) hands out. Not a collection: VB error 451.
    Q_INVOKABLE QJSValue items(QObject* handle);
    Q_INVOKABLE bool attachEvent(QObject* handle, const QString& name, const QJSValue& fn);
    Q_INVOKABLE bool detachEvent(QObject* handle, const QString& name, const QJSValue& fn);

private:
    friend class DispatchHandle;
    friend class EventSink;
    friend class ScriptObject;

    using Access = kt::hostcore::Access;
    Access accessOf(const kt::Dispatch& object, kt::DispId id);
    kt::Dispatch& objectFor(QObject* handle) const;
    QJSValue call(kt::Dispatch& object, kt::DispId id, kt::InvokeKind kind, const QJSValue& args);
    kt::DispId eventId(kt::Dispatch& object, const QString& name) const;
    /// Runs the script handlers of one event; by-reference arguments go to them as
    /// Ref objects and come back before the firer goes on.
    void deliverEvent(const kt::EventInfo* info, const std::vector<QJSValue>& handlers, kt::Args args);

    QJSValue bytesToScript(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> bytesFromScript(const QJSValue& typedArrayOrBuffer);
    QJSValue stringToScript(const kt::BStr& s);

    QJSEngine& m_engine;
    QJSValue m_wrap, m_makeMethod, m_makeError, m_runHandler;
    QJSValue m_refClass, m_refProto, m_binaryStringClass, m_binaryStringProto, m_missing, m_noMember;
    QString m_handleKey;
    QJSValue m_uint8Array, m_uint8ArrayProto, m_arrayBufferProto;
    HandlerFailure m_handlerFailure;

    kt::hostcore::AccessTable m_access;
    std::unordered_set<DispatchHandle*> m_handles;
    std::unordered_set<ScriptObject*> m_scriptObjects;
    struct Advised {
        kt::Ref<kt::Dispatch> source;
        kt::Ref<EventSink> sink;
        std::uint32_t cookie = 0;
    };
    std::map<kt::Dispatch*, Advised> m_advised;
    bool m_shutDown = false;
};

}  // namespace kthost
