// The kttoolbar.so server: the toolbar control class and the four entry points.
#include "activebar.h"
#include "common/server.h"
#include "guids.h"

namespace kt::toolbar {

namespace {

// Describes the library in one module record, built on the first call, and hands it to the shared
// server code. The record holds the type library and a single class, whose lambda makes a new
// ActiveBar2. Every entry point passes this same record, so registration, class lookup and the
// unload check agree.
kt::ServerModule& toolbarModule() {
    static kt::ServerModule m{
        "kttoolbar.so",
        {kLibidActiveBar2, "ActiveBar2LibraryCtl", "1.0", "ActiveBar2 toolbar"},
        {{kClsidActiveBar2, "ActiveBar2LibraryCtl.ActiveBar2", "ActiveBar2", &ActiveBar2::info(),
          [] { return kt::Ref<kt::Dispatch>(new ActiveBar2); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::toolbar

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {
    // The function's own address identifies the library whose path is to be registered.
    const auto self = kt::detail::selfPath(reinterpret_cast<void*>(&DllRegisterServer));
    return kt::registerServer(kt::toolbar::toolbarModule(), self);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {
    return kt::unregisterServer(kt::toolbar::toolbarModule());
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(const kt::Guid& clsid,
                                                                               const kt::Guid& iid, void** ppv) {
    return kt::getClassObject(kt::toolbar::toolbarModule(), clsid, iid, ppv);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {
    return kt::canUnloadNow(kt::toolbar::toolbarModule());
}
