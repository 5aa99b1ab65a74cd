// KtFileSys: the member table and the members, grouped as
//   temporary names     GetRealFileName, GetTempName, GetTempName2, getTmpPath
//   path texts          GetFilePath, GetFileExt
//   binary files        ReadFile, ReadFileV, ReadFileEx, WriteFile, FileCompare, getFileSize
//   text files          WriteTxtFile, ReadTxtFile
//   deleting            KillFile, KillFilesFromFolder, KillFilesFromTmpFolder, DealControl
//   the rest            ComputerName, xmlToFile
#include "ktfilesys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "binaryfile.h"
#include "common/codepage.h"
#include "common/convert.h"
#include "common/paths.h"
#include "common/server.h"
#include "guids.h"
#include "ktguid.h"
#include "messagebox.h"

namespace kt::fileaccess {

namespace {

constexpr const char* kWriteError = "写文件错误，错误描述:";
constexpr const char* kReadError = "读文件错误,错误描述:";
constexpr const char* kControlError = "ktDoc.ocx 错误：";
constexpr const char* kSizeError = "返回文件大小出错：";
constexpr const char* kLogFile = "d:\\fileAccessERR.log";

Ref<Dispatch> fileSystem() { return createObject("Scripting.FileSystemObject"); }

// Turns a Variant without an object into VB's object-required error, so that the chained calls
// below do not go through a null pointer.
Ref<Dispatch> obj(const Variant& v) {
    Dispatch* d = v.dispatch();
    if (!d) raiseVb(vberr::ObjectRequired, {}, "KtFileAccess");
    return Ref<Dispatch>(d);
}

// The bytes WriteFile puts into the file, without copying them: a byte array as it
// is, a string as its raw storage (a binary string gives back the file it came
// from). Anything else cannot be taken as bytes.
std::string_view dataBytes(const Variant& v) {
    // The returned view points into the storage behind v, so v must stay alive and unchanged until
    // the bytes are written. WriteFile meets this by using the view within one call.
    const Variant& d = v.deref();
    if (d.isByteArray()) {
        const auto& b = d.array()->byteData();
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    if (d.isString()) return d.bstr().bytes();
    raiseVb(vberr::TypeMismatch, {}, "KtFileAccess");
}

// The description of any failure: a ComError's own, the platform's text for
// memory exhaustion, else the library's message.
std::string describe(const std::exception& e) {
    if (auto* c = dynamic_cast<const ComError*>(&e)) return c->description;
    if (dynamic_cast<const std::bad_alloc*>(&e)) return standardDescription(vbErrorHr(vberr::OutOfMemory));
    return e.what();
}

}  // namespace

// --- temporary names -------------------------------------------------------------

std::string KtFileSys::GetRealFileName(std::string& path, const std::string& ext) {
    // The path is the caller's own string and is cut at its first NUL, as a buffer filled by an
    // API call may need. No separator is added, so the path must end with one: "C:\T\" with "txt"
    // gives "C:\T\~Kt", the GUID and ".txt".
    if (std::size_t zero = path.find('\0'); zero != std::string::npos) path.resize(zero);
    return path + "~Kt" + KtGUID::GetGUID() + "." + ext;
}

// Keeps the text up to and including the last separator, so that a file name can be appended
// directly. The result is empty when there is no separator.
std::string KtFileSys::getTmpPath() {
    std::string folder = tempFolder();
    std::size_t sep = lastSeparator(folder);
    return sep == std::string::npos ? std::string() : folder.substr(0, sep + 1);
}

// Only composes a name; no file is created, so nothing reserves it but the GUID in it. Any failure
// gives an empty string, which callers must check before using the result as a path.
std::string KtFileSys::GetTempName(const std::string& ext) {
    try {
        std::string folder = tempFolder();
        if (folder.empty()) return {};
        return GetRealFileName(folder, ext);
    } catch (const std::exception&) {
        return {};
    }
}

std::string KtFileSys::GetTempName2(const std::string& ext, const std::string& filePath, bool killFile) {
    try {
        // A local copy, because GetRealFileName may shorten the string it gets; the caller's
        // filePath stays as it was.
        std::string folder = filePath.empty() ? tempFolder() : filePath;
        if (folder.empty()) return {};
        const std::string name = GetRealFileName(folder, ext);
        // With killFile false an empty file is left under the new name; with true the caller gets
        // the name alone. The stream is closed at once so that the caller can open the file. If
        // creating it fails, the result is empty and not a name without a file.
        if (!killFile) {
            Variant stream = fileSystem()->call("CreateTextFile", {Variant(name), Variant(true), Variant(false)});
            obj(stream)->call("Close");
        }
        // The form of the result depends on filePath. Without one it is the full path in the
        // temporary folder; with one it is only the part after the last separator, so for "C:\T\"
        // the caller gets "~Kt....txt" and has to put the folder in front again.
        if (filePath.empty()) return name;
        std::size_t sep = lastSeparator(name);
        return sep == std::string::npos ? name : name.substr(sep + 1);
    } catch (const std::exception&) {
        return {};
    }
}

// --- path texts -----------------------------------------------------------------

std::string KtFileSys::GetFilePath(const std::string& fullFileName) {
    // The separator stays at the end, which is the form GetRealFileName needs for its path. A bare
    // file name gives an empty string.
    std::size_t sep = lastSeparator(fullFileName);
    return sep == std::string::npos ? std::string() : fullFileName.substr(0, sep + 1);
}

std::string KtFileSys::GetFileExt(const std::string& fullFileName) {
    // The last dot counts and is not part of the result: "a.tar.gz" gives "gz". A text without a
    // dot, or one that ends in a dot, gives an empty string.
    std::size_t dot = fullFileName.rfind('.');
    return dot == std::string::npos ? std::string() : fullFileName.substr(dot + 1);
}

// --- binary files -----------------------------------------------------------------

std::string KtFileSys::WriteFile(const Variant& fileName, const Variant& fileData) {
    // The result is empty after success and failure alike; a failure is reported through the log
    // and the message box. Converting the name and the data happens inside the try, so a value of
    // the wrong type is reported the same way as a disk error.
    try {
        writeBinary(CStr(fileName), dataBytes(fileData));
    } catch (const std::exception& e) {
        const std::string text = kWriteError + describe(e);
        // WriteTxtFile returns its failures as text instead of throwing them, so the message below
        // still appears. It opens the log for writing, not appending, so the log holds only the
        // latest failure.
        WriteTxtFile(Variant(kLogFile), Variant(text));  // a log that cannot be written is skipped
        showMessage(text);
    }
    return {};
}

std::string KtFileSys::ReadFile(const Variant& fileName, Variant& fileData) {
    try {
        // The assignment comes after the read has succeeded, so on failure the caller's variable
        // keeps its old value; ReadTxtFile has to reckon with that. The bytes become the string's
        // raw storage without any decoding, the form dataBytes takes back, so ReadFile followed by
        // WriteFile copies a file unchanged.
        fileData = Variant(BStr::fromBytes(readBinary(CStr(fileName))));
    } catch (const std::exception& e) {
        return kReadError + describe(e);
    }
    return {};
}

std::string KtFileSys::ReadFileV(const std::string& fileName, Variant& fileData) {
    try {
        // Same contract as ReadFile, but the caller gets a byte array instead of a binary string.
        // WriteFile accepts both.
        fileData = Variant::bytes(readBinaryBytes(fileName));
    } catch (const std::exception& e) {
        return kReadError + describe(e);
    }
    return {};
}

// Hands back the data itself, so there is no room for an error text: a failure gives a default
// Variant, while an empty file gives a byte array without elements.
Variant KtFileSys::ReadFileEx(const std::string& fileName) {
    try {
        return Variant::bytes(readBinaryBytes(fileName));
    } catch (const std::exception&) {
        return {};
    }
}

// An unreadable or missing file also gives false, so false does not prove that the contents
// differ.
bool KtFileSys::FileCompare(const std::string& fileName1, const std::string& fileName2) {
    try {
        return sameContent(fileName1, fileName2);
    } catch (const std::exception&) {
        return false;
    }
}

std::int32_t KtFileSys::getFileSize(const std::string& fileName) {
    try {
        return fileLength(fileName);
    } catch (const std::exception& e) {
        // The user sees the reason in a message box and the caller gets -1, which no real length
        // can be; 0 means an empty file. A file too long for 32 bits ends here too.
        showMessage(kSizeError + describe(e));
        return -1;
    }
}

// --- text files -------------------------------------------------------------------

std::string KtFileSys::WriteTxtFile(const Variant& fileName, const Variant& fileData) {
    try {
        const std::string name = CStr(fileName);
        const std::string text = CStr(fileData);
        // ForWriting (2), created when missing, ANSI. The stream replaces the file
        // atomically when it is closed.
        Ref<Dispatch> stream = obj(fileSystem()->call(
            "OpenTextFile", {Variant(name), Variant(std::int32_t(2)), Variant(true), Variant(std::int32_t(0))}));
        // WriteLine adds a line end after the text, so the file is longer than the text passed in
        // and does not read back as exactly the same string.
        stream->call("WriteLine", {Variant(text)});
        stream->call("Close");
    } catch (const std::exception& e) {
        return kWriteError + describe(e);
    }
    return {};
}

std::string KtFileSys::ReadTxtFile(const Variant& fileName, Variant& fileData) {
    // A failed read does not stop the method: the variable then still holds its old value, which
    // is converted below all the same, and the error text is returned at the end. The conversion
    // is outside any try, so a value that cannot become a string raises an error to the caller.
    std::string result = ReadFile(fileName, fileData);
    // The bytes of whatever the variable holds now are taken as ANSI text, as
    // StrConv(..., vbUnicode) does.
    const std::string raw = changeType(fileData, VT_BSTR).bstr().bytes();
    fileData = Variant(fromAcp(raw));
    return result;
}

// --- deleting -----------------------------------------------------------------------

bool KtFileSys::KillFile(const Variant& fileName) {
    try {
        // No force argument is passed. Whatever goes wrong, a missing file included, comes back as
        // false.
        fileSystem()->call("DeleteFile", {Variant(CStr(fileName))});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Deletes the files directly in the folder; subfolders are not entered. Only the loop body catches
// exceptions, so a folder that cannot be opened raises an error to the caller, while a single
// stubborn file does not.
void KtFileSys::killFiles(const std::string& folder, bool ownFilesOnly) {
    Ref<Dispatch> fso = fileSystem();
    Ref<Dispatch> dir = obj(fso->call("GetFolder", {Variant(folder)}));
    Variant items = obj(dir->get("Files"))->call("_NewEnum");
    // The enumerator is expected as an array of file objects; with anything else nothing is
    // deleted.
    if (!items.isArray()) return;
    for (const Variant& item : items.array()->items()) {
        try {
            Ref<Dispatch> file = obj(item);
            if (ownFilesOnly) {
                struct stat st {};
                // The object's path is a caller-style text and must be mapped before stat can use
                // it. Files of another owner are skipped, and so are those whose owner cannot be
                // determined.
                if (::stat(mapPath(file->get("Path").toUtf8()).c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
            }
            file->call("Delete");
        } catch (const std::exception&) {
            // A file that cannot be deleted stays; the others still go.
        }
    }
}

void KtFileSys::KillFilesFromFolder(const std::string& folder) { killFiles(folder, false); }

// The temporary folder can be shared with other users, so only files of the effective user go. The
// names are not checked: that user's files from other programs are deleted as well, not just those
// with "~Kt" in their name.
void KtFileSys::KillFilesFromTmpFolder() { killFiles(getTmpPath(), true); }

std::string KtFileSys::DealControl() {
    try {
        Ref<Dispatch> fso = fileSystem();
        const std::string system = CStr(fso->call("GetSpecialFolder", {Variant(std::int32_t(1))})) + "\\";
        // An existing ktDoc1.ocx means the work is already done, so repeated calls change nothing.
        if (fso->call("FileExists", {Variant(system + "ktDoc1.ocx")}).toBool()) return {};
        // The copy comes before the delete, so a failed copy leaves ktDoc.ocx in place and its
        // error text is returned.
        fso->call("CopyFile", {Variant(system + "ktDoc.ocx"), Variant(system + "ktDoc1.ocx"), Variant(true)});
        fso->call("DeleteFile", {Variant(system + "ktDoc.ocx")});
    } catch (const std::exception& e) {
        return kControlError + describe(e);
    }
    return {};
}

// --- the rest -------------------------------------------------------------------------

Variant KtFileSys::ComputerName() {
    // gethostname need not terminate a name it had to cut. It is offered 255 of the 256 bytes, and
    // the last byte is set to zero, so the string always ends inside the buffer.
    char buf[256] = {};
    if (::gethostname(buf, 255) != 0) raiseErrno(errno, "KtFileAccess");
    buf[255] = '\0';
    return Variant(std::string(buf));
}

// --- member table ----

Variant KtFileSys::invoke(DispId id, InvokeKind kind, Args args) {
    // A WriteFile call with both arguments present skips the member table and passes the
    // dereferenced values directly. Other calls, including WriteFile with a missing argument, take
    // the table's path, so a change to its WriteFile entry must be matched here.
    if (id == kWriteFile && kind == InvokeKind::Method && args.size() == 2 && !args[0].isMissing() &&
        !args[1].isMissing()) {
        return Variant(WriteFile(args[0].deref(), args[1].deref()));
    }
    return Dispatch::invoke(id, kind, args);
}

// ----------------------------------------------------------------------

const TypeInfo& KtFileSys::info() {
    using K = KtFileSys;
    // The table is static and outlives this local helper, so the handlers that use it capture it
    // by value; a reference would dangle after the first call.
    auto s = [](const Variant& v) { return v.bstr().utf8(); };
    static const TypeInfo t =
        Members<K>("_KtFileSys", kIidKtFileSys)
            .olderIids({kIidKtFileSysV1, kIidKtFileSysV2, kIidKtFileSysV3, kIidKtFileSysV4, kIidKtFileSysV5})
            .method("GetTempName2", kGetTempName2,
                    {ref("Ext", VT_BSTR), optRef("as_FilePath", VT_BSTR, Variant("")),
                     optRef("ab_KillFile", VT_BOOL, Variant(false))},
                    VT_BSTR, [=](K& k, Args a) { return Variant(k.GetTempName2(s(a[0]), s(a[1]), a[2].boolValue())); })
            .method("GetTempName", kGetTempName, {ref("Ext", VT_BSTR)}, VT_BSTR,
                    [=](K& k, Args a) { return Variant(k.GetTempName(s(a[0]))); })
            .method("FileCompare", kFileCompare, {ref("FileName1", VT_BSTR), ref("FileName2", VT_BSTR)}, VT_BOOL,
                    [=](K& k, Args a) { return Variant(k.FileCompare(s(a[0]), s(a[1]))); })
            .method("GetFilePath", kGetFilePath, {ref("FullFileName", VT_BSTR)}, VT_BSTR,
                    [=](K&, Args a) { return Variant(GetFilePath(s(a[0]))); })
            .method("GetFileExt", kGetFileExt, {ref("FullFileName", VT_BSTR)}, VT_BSTR,
                    [=](K&, Args a) { return Variant(GetFileExt(s(a[0]))); })
            .method("WriteFile", kWriteFile, {ref("as_fileName", VT_VARIANT), ref("as_filedata", VT_VARIANT)}, VT_BSTR,
                    [](K& k, Args a) { return Variant(k.WriteFile(a[0], a[1])); })
            .method("ReadFile", kReadFile, {ref("as_fileName", VT_VARIANT), ref("as_filedata", VT_VARIANT)}, VT_BSTR,
                    [](K& k, Args a) { return Variant(k.ReadFile(a[0], a[1])); })
            .get("ComputerName", kComputerName, VT_VARIANT, [](K&) { return ComputerName(); })
            .method("KillFile", kKillFile, {ref("as_fileName", VT_VARIANT)}, VT_BOOL,
                    [](K& k, Args a) { return Variant(k.KillFile(a[0])); })
            .method("WriteTxtFile", kWriteTxtFile, {ref("as_fileName", VT_VARIANT), ref("as_filedata", VT_VARIANT)},
                    VT_BSTR, [](K& k, Args a) { return Variant(k.WriteTxtFile(a[0], a[1])); })
            .method("ReadTxtFile", kReadTxtFile, {ref("as_fileName", VT_VARIANT), ref("as_filedata", VT_VARIANT)},
                    VT_BSTR, [](K& k, Args a) { return Variant(k.ReadTxtFile(a[0], a[1])); })
            .method("ReadFileV", kReadFileV, {ref("as_fileName", VT_BSTR), ref("as_filedata", VT_VARIANT)}, VT_BSTR,
                    [=](K& k, Args a) { return Variant(k.ReadFileV(s(a[0]), a[1])); })
            .method("xmlToFile", kXmlToFile, {ref("as_xmlURL", VT_BSTR), ref("as_fileName", VT_BSTR)}, VT_BSTR,
                    [](K&, Args) { return Variant(""); })
            .method("getTmpPath", kGetTmpPath, {}, VT_BSTR, [](K&, Args) { return Variant(getTmpPath()); })
            .method("DealControl", kDealControl, {}, VT_BSTR, [](K& k, Args) { return Variant(k.DealControl()); })
            .method("ReadFileEx", kReadFileEx, {ref("as_fileName", VT_BSTR)}, VT_VARIANT,
                    [=](K&, Args a) { return ReadFileEx(s(a[0])); })
            .method("getFileSize", kGetFileSize, {ref("strFileName", VT_BSTR)}, VT_I4,
                    [=](K& k, Args a) { return Variant(k.getFileSize(s(a[0]))); })
            .sub("KillFilesFromTmpFolder", kKillFilesFromTmpFolder, {}, [](K& k, Args) { k.KillFilesFromTmpFolder(); })
            .sub("KillFilesFromFolder", kKillFilesFromFolder, {ref("Folder", VT_BSTR)},
                 [=](K& k, Args a) { k.KillFilesFromFolder(s(a[0])); })
            .method("GetRealFileName", kGetRealFileName, {ref("l_Path", VT_BSTR), ref("Ext", VT_BSTR)}, VT_BSTR,
                    [=](K&, Args a) {
                        std::string path = s(a[0]);
                        // GetRealFileName can only shorten the path, so comparing lengths is
                        // enough to detect a change. "C:\T\" followed by a NUL and three more
                        // characters goes from 9 to 5 and is written back; an uncut path leaves
                        // the caller's variable untouched.
                        const std::size_t before = path.size();
                        std::string name = GetRealFileName(path, s(a[1]));
                        if (path.size() != before) a[0] = Variant(path);  // the caller sees the cut text
                        return Variant(name);
                    })
            .build();
    return t;
}

}  // namespace kt::fileaccess
