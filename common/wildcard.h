// Windows file-name wildcards, as the file-system object and the file searches of
// the dialog control apply them to one file or folder name.
#pragma once

#include <string_view>

namespace kt {

/// Whether a name part contains "*" or "?".
bool hasWildcard(std::string_view part);

/// Whether `name` (one file or folder name, UTF-8) matches `pattern` by the Windows
/// rules: case-insensitive (ASCII letters), "*" any run of characters, "?" one
/// character; "*" and "*.*" match every name, also names without a dot; a pattern
/// ending in ".*" also matches the name without that extension ("a.*" matches "a");
/// a pattern ending in "." matches only names without a dot ("*." matches "readme");
/// a "?" before a "." or at the end also matches no character ("ab?.txt" matches
/// "ab.txt").
bool matchWildcard(std::string_view name, std::string_view pattern);

}  // namespace kt
