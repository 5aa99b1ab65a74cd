// Names for new temporary files in a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kt::imaging {

/// A file name that no entry of `folder` has yet: `prefix`, eight hexadecimal
/// digits, then "." and `extension` (a leading dot in extension is accepted;
/// an empty extension gives a name without one), e.g. "~KT3F09A1C2.tif". The
/// name is returned without the folder. Nothing is created; the name is only
/// checked to be unused at the moment of the call.
/// Throws ImagingError: FileNotFound when the folder does not exist,
/// InvalidArgument when prefix or extension contain a path separator or NUL,
/// WriteFailed when no free name is found.
std::string uniqueFileName(const std::filesystem::path& folder, std::string_view prefix, std::string_view extension);

}  // namespace kt::imaging
