// The KtOstrel.ocx server: its classes, type library and the four entry points.
#include "common/registry.h"
#include "common/server.h"
#include "guids.h"
#include "ostrel.h"
#include "ostrelproppage.h"

namespace kt::signctl {

namespace {

// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | ACTIVATEWHENVISIBLE |
// SETCLIENTSITEFIRST: the miscellaneous status a container reads before it creates
// the control.
constexpr unsigned kOlemiscStatus = 0x1 | 0x10 | 0x80 | 0x100 | 0x20000;

kt::ServerModule& ostrelModule() {
    static kt::ServerModule m{
        "KtOstrel.ocx",
        {kLibidKtOstrel, "KTOSTRELLib", "1.0", "KtOstrel ActiveX Control module"},
        {{kClsidOstrel, "KTOSTREL.OstrelCtrl.1", "Ostrel Control", &Ostrel::info(),
          [] { return kt::Ref<kt::Dispatch>(new Ostrel); }, true},
         // A property page is no automation interface of the library: it is
         // registered as a class only.
         {kClsidOstrelPropPage, "KTOSTREL.OstrelPropPage.1", "Ostrel Property Page", nullptr,
          [] { return kt::Ref<kt::Dispatch>(new COstrelPropPage); }, false}}};
    return m;
}

/// The control keys the generic registration does not write: miscellaneous status,
/// toolbox bitmap and version.
kt::HRESULT registerControlKeys(const std::filesystem::path& serverPath) {
    try {
        kt::Registry::current().edit([&](kt::RegistryData& d) {
            const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + kClsidOstrel.toString();
            d.setValue(key + "\\MiscStatus", "", kt::RegValue::sz("0"));
            d.setValue(key + "\\MiscStatus\\1", "", kt::RegValue::sz(std::to_string(kOlemiscStatus)));
            d.setValue(key + "\\ToolboxBitmap32", "", kt::RegValue::sz(serverPath.string() + ", 1"));
            d.setValue(key + "\\Version", "", kt::RegValue::sz("1.0"));
        });
    } catch (const kt::ComError&) {
        return kt::SELFREG_E_CLASS;
    }
    return kt::S_OK;
}

}  // namespace

}  // namespace kt::signctl

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {
    const auto self = kt::detail::selfPath(reinterpret_cast<void*>(&DllRegisterServer));
    const kt::HRESULT hr = kt::registerServer(kt::signctl::ostrelModule(), self);
    if (kt::failed(hr)) return hr;
    return kt::signctl::registerControlKeys(self);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {
    return kt::unregisterServer(kt::signctl::ostrelModule());
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(const kt::Guid& clsid,
                                                                               const kt::Guid& iid, void** ppv) {
    return kt::getClassObject(kt::signctl::ostrelModule(), clsid, iid, ppv);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {
    return kt::canUnloadNow(kt::signctl::ostrelModule());
}
