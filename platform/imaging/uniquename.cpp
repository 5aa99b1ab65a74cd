/*
 * Draws random candidate names and returns the first that lstat reports as absent from the folder,
 * giving up with WriteFailed after a fixed number of tries. Nothing is reserved, so the caller's
 * own create must still cope with a name taken in the meantime.
 */
#include "imaging/uniquename.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include <sys/stat.h>

#include "imaging/imagingerror.h"

namespace kt::imaging {

namespace {

constexpr int kAttempts = 1000;

// The explicit length 3 keeps the NUL in the searched set; without it the view would end before
// the NUL.
bool plainName(std::string_view text) {
    return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string uniqueFileName(const std::filesystem::path& folder, std::string_view prefix, std::string_view extension) {
    if (!plainName(prefix) || !plainName(extension))
        throw ImagingError(ErrorCode::InvalidArgument, "a file name prefix or extension may not contain a path");
    std::error_code ec;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    if (!std::filesystem::is_directory(dir, ec))
        throw ImagingError(ErrorCode::FileNotFound, "the folder \"" + dir.string() + "\" does not exist");
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);

    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(random()));
        std::string name(prefix);
        name += digits;
        if (!extension.empty()) {
            name += '.';
            name += extension;
        }
        struct stat st {};
        // lstat does not follow links, so a dangling symlink counts as taken, as does any error
        // but ENOENT.
        if (::lstat((dir / name).c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    throw ImagingError(ErrorCode::WriteFailed, "no free file name in \"" + dir.string() + "\"");
}

}  // namespace kt::imaging
