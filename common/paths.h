// Windows-style paths, the data root, the ANSI code page, log files and the
// system's date and time texts.
#pragma once

#include <ctime>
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
/// separate; POSIX paths pass through. Throws ComError (VB error 68, device
/// unavailable) for a drive that has no mapping.
std::filesystem::path mapPath(std::string_view path);

/// The reverse of mapPath: a local path as a Windows path through the drive that
/// holds it ("/root/drive_c/scans/a.tif" -> "C:\scans\a.tif"), taking the drive whose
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

/// The ANSI code page name for iconv: KT_ACP, else the locale's charset.
std::string acpName();
/// UTF-8 text to the ANSI code page; unmappable characters become "?".
std::string toAcp(std::string_view utf8);
/// ANSI bytes to UTF-8; undecodable bytes become U+FFFD.
std::string fromAcp(std::string_view bytes);
/// Converts between any two iconv charsets; throws ComError (type mismatch) on failure
/// when `strict`, else substitutes.
std::string convertCharset(std::string_view text, const char* from, const char* to, bool strict = false);

enum class LogMode { Append, Replace };
/// Writes one line (text + CR LF) in the ANSI code page to a log file with one
/// open-write-close; returns false and stays silent when it cannot.
bool writeLogLine(std::string_view path, std::string_view utf8Text, LogMode mode = LogMode::Append);

/// The system's short date ("2006/1/4") and long time ("9:05:07") texts, as a
/// Chinese system shows them (settings KT_SHORTDATE, KT_LONGTIME in VB format codes
/// "yyyy/M/d", "H:mm:ss" override).
std::string shortDate(const std::tm& t);
std::string longTime(const std::tm& t);
/// strftime with a format the system quotes ("%Y-%m-%d %H:%M").
std::string formatTime(const char* fmt, const std::tm& t);
/// The local time now.
std::tm localNow();

/// OLE dates: days since 1899-12-30 with the time as the fraction.
double toOleDate(const std::tm& t);
std::tm fromOleDate(double oleDate);

/// Atomically replaces a file: writes to a temporary file in the same folder,
/// flushes it and renames it over the target. Throws ComError (the VB file error
/// matching errno) and leaves the target untouched on failure.
void writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kt
