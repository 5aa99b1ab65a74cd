// Fuzz target: the sign stream reader on untrusted bytes. What it reads is painted,
// written back for its owner and read again, which must give the same strokes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "signctl/signpainter.h"
#include "signctl/signstream.h"

using namespace kt::signctl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SignStreamContent first = readSignStream(std::span(data, size), 1, nullptr);
    SignStore store;
    for (auto& l : first.lines) store.lines.push_back(std::move(l));
    for (auto& s : first.seals) store.seals.push_back(std::move(s));
    renderSigns(store, 64, 48, 0xFFFFFF);

    const std::vector<std::uint8_t> written = writeSignStream(store, 1, 24);
    SignStreamContent again = readSignStream(written, 1, nullptr);
    if (again.status != SignStreamStatus::Complete) std::abort();
    if (again.seals.size() != store.seals.size()) std::abort();
    // Strokes of up to 32767 points come back one for one.
    std::size_t j = 0;
    for (const auto& l : store.lines) {
        const std::size_t pieces = strokePieces(l->points.size()).size();
        if (pieces != 1) {
            j += pieces;
            continue;
        }
        if (j >= again.lines.size() || again.lines[j]->points != l->points || again.lines[j]->color != l->color)
            std::abort();
        ++j;
    }
    return 0;
}
