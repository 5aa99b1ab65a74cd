// UserControl1: the serial port control of ktcomm.ocx, a pass-through layer over one
// serial communications component.
#pragma once

#include <memory>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class Label;
class UserControl;
}  // namespace kt::forms

namespace kt::commctl {

/// `_UserControl1`: eight properties, each one call of the embedded `mscommObj`
/// (MSCommLib.MSComm, created by ProgID) with the value converted to the member's
/// type on the way in and out (InputString unchanged), and `OnComm` raised once for
/// each communication event of the component. Nothing is trapped: a value that does
/// not convert is a type mismatch before the component is called, and the
/// component's errors reach the host as they are. Creating the control fails when
/// the component cannot be created.
class UserControl1 : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    static constexpr DispId kDispOnComm = 1;

    UserControl1();
    ~UserControl1() override;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

    /// The embedded component and the caption label, as the control holds them.
    kt::Dispatch& mscommObj() const { return *m_mscommObj; }
    kt::forms::Label& label1() const { return *m_label1; }

    /// The handler of the component's event.
    void mscommObj_OnComm();

private:
    kt::Variant getAs(const char* member, kt::VarType type);
    void putAs(const char* member, kt::VarType type, const kt::Variant& value);

    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::forms::Label* m_label1 = nullptr;
    kt::Ref<kt::Dispatch> m_mscommObj;
    kt::Ref<kt::Dispatch> m_events;
    std::uint32_t m_cookie = 0;
};

}  // namespace kt::commctl
