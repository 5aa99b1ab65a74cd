// A script function or object handed to automation as an object of its own.
#pragma once

#include <QJSValue>
#include <QPointer>

#include <string>
#include <vector>

#include "common/dispatch.h"

namespace kthost {

class ScriptBridge;

/// What an automation object receives for a script function or a plain script
/// object: calling its default member (dispid 0) calls the function, and named
/// members read, write and call the script object's properties, as JScript objects
/// behave to their callers. Names are looked up with their case first and then
/// without regard to case. Once the page's engine has gone every call fails with
/// E_UNEXPECTED.
class ScriptObject : public kt::Dispatch {
public:
    ScriptObject(ScriptBridge& bridge, QJSValue value);
    ~ScriptObject() override;

    const QJSValue& value() const { return m_value; }
    /// Drops the script value (the engine is going away); later calls fail.
    void detach() {
        m_value = QJSValue();
        m_detached = true;
    }

    const kt::TypeInfo& typeInfo() const override;
    kt::DispId getIdOfName(std::string_view name) const override;
    kt::Variant invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) override;

private:
    QPointer<ScriptBridge> m_bridge;
    QJSValue m_value;
    bool m_detached = false;
    mutable std::vector<std::string> m_names;  // dispid n is m_names[n - 1]
};

}  // namespace kthost
