// Page operations on TIFF files: delete, replace, insert, append.
#pragma once

#include <cstdint>
#include <filesystem>

#include "imaging/image.h"
#include "imaging/imaginglimits.h"

namespace kt::imaging {

/// Each function rewrites `file` through DocumentWriter: every page it does
/// not change is copied raw (bit for bit), and the file is replaced
/// atomically, so after a failure it is exactly as before. Pages are numbered
/// from 0. All throw ImagingError: the errors of TiffDocument::open for either
/// file, PageOutOfRange for pages that do not exist, InvalidArgument for a
/// count below 1 or an operation that would leave no page, and the write
/// errors of DocumentWriter::write. Page positions and counts are 64-bit so
/// that a caller can hand on a 32-bit page number turned into an index
/// (number - 1) without overflow; texts name the pages as given.

/// Removes pages first..first+count-1.
void deletePages(const std::filesystem::path& file, std::int64_t first, std::int64_t count, const ImagingLimits& limits = {});

/// Replaces pages first..first+count-1 of `file` by pages
/// sourceFirst..sourceFirst+count-1 of `source` (which may be `file` itself).
void replacePages(const std::filesystem::path& file, std::int64_t first, const std::filesystem::path& source,
                  std::int64_t sourceFirst, std::int64_t count, const ImagingLimits& limits = {});

/// Inserts pages sourceFirst..sourceFirst+count-1 of `source` before page
/// `before` of `file`; `before` equal to the page count appends.
void insertPages(const std::filesystem::path& file, std::int64_t before, const std::filesystem::path& source,
                 std::int64_t sourceFirst, std::int64_t count, const ImagingLimits& limits = {});

/// Appends pages sourceFirst..sourceFirst+count-1 of `source`.
void appendPages(const std::filesystem::path& file, const std::filesystem::path& source, std::int64_t sourceFirst,
                 std::int64_t count, const ImagingLimits& limits = {});

/// Replaces page `index` of `file` by a new image, encoded in its own type.
void replacePage(const std::filesystem::path& file, std::int64_t index, const Image& image,
                 const ImagingLimits& limits = {});

/// Writes `image` as a one-page TIFF file (atomically).
void writeImage(const std::filesystem::path& file, const Image& image, const ImagingLimits& limits = {});

}  // namespace kt::imaging
