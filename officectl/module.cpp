// The ktJavaBody.ocx server: UCOffice and the four entry points.
#include "common/server.h"
#include "guids.h"
#include "ucoffice.h"

namespace kt::officectl {

namespace {

// The module is built on the first call and then shared by all four entry points, which therefore
// work on the same class list and type library data.
kt::ServerModule& officeModule() {
    static kt::ServerModule m{
        "ktJavaBody.ocx",
        {kLibidKtJavaBody, "ktJavaBody", "1.0", "ktBody"},
        {{kClsidUCOffice, "ktJavaBody.UCOffice", "UCOffice", &UCOffice::info(),
          [] { return kt::Ref<kt::Dispatch>(new UCOffice); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::officectl

// C linkage and default visibility keep the plain name in the dynamic symbol table, where ktregsvr
// looks it up with dlsym.
extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {
    // The address of a function in this library identifies the library itself, whatever program
    // has loaded it.
    const auto self = kt::detail::selfPath(reinterpret_cast<void*>(&DllRegisterServer));
    return kt::registerServer(kt::officectl::officeModule(), self);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {
    return kt::unregisterServer(kt::officectl::officeModule());
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(const kt::Guid& clsid,
                                                                               const kt::Guid& iid, void** ppv) {
    return kt::getClassObject(kt::officectl::officeModule(), clsid, iid, ppv);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {
    return kt::canUnloadNow(kt::officectl::officeModule());
}
