/*
 * Turns a script value into something automation can call by name and number. A caller first asks
 * getIdOfName for a property's id, which is a position in m_names, and then passes that id to
 * invoke, which maps it back to the name and reads, writes or calls the property. An id therefore
 * means something only on the object that issued it. Values cross through the bridge in both
 * directions, and the constructor and destructor keep the bridge's set of script objects in step
 * with the living ones.
 */
#include "scriptobject.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include "scriptbridge.h"

namespace kthost {

ScriptObject::ScriptObject(ScriptBridge& bridge, QJSValue value) : m_bridge(&bridge), m_value(std::move(value)) {
    bridge.m_scriptObjects.insert(this);
}

ScriptObject::~ScriptObject() {
    // The QPointer reads null once the bridge is destroyed, so an object that automation still
    // holds may outlive it.
    if (m_bridge) m_bridge->m_scriptObjects.erase(this);
}

const kt::TypeInfo& ScriptObject::typeInfo() const {
    static const kt::TypeInfo t = kt::hostcore::dynamicTypeInfo("JScriptTypeInfo");
    return t;
}

kt::DispId ScriptObject::getIdOfName(std::string_view name) const {
    if (m_detached) kt::raise(kt::E_UNEXPECTED);
    QString found;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (m_value.hasProperty(wanted)) {
        found = wanted;
    } else {
        // This second pass ignores case but walks only the value's own properties; an inherited
        // method is found by its exact spelling alone.
        QJSValueIterator it(m_value);
        while (it.hasNext()) {
            it.next();
            if (it.name().compare(wanted, Qt::CaseInsensitive) == 0) {
                found = it.name();
                break;
            }
        }
    }
    if (found.isEmpty()) kt::raise(kt::DISP_E_UNKNOWNNAME, {}, "JScript");
    const std::string n = found.toStdString();
    // Comparing the stored spelling gives "Foo" and "foo" the same id when both resolve to one
    // property. Names are only appended, so ids already handed out stay valid.
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == n) return static_cast<kt::DispId>(i + 1);
    }
    m_names.push_back(n);
    return static_cast<kt::DispId>(m_names.size());
}

kt::Variant ScriptObject::invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) {
    if (m_detached || !m_bridge) kt::raise(kt::E_UNEXPECTED);
    ScriptBridge& bridge = *m_bridge;
    // The script may drop the last outside reference to this object while m_value is still in use
    // below.
    kt::Ref<kt::Dispatch> keepAlive(this);
    auto callScript = [&](const QJSValue& fn, const QJSValue& self) {
        QJSValue argv = bridge.engine().newArray(static_cast<uint>(args.size()));
        for (std::size_t i = 0; i < args.size(); ++i) argv.setProperty(static_cast<quint32>(i), bridge.fromVariant(args[i]));
        // The helper reports a throw in its outcome object, which lets the page hear of the error
        // before the automation caller gets its exception.
        QJSValue outcome = bridge.m_runHandler.call({fn, self, argv});
        if (outcome.property("failed").toBool()) {
            // The script's own error is reported as the page's uncaught error; the
            // caller sees a failed call.
            QJSValue error = outcome.property("error");
            if (bridge.m_handlerFailure) bridge.m_handlerFailure(error);
            kt::raise(kt::DISP_E_EXCEPTION, error.toString().toStdString(), "JScript");
        }
        return bridge.toVariant(outcome.property("value"));
    };
    const bool getLike = kind == kt::InvokeKind::Method || kind == kt::InvokeKind::PropertyGet;
    if (id == kt::DISPID_VALUE) {
        if (getLike && m_value.isCallable()) return callScript(m_value, QJSValue(QJSValue::UndefinedValue));
        kt::raise(kt::DISP_E_MEMBERNOTFOUND, {}, "JScript");
    }
    if (id < 1 || static_cast<std::size_t>(id) > m_names.size()) kt::raise(kt::DISP_E_MEMBERNOTFOUND, {}, "JScript");
    const QString name = QString::fromStdString(m_names[static_cast<std::size_t>(id - 1)]);
    if (!getLike) {
        if (args.empty()) kt::raise(kt::DISP_E_BADPARAMCOUNT);
        // A put carries the new value as its last argument; any before it are ignored.
        m_value.setProperty(name, bridge.fromVariant(args.back()));
        return {};
    }
    QJSValue prop = m_value.property(name);
    // A plain get without arguments hands out the function itself. A method call, or a get with
    // arguments, runs it with the script object as `this`.
    if (prop.isCallable() && (kind == kt::InvokeKind::Method || !args.empty())) return callScript(prop, m_value);
    if (!args.empty()) kt::raise(kt::DISP_E_BADPARAMCOUNT);
    return bridge.toVariant(prop);
}

}  // namespace kthost
