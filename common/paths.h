// Windows-style paths: the data root, the drive mapping, joins and the
// temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kt {

/// The data root: KT_ROOT, else $XDG_DATA_HOME/kt, else ~/.local/share/kt.
std::filesystem::path dataRoot();

/// Whether a path is written Windows-style: a drive ("C:\x", "c:"), a UNC name or a
/// path that uses "\" and no "/".
bool isWindowsPath(std::string_view path);

/// Maps a path as Wine does: drive X resolves through <root>/dosdevices/x: (created
/// on first use with c: -> drive_c, d: -> drive_d, z: -> /); "\" and "/" both
/// separate; POSIX paths pass through. "." and ".." of a Windows-style path are
/// resolved on the text first, so ".." stops at the drive's root as on Windows.
/// Throws ComError: 52 (bad file name) for a path with a NUL in it, whatever its
/// style; 68 (device unavailable) for a drive that has no mapping or a UNC name.
std::filesystem::path mapPath(std::string_view path);

/// The reverse of mapPath: a local path as a Windows path through the drive that
/// holds it ("$KT_ROOT/drive_c/scans/a.tif" -> "C:\scans\a.tif"), taking the drive whose
/// folder is the longest prefix of the path (so z: -> / serves only what no other
/// drive holds). A path that is Windows-style already is returned as it is; a
/// relative POSIX path is taken from the current folder.
std::string windowsPath(std::string_view posixPath);

/// Joins folder and name, inserting "\" for a Windows-style folder and "/" otherwise
/// (nothing when the folder already ends with a separator).
std::string joinPath(std::string_view folder, std::string_view name);

/// Position of the last "\" or "/", or npos.
std::size_t lastSeparator(std::string_view path);

/// The host's temporary folder, ending with a separator (TMPDIR, else /tmp/).
std::string tempFolder();

}  // namespace kt
