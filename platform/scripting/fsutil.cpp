/*
 * Answers what a path names, takes path texts apart and lists folders. The text functions never
 * touch the disk and keep the caller's style; inspect and listFolder expect paths that are already
 * mapped. matchInFolder joins the two sides: it maps the folder for listing, then builds its
 * results from the unmapped text.
 */
#include "fsutil.h"

#include <dirent.h>

#include <algorithm>

#include "common/comerror.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/wildcard.h"

namespace kt::scripting {

namespace fs = std::filesystem;

Entry inspect(const fs::path& p) {
    Entry e;
    // Any failure counts as Missing, including a dangling link or a folder on the way that may not
    // be searched.
    if (::stat(p.c_str(), &e.st) != 0) return e;
    if (S_ISREG(e.st.st_mode)) e.kind = EntryKind::File;
    else if (S_ISDIR(e.st.st_mode)) e.kind = EntryKind::Folder;
    else e.kind = EntryKind::Other;
    return e;
}

namespace {
bool isSep(char c) { return c == '\\' || c == '/'; }
// Length of a root prefix that keeps its separator: "C:\", "\", "/".
std::size_t rootLength(std::string_view p) {
    if (p.size() >= 3 && p[1] == ':' && isSep(p[2])) return 3;
    if (!p.empty() && isSep(p[0])) return 1;
    return 0;
}
}  // namespace

std::string trimSeparators(std::string_view path) {
    std::string s(path);
    const std::size_t keep = rootLength(s);
    while (s.size() > keep && isSep(s.back())) s.pop_back();
    return s;
}

PathParts splitLast(std::string_view path) {
    std::size_t sep = lastSeparator(path);
    if (sep == std::string_view::npos) {
        // "C:a" has no separator but still a drive: it splits into "C:" and "a".
        if (path.size() >= 2 && path[1] == ':') return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
        return {"", std::string(path)};
    }
    std::string folder(path.substr(0, sep + 1));
    // "C:\a\" becomes "C:\a", but "C:\" is all root and keeps its separator.
    if (folder.size() > rootLength(folder)) folder.pop_back();
    return {folder, std::string(path.substr(sep + 1))};
}

fs::path mapFolder(const std::string& folder) { return folder.empty() ? fs::path(".") : mapPath(folder); }

std::vector<std::string> listFolder(const fs::path& dir, EntryKind kind) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) raiseVb(vberr::PathNotFound, {}, "Scripting");
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // Asks inspect for each entry, so links are judged by their target.
        if (inspect(dir / n).kind == kind) names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
    return names;
}

std::vector<std::string> matchInFolder(const std::string& folder, const std::string& pattern, EntryKind kind) {
    std::vector<std::string> out;
    for (const std::string& n : listFolder(mapFolder(folder), kind)) {
        // With no folder text the bare name is returned, so relative input gives relative results.
        if (matchWildcard(n, pattern)) out.push_back(folder.empty() ? n : joinPath(folder, n));
    }
    return out;
}

}  // namespace kt::scripting
