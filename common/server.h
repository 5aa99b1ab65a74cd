// Component servers: class factories, self-registration and object creation.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dispatch.h"
#include "guid.h"
#include "registry.h"

namespace kt {

/// One creatable class of a server.
struct ClassEntry {
    Guid clsid;
    std::string progId;      // "KtFileAccess.KtFileSys"
    std::string typeName;    // "KtFileSys" or "Ostrel Control"
    const TypeInfo* typeInfo = nullptr;
    std::function<Ref<Dispatch>()> create;
    bool control = false;    // an ActiveX control (registered with the Control key)
    std::string threading = "Apartment";
};

/// The type library of a server.
struct TypeLibEntry {
    Guid libid;
    std::string name;        // "KTOSTRELLib"
    std::string version = "1.0";
    std::string helpString;
};

/// Everything a server registers and serves.
struct ServerModule {
    std::string fileName;    // "KtOstrel.ocx"
    TypeLibEntry typeLib;
    std::vector<ClassEntry> classes;
    std::atomic<long> liveObjects{0};
};

/// The class factory that DllGetClassObject hands out.
class ClassFactory : public Object {
public:
    ClassFactory(ServerModule& module, const ClassEntry& entry) : m_module(module), m_entry(entry) {}
    Object* queryInterface(const Guid& iid) override;
    /// Creates a new object of the class; its lifetime counts for DllCanUnloadNow.
    Ref<Dispatch> createInstance();
    const ClassEntry& entry() const { return m_entry; }

private:
    ServerModule& m_module;
    const ClassEntry& m_entry;
};

/// The work behind the four entry points; serverPath is the server file itself.
HRESULT registerServer(const ServerModule& module, const std::filesystem::path& serverPath);
HRESULT unregisterServer(const ServerModule& module);
HRESULT getClassObject(ServerModule& module, const Guid& clsid, const Guid& iid, void** ppv);
HRESULT canUnloadNow(const ServerModule& module);

/// Creates an object by ProgID ("KtFileAccess.KtFileSys") or class id ("{...}"):
/// classes registered in-process first, then the registry of KT_ROOT, loading the
/// server file with dlopen. Throws ComError: REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING
/// for an unknown class, CO_E_DLLNOTFOUND when the server file is missing,
/// CO_E_ERRORINDLL when the file is no server.
Ref<Dispatch> createObject(std::string_view progIdOrClsid);

/// Registers a class for this process only (tests and hosts use it to place a fake
/// under a real ProgID). Later registrations of the same ProgID win.
void registerInProcess(ClassEntry entry);
void unregisterInProcess(std::string_view progIdOrClsid);

/// The class id of a ProgID, or nullopt.
std::optional<Guid> clsidFromProgId(std::string_view progId);

/// Signatures of the four entry points a server file exports.
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();

}  // namespace kt

/// Defines the four entry points of a server whose module is returned by `moduleFn`
/// (a function `kt::ServerModule& moduleFn()`). Use once per server file.
#define KT_DEFINE_SERVER(moduleFn)                                                           \
    extern "C" __attribute__((visibility("default"))) kt::HRESULT DllRegisterServer() {      \
        return kt::registerServer(moduleFn(), kt::detail::selfPath((void*)&DllRegisterServer)); \
    }                                                                                        \
    extern "C" __attribute__((visibility("default"))) kt::HRESULT DllUnregisterServer() {    \
        return kt::unregisterServer(moduleFn());                                             \
    }                                                                                        \
    extern "C" __attribute__((visibility("default"))) kt::HRESULT DllGetClassObject(         \
        const kt::Guid& clsid, const kt::Guid& iid, void** ppv) {                            \
        return kt::getClassObject(moduleFn(), clsid, iid, ppv);                              \
    }                                                                                        \
    extern "C" __attribute__((visibility("default"))) kt::HRESULT DllCanUnloadNow() {        \
        return kt::canUnloadNow(moduleFn());                                                 \
    }

namespace kt::detail {
/// The file of the shared object that contains `address`.
std::filesystem::path selfPath(void* address);
}  // namespace kt::detail
