/*
 * Exposes a serial communications component as an embeddable control and leaves the actual port
 * work to that component. The constructor builds the surface and label, creates the component and
 * subscribes a CommEvents sink, which turns the component's event into the control's own OnComm.
 * Property calls arrive through the table built in info(); most go on to getAs or putAs, which
 * convert the value and address the component's member by name.
 */
#include "usercontrol1.h"

#include "common/convert.h"
#include "common/server.h"
#include "guids.h"
#include "platform/forms/label.h"
#include "platform/forms/usercontrol.h"

namespace kt::commctl {

namespace {

/// Receives the component's events for the control that embeds it.
class CommEvents : public kt::Dispatch {
public:
    explicit CommEvents(UserControl1* owner) : m_owner(owner) {}
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args) override {
        // The component's OnComm has dispatch id 1.
        if (id == 1 && m_owner) m_owner->mscommObj_OnComm();
        return {};
    }
    void detach() { m_owner = nullptr; }

private:
    UserControl1* m_owner;
};

std::string nextSurfaceName() {
    static int count = 0;
    // The test sees the old count and the text the new one: the first call gives UserControl1, the
    // second UserControl12, the third UserControl13.
    return "UserControl1" + (count++ ? std::to_string(count) : std::string());
}

}  // namespace

UserControl1::UserControl1() : m_surface(kt::forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("ktcomm");
    m_surface->move(0, 0, 3690, 495);
    m_label1 = &m_surface->add<kt::forms::Label>("Label1");
    m_label1->move(840, 120, 2535, 375);
    m_mscommObj = kt::createObject("MSCommLib.MSComm");
    m_events = kt::Ref<kt::Dispatch>(new CommEvents(this));
    m_cookie = m_mscommObj->advise(m_events);
    // UserControl_Initialize
    m_label1->setCaption("沛岚Comm通信控件");
}

UserControl1::~UserControl1() {
    // Detached first, so an event that arrives during or after unadvise() meets a null owner
    // instead of a control being destroyed.
    static_cast<CommEvents&>(*m_events).detach();
    m_mscommObj->unadvise(m_cookie);
}

void UserControl1::mscommObj_OnComm() { fire(kDispOnComm); }

kt::Variant UserControl1::getAs(const char* member, kt::VarType type) {
    return kt::changeType(m_mscommObj->get(member), type);
}

void UserControl1::putAs(const char* member, kt::VarType type, const kt::Variant& value) {
    kt::Variant converted = kt::changeType(value, type);
    m_mscommObj->put(member, std::move(converted));
}

const kt::TypeInfo& UserControl1::info() {
    using C = UserControl1;
    // The accessors keep name as a bare pointer, so it must outlive the table; the string literals
    // passed below do.
    auto prop = [](kt::Members<C>& m, const char* name, kt::DispId id, kt::VarType type) -> kt::Members<C>& {
        return m.prop(
            name, id, kt::VT_VARIANT, [name, type](C& s) { return s.getAs(name, type); },
            [name, type](C& s, kt::Variant& v) { s.putAs(name, type, v); });
    };
    static const kt::TypeInfo t = [&] {
        kt::Members<C> m("_UserControl1", kIidUserControl1);
        m.help("沛岚comm口通信控件");
        prop(m, "Settings", 1, kt::VT_BSTR);
        prop(m, "CommPort", 2, kt::VT_I2);
        prop(m, "InputMode", 3, kt::VT_I4);
        prop(m, "RThreshold", 4, kt::VT_I2);
        prop(m, "InputLen", 5, kt::VT_I2);
        prop(m, "PortOpen", 6, kt::VT_BOOL);
        // The component's variant as it is: a string in text mode, a byte array in binary.
        m.get("InputString", 7, kt::VT_VARIANT, [](C& s) { return s.m_mscommObj->get("Input"); });
        m.get("CommEvent", 8, kt::VT_VARIANT, [](C& s) { return s.getAs("CommEvent", kt::VT_I2); });
        // Event ids belong to their own interface, so OnComm can have id 1 although Settings has
        // it too.
        m.events("__UserControl1", kIidUserControl1Events, {{"OnComm", kDispOnComm, {}}});
        return m.build();
    }();
    return t;
}

}  // namespace kt::commctl
