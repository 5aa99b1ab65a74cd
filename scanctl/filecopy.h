// The raw copy that makes the backup copy of the working document.
#pragma once

#include <filesystem>

namespace kt::scanctl {

/// Copies `source` to the new file `target` byte for byte, inside the kernel (a
/// shared extent where the file system has them, else copy_file_range). The target
/// appears whole or not at all (an unnamed file linked in when complete); it is not
/// flushed to the disk. Throws ComError: 53 when the source is missing or no regular
/// file, 58 when the target exists already (nothing is overwritten), the errno's VB
/// error for anything else (76 for a missing folder, 70 for no write access).
void copyFileNoOverwrite(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kt::scanctl
