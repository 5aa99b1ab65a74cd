// Fuzz target: the legacy text reader on untrusted text, then painting what it read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signctl/legacytext.h"
#include "signctl/signpainter.h"

using namespace kt::signctl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SignStore store;
    for (auto& l : readLegacyText(text, 3, nullptr, 400, 200)) {
        if (l->fw != 400 || l->fh != 200 || l->ownerId != 3) std::abort();
        store.lines.push_back(std::move(l));
    }
    // Every point ends with ";": there can be no more points than semicolons.
    std::size_t semicolons = 0;
    for (char c : text) semicolons += c == ';';
    if (store.pointCount() > semicolons) std::abort();
    renderSigns(store, 80, 40, 0xFFFFFF);
    return 0;
}
