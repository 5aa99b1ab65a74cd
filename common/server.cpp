// Self-registration, class factories and createObject.
#include "server.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "comerror.h"

namespace kt {

namespace detail {
// Asks the dynamic linker which loaded file holds `address`, then makes that path absolute with
// symbolic links resolved, so it still works from another working directory. If resolving fails,
// the linker's own name for the file is returned; if the address belongs to no loaded file, the
// result is empty.
std::filesystem::path selfPath(void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_fname) {
        std::error_code ec;
        auto p = std::filesystem::canonical(info.dli_fname, ec);
        return ec ? std::filesystem::path(info.dli_fname) : p;
    }
    return {};
}
}  // namespace detail

Object* ClassFactory::queryInterface(const Guid& iid) {
    return (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
}

// Counts the new object in the module's liveObjects, the counter that canUnloadNow tests. An empty
// result from the entry's create function raises E_OUTOFMEMORY before anything is counted.
Ref<Dispatch> ClassFactory::createInstance() {
    Ref<Dispatch> obj = m_entry.create();
    if (!obj) raise(E_OUTOFMEMORY);
    obj->countIn(&m_module.liveObjects);
    return obj;
}

namespace {

std::string classesKey(std::string_view rest) { return "HKEY_CLASSES_ROOT\\" + std::string(rest); }

// Registration and removal share this walk, so both cover the same ids. A class with two olderIids
// and an event interface gives four calls: its iid, the two older ids under the same name, then
// eventIid under eventName. Classes without type information are skipped.
void forEachInterface(const ServerModule& m, const std::function<void(const Guid&, const std::string&)>& fn) {
    for (const auto& c : m.classes) {
        if (!c.typeInfo) continue;
        fn(c.typeInfo->iid, c.typeInfo->name);
        for (const auto& g : c.typeInfo->olderIids) fn(g, c.typeInfo->name);
        if (!c.typeInfo->eventIid.isNull()) fn(c.typeInfo->eventIid, c.typeInfo->eventName);
    }
}

}  // namespace

// Works in two edits, type library and interfaces first, classes second. If the first fails, no
// class is written; if the second fails, the keys of the first stay in place. The return code
// tells which step failed. A null libid skips the first edit and the TypeLib value of each class.
HRESULT registerServer(const ServerModule& module, const std::filesystem::path& serverPath) {
    Registry reg = Registry::current();
    const std::string path = serverPath.string();
    const bool hasLib = !module.typeLib.libid.isNull();
    const std::string lib = module.typeLib.libid.toString();
    try {
        if (hasLib) {
            reg.edit([&](RegistryData& d) {
                std::string k = classesKey("TypeLib\\" + lib + "\\" + module.typeLib.version);
                d.setValue(k, "", RegValue::sz(module.typeLib.helpString.empty() ? module.typeLib.name : module.typeLib.helpString));
                d.setValue(k + "\\0\\win32", "", RegValue::sz(path));
                d.setValue(k + "\\FLAGS", "", RegValue::sz("0"));
                d.setValue(k + "\\HELPDIR", "", RegValue::sz(serverPath.parent_path().string()));
                d.setValue(k, "Name", RegValue::sz(module.typeLib.name));
                forEachInterface(module, [&](const Guid& iid, const std::string& name) {
                    std::string ik = classesKey("Interface\\" + iid.toString());
                    d.setValue(ik, "", RegValue::sz(name));
                    d.setValue(ik + "\\TypeLib", "", RegValue::sz(lib));
                    d.setValue(ik + "\\TypeLib", "Version", RegValue::sz(module.typeLib.version));
                });
            });
        }
    } catch (const ComError&) {
        return SELFREG_E_TYPELIB;
    }
    try {
        reg.edit([&](RegistryData& d) {
            for (const auto& c : module.classes) {
                std::string ck = classesKey("CLSID\\" + c.clsid.toString());
                d.setValue(ck, "", RegValue::sz(c.typeName));
                d.setValue(ck + "\\InprocServer32", "", RegValue::sz(path));
                d.setValue(ck + "\\InprocServer32", "ThreadingModel", RegValue::sz(c.threading));
                if (!c.progId.empty()) {
                    d.setValue(ck + "\\ProgID", "", RegValue::sz(c.progId));
                    d.setValue(classesKey(c.progId), "", RegValue::sz(c.typeName));
                    d.setValue(classesKey(c.progId + "\\CLSID"), "", RegValue::sz(c.clsid.toString()));
                }
                if (hasLib) d.setValue(ck + "\\TypeLib", "", RegValue::sz(lib));
                if (c.control) d.createKey(ck + "\\Control");
            }
        });
    } catch (const ComError&) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT unregisterServer(const ServerModule& module) {
    Registry reg = Registry::current();
    try {
        if (!module.typeLib.libid.isNull()) {
            reg.edit([&](RegistryData& d) {
                d.deleteTree(classesKey("TypeLib\\" + module.typeLib.libid.toString() + "\\" + module.typeLib.version));
                // The libid key is shared by the versions of the library, so it goes only when no
                // version is left. With 1.0 and 2.0 registered, removing 1.0 keeps the key and
                // 2.0.
                if (d.subkeys(classesKey("TypeLib\\" + module.typeLib.libid.toString())).empty()) {
                    d.deleteTree(classesKey("TypeLib\\" + module.typeLib.libid.toString()));
                }
                forEachInterface(module, [&](const Guid& iid, const std::string&) {
                    d.deleteTree(classesKey("Interface\\" + iid.toString()));
                });
            });
        }
    } catch (const ComError&) {
        return SELFREG_E_TYPELIB;
    }
    try {
        reg.edit([&](RegistryData& d) {
            for (const auto& c : module.classes) {
                d.deleteTree(classesKey("CLSID\\" + c.clsid.toString()));
                // Without the check, an empty ProgID would make the path "HKEY_CLASSES_ROOT\" and
                // aim the tree deletion at the root itself.
                if (!c.progId.empty()) d.deleteTree(classesKey(c.progId));
            }
        });
    } catch (const ComError&) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT getClassObject(ServerModule& module, const Guid& clsid, const Guid& iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const auto& c : module.classes) {
        if (c.clsid != clsid) continue;
        if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
        // The factory keeps references to the module and to this element of its classes vector, so
        // the module must outlive the factory and the vector must not change meanwhile. The addRef
        // is the reference handed to the caller.
        auto* f = new ClassFactory(module, c);
        f->addRef();
        *ppv = f;
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow(const ServerModule& module) { return module.liveObjects.load() == 0 ? S_OK : S_FALSE; }

// --- creation ----------------------------------------------------------------

namespace {

struct InProcess {
    std::mutex mutex;
    std::vector<ClassEntry> classes;
    std::map<std::string, void*> loaded;  // server path -> dlopen handle (kept loaded)
};
// A function-local static is built on first use, so registerInProcess also works from static
// initializers that run before this file's own.
InProcess& inProcess() {
    static InProcess p;
    return p;
}

// The caller must hold the mutex, and the returned pointer is good only while it is held, since a
// registration can move the entries. Searching backwards makes the newest match win. Entries
// without a ProgID can be found by class id alone.
const ClassEntry* findInProcess(std::string_view name, const std::optional<Guid>& clsid) {
    auto& p = inProcess();
    for (auto it = p.classes.rbegin(); it != p.classes.rend(); ++it) {
        if ((clsid && it->clsid == *clsid) || (!it->progId.empty() && equalsNoCase(it->progId, name))) return &*it;
    }
    return nullptr;
}

}  // namespace

void registerInProcess(ClassEntry entry) {
    std::lock_guard lock(inProcess().mutex);
    inProcess().classes.push_back(std::move(entry));
}

// Removes every matching entry, so a ProgID registered twice is gone after one call and the
// earlier registration does not come back.
void unregisterInProcess(std::string_view name) {
    auto clsid = Guid::parse(name);
    std::lock_guard lock(inProcess().mutex);
    std::erase_if(inProcess().classes, [&](const ClassEntry& c) {
        return (clsid && c.clsid == *clsid) || equalsNoCase(c.progId, name);
    });
}

std::optional<Guid> clsidFromProgId(std::string_view progId) {
    RegistryData d = Registry::current().read();
    std::string name(progId);
    // Follows CurVer from one ProgID to the next until a CLSID turns up. The limit ends cycles:
    // the given name and up to three successors are tried. A CLSID string that does not parse ends
    // the search with nullopt instead of moving on to CurVer.
    for (int hop = 0; hop < 4; ++hop) {
        if (auto v = d.value(classesKey(name + "\\CLSID"), ""); v && v->type == RegValue::Sz) return Guid::parse(v->text);
        auto cur = d.value(classesKey(name + "\\CurVer"), "");
        if (!cur || cur->type != RegValue::Sz) break;
        name = cur->text;
    }
    return std::nullopt;
}

Ref<Dispatch> createObject(std::string_view name) {
    const std::string src = "createObject";
    std::optional<Guid> clsid = Guid::parse(name);
    {
        std::unique_lock lock(inProcess().mutex);
        if (const ClassEntry* e = findInProcess(name, clsid)) {
            // Copied while the lock is held, because another thread may change the vector and
            // leave `e` dangling. The copy runs unlocked so that a create function can itself call
            // createObject or registerInProcess; the mutex is not recursive.
            auto create = e->create;
            lock.unlock();
            Ref<Dispatch> obj = create();
            if (!obj) raise(E_OUTOFMEMORY);
            return obj;
        }
    }
    if (!clsid) {
        clsid = clsidFromProgId(name);
        if (!clsid) raise(CO_E_CLASSSTRING, "无效的类字符串: '" + std::string(name) + "' 未注册", src);
    }
    RegistryData d = Registry::current().read();
    auto server = d.value(classesKey("CLSID\\" + clsid->toString() + "\\InprocServer32"), "");
    // Only a non-empty plain string counts as a server path; an ExpandSz value is treated as not
    // registered.
    if (!server || server->type != RegValue::Sz || server->text.empty()) {
        raise(REGDB_E_CLASSNOTREG, "没有注册类: " + std::string(name), src);
    }
    const std::string& path = server->text;
    void* handle = nullptr;
    {
        // Held across the lookup and the load, so two threads asking for the same new path do not
        // both load it and the map is never changed concurrently.
        std::lock_guard lock(inProcess().mutex);
        auto& loaded = inProcess().loaded;
        if (auto it = loaded.find(path); it != loaded.end()) {
            handle = it->second;
        } else {
            std::error_code ec;
            // Tested apart from dlopen, whose failure alone would not tell a missing file from one
            // that cannot be loaded; callers get different codes for the two.
            if (!std::filesystem::exists(path, ec)) raise(CO_E_DLLNOTFOUND, "找不到 DLL: " + path, src);
            // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL
            // keeps the equally named entry points of different servers out of the global symbol
            // scope.
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* err = ::dlerror();
                raise(CO_E_ERRORINDLL, "映像中有错误: " + path + (err ? std::string(" (") + err + ")" : ""), src);
            }
            loaded[path] = handle;
        }
    }
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!getClass) raise(CO_E_ERRORINDLL, "映像中有错误: " + path + " 不是组件服务器", src);
    void* pv = nullptr;
    HRESULT hr = getClass(*clsid, IID_IClassFactory, &pv);
    // A server that reports success but leaves the pointer null ends in E_FAIL, so a success code
    // is never raised as an error.
    if (failed(hr) || !pv) raise(failed(hr) ? hr : E_FAIL, "类工厂无法提供请求的类: " + std::string(name), src);
    // The cast relies on the server having stored a ClassFactory pointer, as getClassObject does;
    // another type behind the void pointer would be undefined behaviour. `factory` takes its own
    // reference first, so the release below cannot destroy the object before createInstance runs.
    Ref<ClassFactory> factory(static_cast<ClassFactory*>(pv));
    factory->release();  // the entry point handed over one reference
    return factory->createInstance();
}

}  // namespace kt
