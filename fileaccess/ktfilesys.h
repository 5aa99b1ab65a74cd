// KtFileSys: the file access class of KtFileAccess ("KtFileAccess.KtFileSys").
#pragma once

#include <cstdint>
#include <string>

#include "common/dispatch.h"

namespace kt::fileaccess {

/// Temporary names, binary and text file access, comparing, sizing and deleting
/// files, and the computer's name, for page script. No state: every member works on
/// its arguments and the file system only.
///
/// The member table keeps its order for ever, and the dispatch id of each member is
/// its 1-based position in it (GetTempName2 1 ... GetRealFileName 20): clients built
/// against an earlier version bind through one of the earlier interface ids by that
/// order. Every parameter is by reference.
///
/// Members with an error text return "" on success and a fixed Chinese prefix plus
/// the error's description on failure; the rest follow the rule given with each.
/// Text files, the temporary-file creation, the deletions and DealControl go through
/// the scripting run time's file-system object ("Scripting.FileSystemObject").
class KtFileSys : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    /// As Dispatch::invoke. WriteFile takes its arguments where the caller keeps
    /// them instead of copying them first: it only reads them, and its data is often
    /// a whole file.
    Variant invoke(DispId id, InvokeKind kind, Args args) override;

    /// Dispatch ids, the members' positions in the table.
    enum Member : DispId {
        kGetTempName2 = 1, kGetTempName, kFileCompare, kGetFilePath, kGetFileExt, kWriteFile, kReadFile,
        kComputerName, kKillFile, kWriteTxtFile, kReadTxtFile, kReadFileV, kXmlToFile, kGetTmpPath, kDealControl,
        kReadFileEx, kGetFileSize, kKillFilesFromTmpFolder, kKillFilesFromFolder, kGetRealFileName,
    };

    /// A new temporary name in `filePath` (the user's temporary folder when empty),
    /// created as an empty file unless `killFile`; the full path without a folder
    /// argument, the bare name with one. "" on any error.
    std::string GetTempName2(const std::string& ext, const std::string& filePath, bool killFile);
    /// The user's temporary folder + "~Kt" + 32 hex digits + "." + ext; nothing is
    /// created. "" on any error.
    std::string GetTempName(const std::string& ext);
    /// True when both files hold the same bytes; false otherwise and on any error.
    bool FileCompare(const std::string& fileName1, const std::string& fileName2);
    /// Up to and including the last "\" (or "/"); "" without one.
    static std::string GetFilePath(const std::string& fullFileName);
    /// After the last "."; "" without one or when the text ends with it.
    static std::string GetFileExt(const std::string& fullFileName);
    /// Replaces the file with the bytes of a byte array or the raw storage of a
    /// string. On failure: logs "写文件错误，错误描述:" + description to
    /// "d:\fileAccessERR.log", shows it in a message box, and still returns "".
    std::string WriteFile(const Variant& fileName, const Variant& fileData);
    /// Reads the file into `fileData` as a binary string; "读文件错误,错误描述:" +
    /// description on failure, `fileData` unchanged.
    std::string ReadFile(const Variant& fileName, Variant& fileData);
    /// The host name, as a string variant.
    static Variant ComputerName();
    /// Deletes the file, or every file matching wildcards in the last part; false on
    /// any error (nothing matched, read-only).
    bool KillFile(const Variant& fileName);
    /// Replaces the file with the text + CR LF in the ANSI code page;
    /// "写文件错误，错误描述:" + description on failure, the old file untouched.
    std::string WriteTxtFile(const Variant& fileName, const Variant& fileData);
    /// ReadFile, then `fileData` decoded from the ANSI code page (also when ReadFile
    /// failed: then what it held before is decoded). Returns ReadFile's result;
    /// errors of the decoding reach the caller.
    std::string ReadTxtFile(const Variant& fileName, Variant& fileData);
    /// As ReadFile, into a byte array.
    std::string ReadFileV(const std::string& fileName, Variant& fileData);
    /// The byte array of the file, or Empty on any error.
    static Variant ReadFileEx(const std::string& fileName);
    /// The user's temporary folder, ending with its separator.
    static std::string getTmpPath();
    /// Renames ktDoc.ocx of the system folder to ktDoc1.ocx unless that exists;
    /// "ktDoc.ocx 错误：" + description on failure.
    std::string DealControl();
    /// The file's length; on failure a message box "返回文件大小出错：" +
    /// description and -1.
    std::int32_t getFileSize(const std::string& fileName);
    /// Deletes what it can of the files directly inside the user's temporary
    /// folder (only the user's own files: the folder may be shared).
    void KillFilesFromTmpFolder();
    /// Deletes what it can of the files directly inside `folder` (not its
    /// sub-folders); a missing folder is an error that reaches the caller.
    void KillFilesFromFolder(const std::string& folder);
    /// path (cut before a zero character, which the caller's variable receives) +
    /// "~Kt" + a new GUID's 32 hex digits + "." + ext.
    static std::string GetRealFileName(std::string& path, const std::string& ext);

private:
    void killFiles(const std::string& folder, bool ownFilesOnly);
};

}  // namespace kt::fileaccess
