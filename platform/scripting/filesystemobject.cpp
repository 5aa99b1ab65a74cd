// FileSystemObject: path texts, existence checks, special folders and the member
// table that joins the file operations, the text streams and the File and Folder
// objects.
#include "filesystemobject.h"

#include <random>

#include "common/paths.h"
#include "fileitems.h"
#include "fileops.h"
#include "fsutil.h"
#include "guids.h"
#include "textstream.h"

namespace kt::scripting {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Scripting";

// Both separators count, as callers may write Windows or Unix paths.
bool isSep(char c) { return c == '\\' || c == '/'; }
// True for a bare "C:" but not for "C:\"; the first character is not checked to be a letter.
bool isDrive(std::string_view s) { return s.size() == 2 && s[1] == ':'; }

// True only if the entry is of the kind asked for, so FileExists is false for a folder.
bool exists(std::string_view path, EntryKind kind) {
    try {
        return inspect(mapPath(path)).kind == kind;
    } catch (const ComError&) {
        return false;  // an unmapped drive holds nothing
    }
}

// The Format argument of OpenTextFile: TristateTrue (-1) is Unicode, the others
// (TristateFalse 0, TristateUseDefault -2) the ANSI code page.
TextFormat formatOf(std::int32_t tristate) { return tristate == -1 ? TextFormat::Unicode : TextFormat::Ansi; }

// The check must precede the cast, since the cast would accept any number. The IoMode enumerators
// share the numbers scripts pass: 1, 2 and 8.
IoMode ioModeOf(std::int32_t mode) {
    if (mode != 1 && mode != 2 && mode != 8) raiseVb(vberr::InvalidCall, {}, kSource);
    return static_cast<IoMode>(mode);
}

}  // namespace

// Joins the texts without looking at the disk or tidying either part.
std::string FileSystemObject::buildPath(std::string_view path, std::string_view name) {
    if (path.empty()) return std::string(name);
    // A separator is added only if neither side brings one. After a bare drive none is added
    // either: "C:" and "a" give "C:a", which is relative to the drive's current folder, whereas
    // "C:\a" would mean its root.
    if (isSep(path.back()) || (!name.empty() && isSep(name.front())) || isDrive(path)) {
        return std::string(path) + std::string(name);
    }
    return joinPath(path, name);
}

std::string FileSystemObject::fileName(std::string_view path) {
    std::string t = trimSeparators(path);
    // After trimming, a separator can remain at the end only if the text is a root. So "C:\" and
    // "C:" have no file name, while "C:\a\" gives "a".
    if (isDrive(t) || (!t.empty() && isSep(t.back()))) return "";
    return splitLast(t).name;
}

// Works on the text alone. "C:\a\b" gives "C:\a", "C:\a" gives "C:\", and a root, a bare drive or
// a single name gives an empty text.
std::string FileSystemObject::parentFolderName(std::string_view path) {
    std::string t = trimSeparators(path);
    if (t.empty() || isDrive(t) || isSep(t.back())) return "";
    PathParts parts = splitLast(t);
    if (isDrive(parts.folder)) return parts.folder;  // "C:a" lies in "C:"
    // splitLast drops one separator only, so "C:\a\\b" leaves "C:\a\" here and needs this second
    // trim to become "C:\a".
    std::string folder = trimSeparators(parts.folder);
    if (isDrive(folder)) folder.push_back('\\');
    return folder;
}

std::string FileSystemObject::specialFolder(std::int32_t which) {
    std::string path;
    switch (which) {
    case 0: path = "C:\\windows"; break;
    case 1: path = "C:\\windows\\system32"; break;
    // Returns at once, so the temporary folder skips the creation step below.
    case 2: return trimSeparators(tempFolder());
    default: raiseVb(vberr::InvalidCall, {}, kSource);
    }
    // A fresh data root has no Windows folders yet; they always exist on Windows.
    std::error_code ec;
    // A failure to create the folder is ignored, and the path is returned all the same.
    fs::create_directories(mapPath(path), ec);
    return path;
}

// Only makes up a name: no file is created, and none is looked for under that name.
std::string FileSystemObject::tempName() {
    // One generator per thread, so concurrent calls need no lock.
    static thread_local std::mt19937 rng{std::random_device{}()};
    char buf[16];
    // The mask keeps 20 bits, which is exactly five hex digits; 0x1A gives "rad0001A.tmp". The 12
    // characters and the terminator fit the buffer.
    std::snprintf(buf, sizeof buf, "rad%05X.tmp", static_cast<unsigned>(rng() & 0xFFFFF));
    return buf;
}

