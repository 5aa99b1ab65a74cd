/*
 * Isolates tests by switching the process-wide KT_ROOT variable to a new temporary folder and
 * putting the earlier state back on destruction. Servers registered through registerServerFile
 * therefore write to whichever root is set at the time, so a TempRoot must exist before the call.
 * The remaining helpers turn ComError into plain results or standard exceptions for test code.
 */
#include "testroot.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/server.h"

#ifndef KT_SERVER_DIR
#error "KT_SERVER_DIR must be defined by the build"
#endif

namespace kt::test {

namespace fs = std::filesystem;

TempRoot::TempRoot() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (;;) {
        m_path = base / ("kt-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));
        // create_directory returns false when the folder already exists, so a name clash draws
        // another number instead of sharing a folder.
        if (fs::create_directory(m_path)) break;
    }
    if (const char* old = std::getenv("KT_ROOT")) {
        m_hadOldRoot = true;
        // Copied into a string because the setenv below may invalidate the pointer from getenv.
        m_oldRoot = old;
    }
    ::setenv("KT_ROOT", m_path.c_str(), 1);
}

TempRoot::~TempRoot() {
    // With an error code, a failed removal does not throw out of the destructor, and KT_ROOT is
    // still restored.
    std::error_code ec;
    fs::remove_all(m_path, ec);
    if (m_hadOldRoot) ::setenv("KT_ROOT", m_oldRoot.c_str(), 1);
    else ::unsetenv("KT_ROOT");
}

fs::path TempRoot::dir(const std::string& name) const {
    fs::path p = m_path / name;
    fs::create_directories(p);
    return p;
}

int registerServerFile(const fs::path& file, bool unregister) {
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(std::string("cannot load ") + file.string() + ": " + ::dlerror());
    auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!fn) throw std::runtime_error(file.string() + " is no server");
    return fn();
}

fs::path serverFile(const std::string& fileName) { return fs::path(KT_SERVER_DIR) / fileName; }

int errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ComError& e) {
        return e.hr;
    }
    return S_OK;
}

std::string readFile(const fs::path& p) {
    try {
        return readWholeFile(p);
    } catch (const ComError& e) {
        throw std::runtime_error("cannot read " + p.string() + ": " + e.description);
    }
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace kt::test
