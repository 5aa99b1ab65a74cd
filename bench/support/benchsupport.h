// What the benchmarks share besides their main (benchmain.h): a folder of their own
// in the temporary folder, a test document made once, and the A4 document of text
// pages the controls load.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

namespace kt::bench {

/// <temporary folder>/<name>, created.
inline std::filesystem::path benchFolder(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

/// A 1-bit page of `width` x `height` pixels at 300 dpi with lines of glyph-like
/// blocks, different for every seed: what a scanned text page costs to decode.
inline imaging::Image glyphTextPage(int seed, int width, int height) {
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1);
    Pix* pix = pixCreate(width, height, 1);
    for (int y = 220; y < height - 260; y += 80)
        for (int x = 200 + int(random() % 40); x < width - 260;) {
            const int w = 20 + int(random() % 16), h = 30 + int(random() % 14);
            pixRasterop(pix, x, y + 44 - h, w, h, PIX_SET, nullptr, 0, 0);
            pixRasterop(pix, x + 5, y + 50 - h, w - 10, h / 3, PIX_CLR, nullptr, 0, 0);
            x += w + 5 + (random() % 7 == 0 ? 30 : 0);
        }
    pixSetResolution(pix, 300, 300);
    return imaging::Image(pix, {300, 300});
}

/// `file`, written with `pages` pages made by `makePage` unless it already holds that
/// many pages (so that runs after the first skip the making).
inline void ensureDocument(const std::filesystem::path& file, int pages,
                           const std::function<imaging::Image(int)>& makePage) {
    try {
        if (std::filesystem::exists(file) && imaging::TiffDocument::open(file)->pageCount() == pages) return;
    } catch (const imaging::ImagingError&) {
    }
    imaging::DocumentWriter writer;
    for (int i = 0; i < pages; ++i) writer.addImage(makePage(i));
    writer.write(file);
}

/// The document the control benchmarks load: `pages` A4 300 dpi G4 pages of glyph
/// text (glyphTextPage), written as `file` unless it is there already.
constexpr int kA4Width = 2480, kA4Height = 3508;  // A4 at 300 dpi
inline void ensureA4Document(const std::filesystem::path& file, int pages) {
    ensureDocument(file, pages, [](int seed) { return glyphTextPage(seed, kA4Width, kA4Height); });
}
/// The note for that document, loaded into a control of 960 x 640 pixels.
inline std::string a4DocumentNote(const std::filesystem::path& file, int pages) {
    char line[160];
    std::snprintf(line, sizeof line, "document: %d pages A4 300 dpi G4, %.1f MiB; control 960 x 640 pixels", pages,
                  double(std::filesystem::file_size(file)) / (1 << 20));
    return line;
}

}  // namespace kt::bench