const TypeInfo& FileSystemObject::info() {
    using F = FileSystemObject;
    // The handlers below capture this helper by value. They live on in the static table after
    // info() returns, so a capture by reference would dangle.
    auto str = [](const Variant& v) { return v.bstr().utf8(); };
    static const TypeInfo t =
        Members<F>("IFileSystem", kIidFileSystem)
            .method("BuildPath", 1, {in("Path", VT_BSTR), in("Name", VT_BSTR)}, VT_BSTR,
                    [=](F&, Args a) { return Variant(buildPath(str(a[0]), str(a[1]))); })
            .sub("CopyFile", 2, {in("Source", VT_BSTR), in("Destination", VT_BSTR), opt("OverWriteFiles", VT_BOOL, Variant(true))},
                 [=](F&, Args a) { copyFiles(str(a[0]), str(a[1]), a[2].boolValue()); })
            .method("CreateFolder", 3, {in("Path", VT_BSTR)}, VT_DISPATCH,
                    [=](F&, Args a) {
                        // Runs first, so its errors 58 and 76 come before any object exists. It
                        // trims the path for itself; the Folder needs its own trimmed copy, as it
                        // keeps no trailing separator.
                        createFolder(str(a[0]));
                        return Variant(Ref<Folder>(new Folder(trimSeparators(str(a[0])))));
                    })
            .method("CreateTextFile", 4,
                    {in("FileName", VT_BSTR), opt("Overwrite", VT_BOOL, Variant(true)), opt("Unicode", VT_BOOL, Variant(false))},
                    VT_DISPATCH,
                    [=](F&, Args a) {
                        TextFormat format = a[2].boolValue() ? TextFormat::Unicode : TextFormat::Ansi;
                        // The fixed `true` lets the file be created, while the script's Overwrite
                        // argument decides about an existing one.
                        return Variant(TextStream::open(str(a[0]), IoMode::Writing, format, true, a[1].boolValue()));
                    })
            .sub("DeleteFile", 5, {in("FileSpec", VT_BSTR), opt("Force", VT_BOOL, Variant(false))},
                 [=](F&, Args a) { deleteFiles(str(a[0]), a[1].boolValue()); })
            .sub("DeleteFolder", 6, {in("FolderSpec", VT_BSTR), opt("Force", VT_BOOL, Variant(false))},
                 [=](F&, Args a) { deleteFolders(str(a[0]), a[1].boolValue()); })
            .method("FileExists", 7, {in("FileSpec", VT_BSTR)}, VT_BOOL,
                    [=](F&, Args a) { return Variant(exists(str(a[0]), EntryKind::File)); })
            .method("FolderExists", 8, {in("FolderSpec", VT_BSTR)}, VT_BOOL,
                    [=](F&, Args a) { return Variant(exists(str(a[0]), EntryKind::Folder)); })
            .method("GetFile", 9, {in("FilePath", VT_BSTR)}, VT_DISPATCH,
                    [=](F&, Args a) {
                        // Checks once, so a wrong path fails here and not at the first use of the
                        // object. The File keeps the text as the caller wrote it.
                        if (inspect(mapPath(str(a[0]))).kind != EntryKind::File) raiseVb(vberr::FileNotFound, {}, kSource);
                        return Variant(Ref<File>(new File(str(a[0]))));
                    })
            .method("GetFileName", 10, {in("Path", VT_BSTR)}, VT_BSTR,
                    [=](F&, Args a) { return Variant(fileName(str(a[0]))); })
            .method("GetFolder", 11, {in("FolderPath", VT_BSTR)}, VT_DISPATCH,
                    [=](F&, Args a) {
                        // Trimmed before the check, so that the path tested is the very one the
                        // Folder keeps.
                        std::string path = trimSeparators(str(a[0]));
                        if (inspect(mapPath(path)).kind != EntryKind::Folder) raiseVb(vberr::PathNotFound, {}, kSource);
                        return Variant(Ref<Folder>(new Folder(std::move(path))));
                    })
            .method("GetParentFolderName", 12, {in("Path", VT_BSTR)}, VT_BSTR,
                    [=](F&, Args a) { return Variant(parentFolderName(str(a[0]))); })
            .method("GetSpecialFolder", 13, {in("SpecialFolder", VT_I4)}, VT_DISPATCH,
                    [](F&, Args a) { return Variant(Ref<Folder>(new Folder(specialFolder(a[0].i4())))); })
            .method("GetTempName", 14, {}, VT_BSTR, [](F&, Args) { return Variant(tempName()); })
            .method("OpenTextFile", 15,
                    {in("FileName", VT_BSTR), opt("IOMode", VT_I4, Variant(std::int32_t(1))),
                     opt("Create", VT_BOOL, Variant(false)), opt("Format", VT_I4, Variant(std::int32_t(0)))},
                    VT_DISPATCH,
                    [=](F&, Args a) {
                        // TextStream::open takes the format before the create flag, while scripts
                        // pass Create before Format, hence a[3] ahead of a[2]. A bad mode raises
                        // its error before the file is opened.
                        return Variant(TextStream::open(str(a[0]), ioModeOf(a[1].i4()), formatOf(a[3].i4()), a[2].boolValue()));
                    })
            .build();
    return t;
}

}  // namespace kt::scripting
