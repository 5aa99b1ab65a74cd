#include "legacytext.h"

#include "numbers.h"

namespace kt::signctl {

namespace {

constexpr std::uint32_t kLegacyColor = 0xFF0000;  // blue
constexpr double kUnit = 0.025;                   // 1/40 of the client size

}  // namespace

std::vector<std::unique_ptr<CSignLine>> readLegacyText(std::string_view text, std::int32_t ownerId,
                                                       const CSignUser* user, int cx, int cy) {
    std::vector<std::unique_ptr<CSignLine>> lines;
    std::size_t semi = text.find(';');
    if (semi == std::string_view::npos || semi == 0) return lines;

    auto newLine = [&] {
        auto l = std::make_unique<CSignLine>();
        l->ownerId = ownerId;
        l->user = user;
        l->color = kLegacyColor;
        l->width = 2;
        l->fw = cx;
        l->fh = cy;
        return l;
    };

    std::unique_ptr<CSignLine> current;
    for (bool first = true;; first = false) {
        std::string_view token = text.substr(0, semi);
        if (first) {
            current = newLine();
        } else if (token.front() == '_') {
            token.remove_prefix(1);
            lines.push_back(std::move(current));
            current = newLine();
        }
        if (token.empty() || token.front() != ',') {
            const std::size_t comma = token.find(',');
            double px = 0, py = 0;
            if (comma == std::string_view::npos) {
                py = leadingDouble(token);
            } else {
                px = leadingDouble(token.substr(0, comma));
                py = leadingDouble(token.substr(comma + 1));
            }
            current->points.push_back({truncToInt32(cx * px * kUnit + 0.5), truncToInt32(cy * py * kUnit + 0.5)});
        }
        text.remove_prefix(semi + 1);
        semi = text.find(';');
        if (semi == std::string_view::npos || semi == 0) break;
    }
    lines.push_back(std::move(current));
    return lines;
}

}  // namespace kt::signctl
