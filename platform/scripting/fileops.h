// The file operations behind the file-system object and its File and Folder
// objects. Paths are texts in the caller's style (Windows paths go through the drive
// mapping); errors are ComErrors with the scripting run time's VB error numbers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kt::scripting {

/// Deletes the file, or every file matching a wildcard last part. Throws 53 when
/// nothing matches (a folder is no file), 70 for a read-only file unless `force`
/// (files before it in name order are gone by then, as on Windows), 76 for a
/// missing folder.
void deleteFiles(const std::string& names, bool force);
/// Deletes exactly this file (no wildcards).
void deleteOneFile(const std::string& path, bool force);

/// Deletes the folder with everything in it, or every folder matching a wildcard
/// last part. Throws 76 when nothing matches; unless `force`, a read-only file
/// anywhere inside is error 70 before anything is deleted.
void deleteFolders(const std::string& names, bool force);
void deleteOneFolder(const std::string& path, bool force);

/// Copies a file, or every file matching a wildcard last part, to `destination`: a
/// file path, or a folder when it ends with a separator or the source has
/// wildcards. Throws 53 for a missing source, 58 for an existing target without
/// `overwrite`, 70 for a read-only target or a destination that is a folder, 76 for
/// a missing destination folder. Each target is replaced atomically.
void copyFiles(const std::string& source, const std::string& destination, bool overwrite);

/// Copies exactly this file (no wildcards) to the file path `target`; the errors
/// of copyFiles.
void copyOneFile(const std::string& source, const std::string& target, bool overwrite);

/// Creates a folder; throws 58 when the name exists, 76 when the parent does not.
void createFolder(const std::string& path);

/// Replaces a file's content atomically; throws 70 for a read-only target or a
/// folder, 76 for a missing folder, the errno's error otherwise.
void writeReplacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kt::scripting
