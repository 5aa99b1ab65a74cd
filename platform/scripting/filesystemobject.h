// FileSystemObject: the scripting run time's file-system object
// ("Scripting.FileSystemObject").
#pragma once

#include <string>
#include <string_view>

#include "common/dispatch.h"

namespace kt::scripting {

/// The file-system object. Paths are texts in the caller's style; Windows paths go
/// through the drive mapping, so "C:\windows\system32" is
/// <data root>/dosdevices/c:/windows/system32. Members and their errors (ComError
/// with the run time's VB numbers):
///   BuildPath, GetFileName, GetParentFolderName  pure text operations
///   FileExists, FolderExists                     false also for an unmapped drive
///   GetFile (53), GetFolder (76), GetSpecialFolder (0 Windows, 1 system, 2 temporary
///     folder; the first two are created when missing), CreateFolder (58, 76)
///   CreateTextFile, OpenTextFile                 see TextStream::open
///   CopyFile, DeleteFile, DeleteFolder            see fileops.h; wildcards in the
///                                                last part only
///   GetTempName                                  "rad" + 5 hex digits + ".tmp"
class FileSystemObject : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    static std::string buildPath(std::string_view path, std::string_view name);
    static std::string fileName(std::string_view path);
    static std::string parentFolderName(std::string_view path);
    static std::string specialFolder(std::int32_t which);
    static std::string tempName();
};

}  // namespace kt::scripting
