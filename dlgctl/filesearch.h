// The recursive file search of the dialog control on POSIX directory reading, with
// the Windows wildcard rules, through the drive mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kt::dlgctl {

/// Searches `folder` (a host path, Windows-style or POSIX, ending with a separator)
/// for entries whose names match `pattern` (Windows wildcards, common/wildcard.h),
/// folders included, and with `recurse` then searches every sub-folder the same way,
/// in name order (case-insensitive, as the system's file system lists them). Each
/// match adds its size (a file's bytes, a folder's 0) to the total returned, one to
/// `fileCount`, and folder + name to `found`; with `recurse` every sub-folder adds one
/// to `dirCount`. Links to folders are followed, but a folder already being searched
/// further up (a link loop) is not entered again, and a folder that cannot be read
/// contributes nothing. The counters are the caller's 16-bit integers: passing 32767
/// raises the overflow error (VB error 6) and ends the search.
double findFiles(const std::string& folder, const std::string& pattern, std::int16_t& fileCount,
                 std::int16_t& dirCount, bool recurse, std::vector<std::string>& found);

}  // namespace kt::dlgctl
