// What the benchmarks share besides their main (benchmain.h): a folder of their own
// in the temporary folder and a test document made once.
#pragma once

#include <filesystem>
#include <functional>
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

}  // namespace kt::bench
