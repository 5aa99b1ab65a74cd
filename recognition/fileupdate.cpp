// FileUpdate of Ruvofiles.DLL, loaded where Wine would find it.
#include "fileupdate.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <system_error>

#include "common/codepage.h"
#include "common/paths.h"
#include "common/server.h"

namespace kt::recognition {

namespace fs = std::filesystem;

namespace {

using FileUpdateFn = int (*)(const char*);

/// The file of `folder` named like the plug-in, in any case; empty when none.
fs::path findIn(const fs::path& folder) {
    std::error_code ec;
    const fs::path exact = folder / kFileUpdateLibrary;
    if (fs::is_regular_file(exact, ec)) return exact;
    const std::string wanted = [] {
        std::string s = kFileUpdateLibrary;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == wanted && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

/// The entry point of the plug-in at `file`, loaded once per file and kept loaded
/// (as a declared DLL function stays loaded); null when it cannot be used.
FileUpdateFn entryOf(const fs::path& file) {
    static std::map<fs::path, FileUpdateFn> loaded;
    if (auto it = loaded.find(file); it != loaded.end()) return it->second;
    FileUpdateFn fn = nullptr;
    if (void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        fn = reinterpret_cast<FileUpdateFn>(::dlsym(h, "FileUpdate"));
        if (!fn) {
            std::fprintf(stderr, "KtOCR: %s has no entry point FileUpdate; it is not called\n", file.c_str());
            ::dlclose(h);
        }
    } else {
        // A Windows build of the plug-in, for example, is no library here.
        const char* why = ::dlerror();
        std::fprintf(stderr, "KtOCR: %s cannot be loaded (%s); it is not called\n", file.c_str(), why ? why : "");
    }
    loaded[file] = fn;
    return fn;
}

}  // namespace

std::vector<fs::path> fileUpdateFolders() {
    std::vector<fs::path> folders;
    try {
        folders.push_back(mapPath("C:\\windows\\system32"));
    } catch (const std::exception&) {
        // No drive C: in this data root.
    }
    const fs::path self = detail::selfPath(reinterpret_cast<void*>(&fileUpdateFolders));
    if (!self.empty()) folders.push_back(self.parent_path());
    return folders;
}

bool FileUpdate(const std::string& path) {
    for (const fs::path& folder : fileUpdateFolders()) {
        const fs::path file = findIn(folder);
        if (file.empty()) continue;
        if (FileUpdateFn fn = entryOf(file)) {
            const std::string ansi = toAcp(path);
            fn(ansi.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace kt::recognition
