// The KtOCR.ocx server: its class, type library and the four entry points.
#include "common/registry.h"
#include "common/server.h"
#include "guids.h"
#include "ktocrctl.h"

namespace kt::scanctl {

namespace {

kt::ServerModule& ktOcrModule() {
    static kt::ServerModule m{"KtOCR.ocx",
                              {kLibidKtOCR, "KtOCR", "1.0", "KtOCR"},
                              {{kClsidKtOCRCtl, "KtOCR.KtOCRCtl", "KtOCRCtl", &KtOCRCtl::info(),
                                [] { return kt::Ref<kt::Dispatch>(new KtOCRCtl); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::scanctl

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {
    const auto self = kt::detail::selfPath(reinterpret_cast<void*>(&DllRegisterServer));
    return kt::registerServer(kt::scanctl::ktOcrModule(), self);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {
    return kt::unregisterServer(kt::scanctl::ktOcrModule());
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(const kt::Guid& clsid,
                                                                               const kt::Guid& iid, void** ppv) {
    return kt::getClassObject(kt::scanctl::ktOcrModule(), clsid, iid, ppv);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {
    return kt::canUnloadNow(kt::scanctl::ktOcrModule());
}
