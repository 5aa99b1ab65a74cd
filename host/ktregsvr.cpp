// ktregsvr [/u] [/s] FILE...: registers or unregisters component servers, as
// regsvr32 does, into the registry of KT_ROOT.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/server.h"
#include "common/text.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: ktregsvr [/u] [/s] FILE...\n"
                         "  /u  unregister instead of register\n"
                         "  /s  silent: print nothing on success\n");
    return 2;
}

// The whole rest of the argument must match, ignoring case: "/U" and "-u" are flags, but
// "/usr/lib/a.ocx" stays a file name although it begins with "/u". An empty argument fails the
// first test, so a + 1 is not read.
bool isFlag(const char* a, const char* f) { return (a[0] == '/' || a[0] == '-') && kt::equalsNoCase(a + 1, f); }

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    std::vector<std::string> files;
    // All arguments are read before any file is handled, so a flag also applies to the files named
    // ahead of it: "a.ocx /u" unregisters a.ocx.
    for (int i = 1; i < argc; ++i) {
        if (isFlag(argv[i], "u")) unregister = true;
        else if (isFlag(argv[i], "s")) silent = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-' && std::strcmp(argv[i], "--help") == 0) return usage();
        else files.emplace_back(argv[i]);
    }
    if (files.empty()) return usage();
    // A later failure overwrites an earlier one and a success leaves the value alone: a failed
    // registration (5) followed by a missing file (3) exits with 3.
    int status = 0;
    for (const auto& f : files) {
        std::error_code ec;
        // dlopen searches the library path for a name without a slash, so a bare "a.ocx" must
        // become a full path to mean the file in the current directory.
        std::filesystem::path p = std::filesystem::absolute(f, ec);
        if (!std::filesystem::exists(p, ec)) {
            std::fprintf(stderr, "ktregsvr: %s: the file does not exist\n", f.c_str());
            status = 3;
            continue;
        }
        void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "ktregsvr: %s: cannot be loaded: %s\n", f.c_str(), ::dlerror());
            status = 3;
            continue;
        }
        const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto fn = reinterpret_cast<kt::DllRegisterServerFn>(::dlsym(h, entry));
        if (!fn) {
            std::fprintf(stderr, "ktregsvr: %s: is no server (no %s)\n", f.c_str(), entry);
            status = 4;
            continue;
        }
        kt::HRESULT hr = fn();
        if (kt::failed(hr)) {
            std::fprintf(stderr, "ktregsvr: %s: %s failed: 0x%08X %s\n", f.c_str(), entry, static_cast<unsigned>(hr),
                         kt::standardDescription(hr).c_str());
            status = 5;
            continue;
        }
        if (!silent) std::printf("%s: %s succeeded\n", f.c_str(), entry);
    }
    return status;
}
