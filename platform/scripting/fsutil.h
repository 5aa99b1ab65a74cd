// File-system helpers shared by the file-system object's classes: what a path
// names, path texts and folder listings (reading files and the read-only
// attribute are common/fileio.h).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kt::scripting {

enum class EntryKind { Missing, File, Folder, Other };

/// What a mapped path names, following symbolic links (a link to a file is a file).
/// Sockets, pipes and devices are Other: the file-system object lists none of them.
struct Entry {
    EntryKind kind = EntryKind::Missing;
    struct stat st {};
};
Entry inspect(const std::filesystem::path& p);

/// A path text without trailing separators, except where they are the root
/// ("C:\", "/"): "C:\a\" gives "C:\a".
std::string trimSeparators(std::string_view path);

/// A path text split at its last separator into the folder text (empty when there
/// is none; kept with its separator when it is a root) and the last part.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts splitLast(std::string_view path);

/// Maps a folder text as splitLast gives it; an empty folder is the current folder.
std::filesystem::path mapFolder(const std::string& folder);

/// The names of the files (or of the folders) directly inside a mapped folder,
/// sorted without regard to case. Throws ComError 76 (path not found) when the
/// folder cannot be read.
std::vector<std::string> listFolder(const std::filesystem::path& dir, EntryKind kind);

/// The entries of `folder` (a path text) whose names match the wildcard `pattern`,
/// as full path texts in the caller's style.
std::vector<std::string> matchInFolder(const std::string& folder, const std::string& pattern, EntryKind kind);

}  // namespace kt::scripting
