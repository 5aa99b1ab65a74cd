// The raw copy that makes the backup copy of the working document.
#pragma once

#include <filesystem>

namespace kt::scanctl {

/// Copies `source` to the new file `target` byte for byte, inside the kernel (a
/// shared extent where the file system has them, else copy_file_range), through the
/// atomic writer: the target appears whole or not at all. Throws ComError: 53 when
/// the source is missing or no regular file, 58 when the target exists already
/// (nothing is overwritten), the errno's VB error for anything else.
void copyFileNoOverwrite(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kt::scanctl
