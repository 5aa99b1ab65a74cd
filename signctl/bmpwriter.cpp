// BMP writing: the standard palettes of palette screens and the file layout.
#include "bmpwriter.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <QImage>

namespace kt::signctl {

namespace {

using Palette = std::vector<std::uint32_t>;  // 0x00RRGGBB

const Palette& palette1() {
    static const Palette p{0x000000, 0xFFFFFF};
    return p;
}

const Palette& palette4() {
    static const Palette p{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return p;
}

const Palette& palette8() {
    static const Palette p = [] {
        Palette q;
        q.reserve(256);
        for (std::uint32_t c : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u,
                                0xC0C0C0u, 0xC0DCC0u, 0xA6CAF0u})
            q.push_back(c);
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    q.push_back(std::uint32_t(r * 51) << 16 | std::uint32_t(g * 51) << 8 | std::uint32_t(b * 51));
        for (int i = 1; i <= 20; ++i) {
            const auto v = static_cast<std::uint32_t>(i * 255 / 21);
            q.push_back(v << 16 | v << 8 | v);
        }
        for (std::uint32_t c : {0xFFFBF0u, 0xA0A0A4u, 0x808080u, 0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu,
                                0xFF00FFu, 0x00FFFFu, 0xFFFFFFu})
            q.push_back(c);
        return q;
    }();
    return p;
}

/// Nearest palette entry by squared distance, remembered per colour because
/// signatures hold few distinct colours over many pixels.
class NearestColor {
public:
    explicit NearestColor(const Palette& p) : m_palette(p) {}
    std::uint8_t operator()(std::uint32_t rgb) {
        auto it = m_cache.find(rgb);
        if (it != m_cache.end()) return it->second;
        const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        std::uint8_t best = 0;
        int bestDistance = 1 << 30;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const std::uint32_t c = m_palette[i];
            const int dr = r - int(c >> 16 & 0xFF), dg = g - int(c >> 8 & 0xFF), db = b - int(c & 0xFF);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<std::uint8_t>(i);
            }
        }
        m_cache.emplace(rgb, best);
        return best;
    }

private:
    const Palette& m_palette;
    std::unordered_map<std::uint32_t, std::uint8_t> m_cache;
};

void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x & 0xFF));
    v.push_back(std::uint8_t(x >> 8 & 0xFF));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

}  // namespace

bool bmpDepthSupported(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

std::vector<std::uint8_t> bmpFileBytes(const QImage& source, int bits) {
    if (source.isNull() || !bmpDepthSupported(bits)) return {};
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const Palette* palette = bits == 1 ? &palette1() : bits == 4 ? &palette4() : bits == 8 ? &palette8() : nullptr;
    const std::uint32_t entries = palette ? (1u << bits) : 0;
    const std::uint32_t stride = ((std::uint32_t(w) * std::uint32_t(bits) + 31) / 32) * 4;
    const std::uint32_t imageSize = stride * std::uint32_t(h);
    const std::uint32_t offset = 14 + 40 + 4 * entries;

    std::vector<std::uint8_t> out;
    out.reserve(offset + imageSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + imageSize);
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, std::uint32_t(w));
    put32(out, std::uint32_t(h));
    put16(out, 1);
    put16(out, std::uint32_t(bits));
    put32(out, 0);  // no compression
    put32(out, imageSize);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    if (palette) {
        for (std::uint32_t c : *palette) {
            out.push_back(std::uint8_t(c & 0xFF));
            out.push_back(std::uint8_t(c >> 8 & 0xFF));
            out.push_back(std::uint8_t(c >> 16 & 0xFF));
            out.push_back(0);
        }
    }

    std::optional<NearestColor> nearest;
    if (palette) nearest.emplace(*palette);
    std::vector<std::uint8_t> row(stride);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb = line[x] & 0xFFFFFF;
            switch (bits) {
            case 32:
                row[4 * x] = std::uint8_t(rgb & 0xFF);
                row[4 * x + 1] = std::uint8_t(rgb >> 8 & 0xFF);
                row[4 * x + 2] = std::uint8_t(rgb >> 16 & 0xFF);
                break;
            case 24:
                row[3 * x] = std::uint8_t(rgb & 0xFF);
                row[3 * x + 1] = std::uint8_t(rgb >> 8 & 0xFF);
                row[3 * x + 2] = std::uint8_t(rgb >> 16 & 0xFF);
                break;
            case 8:
                row[x] = (*nearest)(rgb);
                break;
            case 4:
                row[x / 2] |= std::uint8_t((*nearest)(rgb) << (x % 2 == 0 ? 4 : 0));
                break;
            default:
                row[x / 8] |= std::uint8_t(((*nearest)(rgb) & 1) << (7 - x % 8));
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace kt::signctl
