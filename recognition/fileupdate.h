// FileUpdate of Ruvofiles.DLL: the deployment's plug-in that is handed every
// temporary bitmap the recognition writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kt::recognition {

/// The plug-in's file name, found without regard to case as Wine finds a DLL.
inline constexpr const char* kFileUpdateLibrary = "Ruvofiles.DLL";

/// Where the plug-in is looked for, in order: "C:\windows\system32" through the
/// drive mapping, then the folder of the server that holds this code.
std::vector<std::filesystem::path> fileUpdateFolders();

/// Calls FileUpdate(path) of the plug-in with `path` (UTF-8, a host path) in the
/// ANSI code page; its result is ignored. The plug-in is an ELF shared object
/// exporting `int FileUpdate(const char*)`; it is loaded on first use and kept.
/// When no loadable plug-in with that entry point is found, nothing is called
/// (a plug-in that is there but cannot be loaded is reported once on stderr).
/// Returns whether FileUpdate was called.
bool FileUpdate(const std::string& path);

}  // namespace kt::recognition
