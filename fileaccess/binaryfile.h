// Whole-file binary access as the library's binary members use it: read, replace,
// compare and size. Paths are the caller's texts (Windows paths go through the
// drive mapping).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt::fileaccess {

/// All bytes of a file. Throws ComError: 53 for a missing file, 75 for a folder or
/// a file that cannot be read, 68 for a drive without mapping.
std::string readBinary(std::string_view path);
std::vector<std::uint8_t> readBinaryBytes(std::string_view path);

/// Replaces a file's content with `bytes` atomically (temporary file in the same
/// folder, flush, rename), so on failure the old file stays as it was. Throws
/// ComError: 75 for a read-only file or a folder, 76 for a missing folder, the
/// errno's error (61 disk full, ...) otherwise.
void writeBinary(std::string_view path, std::string_view bytes);

/// Whether two files hold the same bytes; throws ComError like readBinary.
bool sameContent(std::string_view path1, std::string_view path2);

/// The length of a file in bytes; throws ComError like readBinary, 6 (overflow)
/// beyond a 32-bit length.
std::int32_t fileLength(std::string_view path);

}  // namespace kt::fileaccess
