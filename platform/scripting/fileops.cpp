/*
 * Carries out copying, deleting, creating and replacing on disk for paths given as text. An
 * operation maps the text to a real path, inspects what is there, raises the matching VB error if
 * a rule is broken, and only then changes anything. The wildcard forms expand the last part into a
 * list of hits and hand them one by one to the single-item functions, so a failure midway leaves
 * the earlier hits done. Copies end in writeReplacing, which holds the checks on the target.
 */
#include "fileops.h"

#include <unistd.h>

#include <cerrno>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "fsutil.h"
#include "common/wildcard.h"

namespace kt::scripting {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Scripting";

[[noreturn]] void fail(int vbNumber) { raiseVb(vbNumber, {}, kSource); }

void requireFolderOf(const fs::path& target) {
    fs::path dir = target.parent_path();
    // A bare file name has no parent part; it lies in the current folder.
    if (dir.empty()) dir = ".";
    if (inspect(dir).kind != EntryKind::Folder) fail(vberr::PathNotFound);
}

// Searches the whole tree and stops at the first hit. Only files count: a read-only folder does
// not block the deletion.
bool hasReadOnlyFile(const fs::path& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        Entry e = inspect(it->path());
        if (e.kind == EntryKind::File && isReadOnly(it->path(), e.st)) return true;
    }
    return false;
}

}  // namespace

void copyOneFile(const std::string& source, const std::string& target, bool overwrite) {
    const fs::path src = mapPath(source);
    if (inspect(src).kind != EntryKind::File) fail(vberr::FileNotFound);
    const fs::path dst = mapPath(target);
    Entry d = inspect(dst);
    // Comes before the overwrite test, so a folder in the way gives 70 rather than 58, whatever
    // `overwrite` says.
    if (d.kind == EntryKind::Folder || d.kind == EntryKind::Other) fail(vberr::PermissionDenied);
    if (d.kind == EntryKind::File && !overwrite) fail(vberr::FileAlreadyExists);
    // The source is read completely before the target is touched, so copying a file onto itself
    // does not lose its content.
    const std::string bytes = readWholeFile(src, kSource);
    writeReplacing(dst, bytes);
}

void writeReplacing(const fs::path& target, std::string_view bytes) {
    Entry e = inspect(target);
    if (e.kind == EntryKind::Folder || e.kind == EntryKind::Other) fail(vberr::PermissionDenied);
    // A missing target passes both checks and is created, provided its folder exists.
    if (e.kind == EntryKind::File && isReadOnly(target, e.st)) fail(vberr::PermissionDenied);
    requireFolderOf(target);
    writeFileAtomic(target, bytes);
}

void deleteOneFile(const std::string& path, bool force) {
    const fs::path p = mapPath(path);
    Entry e = inspect(p);
    if (e.kind != EntryKind::File) fail(vberr::FileNotFound);
    // unlink needs write permission on the folder, not on the file, so without this test a
    // read-only file would simply vanish.
    if (!force && isReadOnly(p, e.st)) fail(vberr::PermissionDenied);
    if (::unlink(p.c_str()) != 0) raiseErrno(errno, kSource);
}

void deleteFiles(const std::string& names, bool force) {
    PathParts parts = splitLast(names);
    if (!hasWildcard(parts.name)) return deleteOneFile(names, force);
    // The list is complete before the first deletion, so deleting does not disturb the directory
    // scan.
    std::vector<std::string> hits = matchInFolder(parts.folder, parts.name, EntryKind::File);
    if (hits.empty()) fail(vberr::FileNotFound);
    for (const std::string& h : hits) deleteOneFile(h, force);
}

void deleteOneFolder(const std::string& path, bool force) {
    const fs::path p = mapPath(trimSeparators(path));
    if (inspect(p).kind != EntryKind::Folder) fail(vberr::PathNotFound);
    if (!force && hasReadOnlyFile(p)) fail(vberr::PermissionDenied);
    std::error_code ec;
    // Does not follow symbolic links: a link inside the tree is removed, its target stays. With
    // `ec` a failure is reported as a code, which becomes a run-time error below; part of the tree
    // may be gone by then.
    fs::remove_all(p, ec);
    if (ec) raiseErrno(ec.value(), kSource);
}

void deleteFolders(const std::string& names, bool force) {
    // Without trimming, "C:\a*\" would split into an empty last part and its wildcard would go
    // unseen.
    PathParts parts = splitLast(trimSeparators(names));
    if (!hasWildcard(parts.name)) return deleteOneFolder(names, force);
    std::vector<std::string> hits = matchInFolder(parts.folder, parts.name, EntryKind::Folder);
    if (hits.empty()) fail(vberr::PathNotFound);
    for (const std::string& h : hits) deleteOneFolder(h, force);
}

void copyFiles(const std::string& source, const std::string& destination, bool overwrite) {
    PathParts parts = splitLast(source);
    const bool toFolder = !destination.empty() && (destination.back() == '\\' || destination.back() == '/');
    if (!hasWildcard(parts.name)) {
        return copyOneFile(source, toFolder ? joinPath(destination, parts.name) : destination, overwrite);
    }
    std::vector<std::string> hits = matchInFolder(parts.folder, parts.name, EntryKind::File);
    if (hits.empty()) fail(vberr::FileNotFound);
    // With wildcards the destination is a folder with or without a trailing separator. It is
    // checked after the matches, so 53 takes precedence over 76.
    if (inspect(mapPath(destination)).kind != EntryKind::Folder) fail(vberr::PathNotFound);
    for (const std::string& h : hits) copyOneFile(h, joinPath(destination, splitLast(h).name), overwrite);
}

void createFolder(const std::string& path) {
    const fs::path p = mapPath(trimSeparators(path));
    // A file of that name blocks the folder as well.
    if (inspect(p).kind != EntryKind::Missing) fail(vberr::FileAlreadyExists);
    requireFolderOf(p);
    // Creates one level only; the process's umask reduces the 0777.
    if (::mkdir(p.c_str(), 0777) != 0) raiseErrno(errno, kSource);
}

}  // namespace kt::scripting
