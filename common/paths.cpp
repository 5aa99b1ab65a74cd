// Drive mapping of Windows-style paths, joins and the temporary folder.
#include "paths.h"

#include <algorithm>

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "comerror.h"

namespace kt {

namespace fs = std::filesystem;

fs::path dataRoot() {
    if (const char* r = std::getenv("KT_ROOT"); r && *r) return r;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "kt";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/kt";
}

bool isWindowsPath(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return true;
    if (p.rfind("\\\\", 0) == 0) return true;
    return p.find('\\') != std::string_view::npos && p.find('/') == std::string_view::npos;
}

namespace {

// Creates <root>/dosdevices with the default drives the first time it is needed.
fs::path dosdevices() {
    fs::path root = dataRoot();
    fs::path dev = root / "dosdevices";
    std::error_code ec;
    if (!fs::exists(dev, ec)) {
        fs::create_directories(dev, ec);
        fs::create_directories(root / "drive_c", ec);
        fs::create_directories(root / "drive_d", ec);
        fs::create_symlink("../drive_c", dev / "c:", ec);
        fs::create_symlink("../drive_d", dev / "d:", ec);
        fs::create_symlink("/", dev / "z:", ec);
    }
    return dev;
}

// Windows names are case-insensitive: find an existing entry whatever its case.
fs::path matchCase(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                fs::path hit = dir / e->d_name;
                ::closedir(d);
                return hit;
            }
        }
        ::closedir(d);
    }
    return exact;
}

}  // namespace

fs::path mapPath(std::string_view path) {
    // The kernel would see only the text before a NUL: "C:\\a.txt\0.jpg" would
    // reach a.txt. Windows refuses such a name, and so does every file access here.
    if (path.find('\0') != std::string_view::npos) raiseVb(vberr::BadFileNameOrNumber, {}, "mapPath");
    if (!isWindowsPath(path)) return fs::path(std::string(path));
    fs::path base;
    std::size_t start = 0;
    bool inDrive = false;
    if (path.size() >= 2 && path[1] == ':') {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
        fs::path link = dosdevices() / (std::string(1, drive) + ":");
        std::error_code ec;
        if (!fs::exists(link, ec)) raiseVb(vberr::DeviceUnavailable, {}, "mapPath");
        base = link;
        start = 2;
        inDrive = true;
    } else if (path.rfind("\\\\", 0) == 0) {
        raiseVb(vberr::DeviceUnavailable, {}, "mapPath");
    } else {
        base = fs::current_path();
    }
    // "." and ".." are resolved on the text, inside the drive, before any link is
    // followed: on Windows ".." stops at the drive's root, while the kernel would
    // follow the drive link and climb into the data root (the registry files) and
    // beyond. A relative path keeps the ".." it starts with, as Windows does for
    // the current folder.
    std::vector<std::string_view> parts;
    std::size_t i = start;
    while (i <= path.size()) {
        std::size_t j = path.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!inDrive) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    fs::path out = base;
    for (std::string_view part : parts) out = part == ".." ? out / ".." : matchCase(out, std::string(part));
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) out /= "";
    return out;
}

std::string windowsPath(std::string_view posixPath) {
    if (isWindowsPath(posixPath)) return std::string(posixPath);
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(std::string(posixPath)), ec).lexically_normal();
    // Drive folders are compared resolved, the path itself as given and, failing
    // that, resolved too (a path through a link into a drive).
    const fs::path resolved = fs::weakly_canonical(abs, ec);
    std::string best;
    std::string rest;
    std::size_t bestLength = 0;
    for (const auto& entry : fs::directory_iterator(dosdevices(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        std::error_code e2;
        const fs::path target = fs::canonical(entry.path(), e2);
        if (e2) continue;
        for (const fs::path& candidate : {abs, resolved}) {
            const auto [t, c] = std::mismatch(target.begin(), target.end(), candidate.begin(), candidate.end());
            if (t != target.end()) continue;
            const std::size_t length = static_cast<std::size_t>(std::distance(target.begin(), target.end()));
            if (best.empty() || length > bestLength) {
                best = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))) + ":";
                bestLength = length;
                rest.clear();
                for (auto it = c; it != candidate.end(); ++it) {
                    if (it->empty()) continue;
                    rest += "\\" + it->string();
                }
            }
            break;
        }
    }
    if (best.empty()) return abs.string();
    const bool folder = !posixPath.empty() && posixPath.back() == '/';
    return best + (rest.empty() || folder ? rest + "\\" : rest);
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back(isWindowsPath(folder) ? '\\' : '/');
    out.append(name);
    return out;
}

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace kt
