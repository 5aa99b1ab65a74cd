// The dsoframer.ocx server: the document frame class and the four entry points.
#include "common/server.h"
#include "framercontrol.h"
#include "guids.h"

namespace kt::dsoframer {

namespace {

// Describes the server once and lets the exported entry points hand that description to the shared
// server code, together with their own arguments. The module is a local static, built on the first
// call and then reused, so registration, class lookup and the unload check work on the same
// object.
kt::ServerModule& framerModule() {
    static kt::ServerModule m{
        "dsoframer.ocx",
        {kLibidFramer, "DSOFramer", "1.0", "Office document frame"},
        {{kClsidFramer, "DSOFramer.FramerControl", "FramerControl", &FramerControl::info(),
          [] { return kt::Ref<kt::Dispatch>(new FramerControl); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::dsoframer

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {
    // The function's own address serves to find the path of the library that contains it, which is
    // what gets registered.
    const auto self = kt::detail::selfPath(reinterpret_cast<void*>(&DllRegisterServer));
    return kt::registerServer(kt::dsoframer::framerModule(), self);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {
    return kt::unregisterServer(kt::dsoframer::framerModule());
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(const kt::Guid& clsid,
                                                                               const kt::Guid& iid, void** ppv) {
    return kt::getClassObject(kt::dsoframer::framerModule(), clsid, iid, ppv);
}

extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {
    return kt::canUnloadNow(kt::dsoframer::framerModule());
}
