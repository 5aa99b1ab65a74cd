// Test fixtures of the document engine: TIFF files written with libtiff,
// raw strip reading, temporary folders and the command-line checkers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/image.h"

namespace kt::imaging::test {

/// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    /// The names of the folder's entries, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path m_path;
};

/// One page for writeTiff. The pixels are a pattern that depends on `seed`,
/// so pages can be told apart after they have been moved.
struct FixturePage {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint32_t rowsPerStrip = 0;  ///< 0: the whole page in one strip
    std::uint32_t tileSize = 0;      ///< non-zero: square tiles of this size
    int seed = 1;
    float dpi = 300;
    std::uint16_t jpegQuality = 75;
};

/// Writes a multi-page TIFF; palette pages get a colour map of 1 << bps entries.
void writeTiff(const std::filesystem::path& path, const std::vector<FixturePage>& pages);
/// The pattern sample at (x, y) of a page written by writeTiff, for the
/// given sample (channel) index.
std::uint32_t patternSample(const FixturePage& page, std::uint32_t x, std::uint32_t y, int sample);

/// Writes `count` pages of 200 x 100 pixels (seeds 0, 1, ...) and cuts the
/// file to half its length, as a copy that broke off half-way leaves it.
/// Returns the pages written.
std::vector<FixturePage> writeCutTiff(const std::filesystem::path& path, int count = 20);
/// The number of page directories that `tiffinfo` reads in a file.
int tiffinfoPages(const std::filesystem::path& path);

/// The compressed strips (or tiles) of a page exactly as stored.
std::vector<std::vector<std::uint8_t>> rawStrips(const std::filesystem::path& path, int page);
/// A page's compression tag.
std::uint16_t compressionOf(const std::filesystem::path& path, int page);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// Runs a shell command and returns its standard output; the exit status in `status`.
std::string runCommand(const std::string& command, int* status = nullptr);
/// The command path quoted for the shell.
std::string quoted(const std::filesystem::path& path);

/// A 1-bit page of the given size with a thick black line from (x1, y1) to
/// (x2, y2) and nothing else.
Image linePage(int width, int height, int x1, int y1, int x2, int y2, int thickness);

/// The mean row of the black pixels of a 1-bit image between columns x0 and
/// x1, or NaN when there are none: where a line crosses that band.
double inkRow(const Image& image, int x0, int x1);

/// True when both images have the same size, depth and pixels.
bool samePixels(const Image& a, const Image& b);

}  // namespace kt::imaging::test
