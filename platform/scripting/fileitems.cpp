// File, Folder and their collections.
#include "fileitems.h"

#include "common/dates.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "fileops.h"
#include "fsutil.h"
#include "guids.h"

namespace kt::scripting {

namespace {

// Passed as the source of the errors raised in this file.
constexpr const char* kSource = "Scripting";

// Looks at the path anew and insists on the expected kind. A folder found where a File points is
// reported like a missing file (53), and a file where a Folder points like a missing folder (76).
Entry inspectAs(const std::string& path, EntryKind kind) {
    Entry e = inspect(mapPath(path));
    if (e.kind != kind) raiseVb(kind == EntryKind::File ? vberr::FileNotFound : vberr::PathNotFound, {}, kSource);
    return e;
}

// Trimming first makes "C:\a\b\" give "b" rather than an empty last part. A root such as "C:\"
// keeps its separator and so gives an empty name.
std::string nameOf(const std::string& path) {
    std::string name = splitLast(trimSeparators(path)).name;
    return name;
}

// FileAttribute values: ReadOnly 1, Hidden 2, Directory 16, Archive 32.
std::int32_t attributesOf(const std::string& path, EntryKind kind) {
    const std::filesystem::path p = mapPath(path);
    // Raises before any bit is worked out when the entry is gone or has changed kind.
    Entry e = inspectAs(path, kind);
    std::int32_t a = kind == EntryKind::Folder ? 16 : 32;
    if (isReadOnly(p, e.st)) a |= 1;
    // There is no hidden flag to read here, so the leading dot of the Unix convention stands in
    // for it. A read-only file named ".cfg" gives 32 + 1 + 2 = 35.
    if (nameOf(path).starts_with(".")) a |= 2;
    return a;
}

Variant modifiedOf(const std::string& path, EntryKind kind) {
    Entry e = inspectAs(path, kind);
    // The modification time becomes local wall-clock time, in whole seconds, before it is turned
    // into an OLE date.
    std::tm t{};
    ::localtime_r(&e.st.st_mtime, &t);
    return Variant::date(toOleDate(t));
}

}  // namespace

// The table is built on the first call and then shared by all File objects. The handlers get their
// object as a parameter, so nothing belonging to one file may be captured in them.
const TypeInfo& File::info() {
    static const TypeInfo t =
        Members<File>("IFile", kIidFile)
            .get("Path", DISPID_VALUE, VT_BSTR, [](File& f) { return Variant(f.path()); })
            .get("Name", 1, VT_BSTR, [](File& f) { return Variant(nameOf(f.path())); })
            .get("Size", 2, VT_VARIANT,
                 [](File& f) {
                     // 2147483647 bytes is the last size given as an integer; 2147483648 already
                     // comes as a double.
                     const auto size = inspectAs(f.path(), EntryKind::File).st.st_size;
                     // Sizes beyond a 32-bit integer come as a double, as the run time gives them.
                     return size <= 0x7FFFFFFF ? Variant(static_cast<std::int32_t>(size)) : Variant(static_cast<double>(size));
                 })
            .get("DateLastModified", 3, VT_DATE, [](File& f) { return modifiedOf(f.path(), EntryKind::File); })
            .get("Attributes", 4, VT_I4, [](File& f) { return Variant(attributesOf(f.path(), EntryKind::File)); })
            .get("ParentFolder", 5, VT_DISPATCH,
                 [](File& f) { return Variant(Ref<Folder>(new Folder(splitLast(f.path()).folder))); })
            .sub("Delete", 6, {opt("Force", VT_BOOL, Variant(false))},
                 [](File& f, Args a) { deleteOneFile(f.path(), a[0].boolValue()); })
            .sub("Copy", 7, {in("Destination", VT_BSTR), opt("OverWriteFiles", VT_BOOL, Variant(true))},
                 [](File& f, Args a) {
                     // The object's own path is copied literally, never as a pattern.
                     std::string dest = a[0].bstr().utf8();
                     // Only a trailing separator marks the destination as a folder: "C:\a\b.txt"
                     // copied to "D:\out\" goes to "D:\out\b.txt". An existing folder written
                     // without the separator is taken as the target file and refused by
                     // copyOneFile with error 70.
                     if (!dest.empty() && (dest.back() == '\\' || dest.back() == '/')) dest = joinPath(dest, nameOf(f.path()));
                     copyOneFile(f.path(), dest, a[1].boolValue());
                 })
            .build();
    return t;
}

// As with File, one table serves all Folder objects. Delete uses the single-folder operation, so
// wildcard characters in the folder's own name are not expanded.
const TypeInfo& Folder::info() {
    static const TypeInfo t =
        Members<Folder>("IFolder", kIidFolder)
            .get("Path", DISPID_VALUE, VT_BSTR, [](Folder& f) { return Variant(f.path()); })
            .get("Name", 1, VT_BSTR, [](Folder& f) { return Variant(nameOf(f.path())); })
            .get("Files", 2, VT_DISPATCH,
                 [](Folder& f) {
                     // The listing happens here, so an unreadable folder raises error 76 when
                     // Files is asked for, not later during enumeration.
                     auto names = listFolder(mapPath(f.path()), EntryKind::File);
                     return Variant(Ref<ItemCollection>(new ItemCollection(ItemCollection::Kind::Files, f.path(), std::move(names))));
                 })
            .get("SubFolders", 3, VT_DISPATCH,
                 [](Folder& f) {
                     // Links to folders are listed too, because listFolder judges an entry by what
                     // it leads to.
                     auto names = listFolder(mapPath(f.path()), EntryKind::Folder);
                     return Variant(Ref<ItemCollection>(new ItemCollection(ItemCollection::Kind::Folders, f.path(), std::move(names))));
                 })
            .get("DateLastModified", 4, VT_DATE, [](Folder& f) { return modifiedOf(f.path(), EntryKind::Folder); })
            .get("Attributes", 5, VT_I4, [](Folder& f) { return Variant(attributesOf(f.path(), EntryKind::Folder)); })
            .sub("Delete", 6, {opt("Force", VT_BOOL, Variant(false))},
                 [](Folder& f, Args a) { deleteOneFolder(f.path(), a[0].boolValue()); })
            .build();
    return t;
}

// Takes the names as they come, without sorting or checking them; the name order is the one
// listFolder produced.
ItemCollection::ItemCollection(Kind kind, std::string folder, std::vector<std::string> names)
    : m_kind(kind), m_folder(std::move(folder)), m_names(std::move(names)) {}

// Makes a new object on each call and does not look at the disk. An entry deleted since the
// listing still yields an object, whose Size or Attributes then raise the error.
Variant ItemCollection::make(const std::string& name) const {
    std::string path = joinPath(m_folder, name);
    if (m_kind == Kind::Files) return Variant(Ref<File>(new File(std::move(path))));
    return Variant(Ref<Folder>(new Folder(std::move(path))));
}

Variant ItemCollection::item(const std::string& name) const {
    for (const std::string& n : m_names) {
        // The object is made from the stored name, not the caller's spelling, so its path matches
        // the disk where case matters. If two names differ only in case, the first in the list
        // wins.
        if (equalsNoCase(n, name)) return make(n);
    }
    // Throws, which is why no return follows the loop.
    raiseVb(m_kind == Kind::Files ? vberr::FileNotFound : vberr::PathNotFound, {}, kSource);
}

// Builds an object for each stored name, in the order of the list.
Variant ItemCollection::items() const {
    std::vector<Variant> out;
    out.reserve(m_names.size());
    for (const std::string& n : m_names) out.push_back(make(n));
    return Variant(SafeArray::variants(std::move(out)));
}

namespace {
// Both collections have the same members; only the interface name and identifier differ, so the
// caller supplies those.
TypeInfo collectionInfo(const char* name, const Guid& iid) {
    using C = ItemCollection;
    return Members<C>(name, iid)
        .get("Count", 1, VT_I4, [](C& c) { return Variant(c.count()); })
        .getIndexed("Item", DISPID_VALUE, {in("Key", VT_BSTR)}, VT_DISPATCH,
                    [](C& c, Args a) { return c.item(a[0].bstr().utf8()); })
        .method("_NewEnum", DISPID_NEWENUM, {}, VT_VARIANT, [](C& c, Args) { return c.items(); })
        .hidden()
        .build();
}
}  // namespace

// Each kind keeps its own static table, and typeInfo picks between the two by m_kind.
const TypeInfo& ItemCollection::filesInfo() {
    static const TypeInfo t = collectionInfo("IFileCollection", kIidFiles);
    return t;
}

const TypeInfo& ItemCollection::foldersInfo() {
    static const TypeInfo t = collectionInfo("IFolderCollection", kIidFolders);
    return t;
}

}  // namespace kt::scripting
