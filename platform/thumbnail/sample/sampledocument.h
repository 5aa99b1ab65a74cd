// Sample documents for the thumbnail control's example, screenshot and benchmark:
// scanned-looking office pages, 1-bit, CCITT G4, as a scanner writes them.
#pragma once

#include <filesystem>

namespace kt::thumbnail::sample {

/// Writes `pages` A4 pages at `dpi` into a multi-page TIFF: a title with the page
/// number, paragraphs of Chinese text and a form table, each page a little
/// different, every fifth one lying (landscape). Renders with Qt's raster engine and
/// the WenQuanYi Zen Hei font, so a QGuiApplication (the offscreen platform will do)
/// must exist. Throws std::runtime_error when the file cannot be written.
void writeSampleDocument(const std::filesystem::path& path, int pages, int dpi = 300);

}  // namespace kt::thumbnail::sample
