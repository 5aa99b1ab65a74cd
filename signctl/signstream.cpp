// Sign stream: the bounded byte reader, the reader, the builder and SaveSigns' writer.
#include "signstream.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "signpainter.h"

namespace kt::signctl {

namespace {

/// Reads little-endian fields and never past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Cannot wrap below zero: m_pos moves on only after a check that enough bytes remain. A read
    // that fails leaves the position and the output as they were.
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    bool i16(std::int32_t& v) {
        if (remaining() < 2) return false;
        // The 16-bit cast brings the sign back: the bytes 9C FF read as -100, not 65436.
        v = static_cast<std::int16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (remaining() < 4) return false;
        v = std::uint32_t(m_bytes[m_pos]) | (std::uint32_t(m_bytes[m_pos + 1]) << 8) |
            (std::uint32_t(m_bytes[m_pos + 2]) << 16) | (std::uint32_t(m_bytes[m_pos + 3]) << 24);
        m_pos += 4;
        return true;
    }
    bool take(std::size_t n, std::span<const std::uint8_t>& out) {
        // Compares n with what remains instead of adding it to m_pos, so a huge length from the
        // data cannot overflow the test.
        if (remaining() < n) return false;
        out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// Width, colour, fw, fh and point count, 12 bytes together. One check against this size covers the
// five header reads in readStrokes, which is why their results are not tested.
constexpr std::size_t kStrokeHeaderBytes = 2 + 4 + 2 + 2 + 2;
// Six i16 fields and the u32 image length, 16 bytes, checked once in the same way.
constexpr std::size_t kSealHeaderBytes = 6 * 2 + 4;
constexpr std::int32_t kLoadedWorkItemId = 99999;
/// Seal bitmaps above this many pixels are not rendered for the stream: a seal is a
/// small chop, a larger size comes from outside data (a 32767 x 32767 bitmap would
/// take gigabytes), and such a seal keeps its picture's own file bytes instead.
constexpr std::int64_t kMaxSealPixels = 1024LL * 1024LL;

bool readStrokes(ByteReader& in, std::int32_t ownerId, const CSignUser* user, SignStreamContent& out) {
    std::int32_t count = 0;
    if (!in.i16(count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.remaining() < kStrokeHeaderBytes) return false;
        auto line = std::make_unique<CSignLine>();
        line->ownerId = ownerId;
        line->user = user;
        std::int32_t n = 0;
        in.i16(line->width);
        in.u32(line->color);
        in.i16(line->fw);
        in.i16(line->fh);
        in.i16(n);
        if (n > 0) {
            // Dividing the rest by the 4 bytes of a point keeps the test free of overflow and puts
            // it before the resize. With 10 bytes left, a count of 2 passes and a count of 3 ends
            // the read.
            if (in.remaining() / 4 < static_cast<std::size_t>(n)) return false;
            line->points.resize(static_cast<std::size_t>(n));
            for (auto& p : line->points) {
                in.i16(p.x);
                in.i16(p.y);
            }
        }
        // Reached only by a stroke that was read whole. One with a point count of zero or less is
        // kept too, with its header and no points.
        out.lines.push_back(std::move(line));
    }
    return true;
}

bool readSeals(ByteReader& in, std::int32_t ownerId, const CSignUser* user, SignStreamContent& out) {
    std::int32_t count = 0;
    if (!in.i16(count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.remaining() < kSealHeaderBytes) return false;
        auto seal = std::make_unique<CSignImage>();
        seal->ownerId = ownerId;
        seal->workItemId = kLoadedWorkItemId;
        seal->user = user;
        in.i16(seal->x);
        in.i16(seal->y);
        in.i16(seal->w);
        in.i16(seal->h);
        in.i16(seal->fw);
        in.i16(seal->fh);
        std::uint32_t length = 0;
        in.u32(length);
        std::span<const std::uint8_t> image;
        // The length comes from the data and may be anything up to 32 bits; a length beyond the
        // remaining bytes drops this seal and ends the read.
        if (!in.take(length, image)) return false;
        // A seal with an empty image skips the picture loader but still joins the list with its
        // position and size.
        if (!image.empty()) seal->loadFromBytes(image);
        out.seals.push_back(std::move(seal));
    }
    return true;
}

}  // namespace

SignStreamContent readSignStream(std::span<const std::uint8_t> bytes, std::int32_t ownerId, const CSignUser* user) {
    SignStreamContent out;
    ByteReader in(bytes);
    std::uint32_t magic = 0;
    if (!in.u32(magic) || magic != kSignStreamMagic) return out;
    // Set ahead of the reading, so that a stream ending right after the magic or right after the
    // strokes counts as complete.
    out.status = SignStreamStatus::Complete;
    // The seal part is optional: streams of the first releases end after the strokes.
    if (in.remaining() == 0) return out;
    if (!readStrokes(in, ownerId, user, out)) {
        out.status = SignStreamStatus::Truncated;
        return out;
    }
    if (in.remaining() == 0) return out;
    if (!readSeals(in, ownerId, user, out)) out.status = SignStreamStatus::Truncated;
    return out;
}

// --- writing -------------------------------------------------------------------

SignStreamBuilder::SignStreamBuilder() { u32(kSignStreamMagic); }

// Only the low 16 bits are kept: 40000 would read back as -25536. Counts therefore have to be
// limited to kMaxStreamCount before they get here.
void SignStreamBuilder::i16(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    m_bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    m_bytes.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
}

void SignStreamBuilder::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void SignStreamBuilder::strokeCount(int count) { i16(count); }

void SignStreamBuilder::stroke(const StreamStroke& s) {
    i16(s.width);
    u32(s.color);
    i16(s.fw);
    i16(s.fh);
    i16(static_cast<std::int32_t>(s.points.size()));
    m_bytes.reserve(m_bytes.size() + s.points.size() * 4);
    for (const auto& p : s.points) {
        i16(p.x);
        i16(p.y);
    }
}

void SignStreamBuilder::strokes(std::span<const StreamStroke> list) {
    std::vector<StreamStroke> pieces;
    for (const StreamStroke& s : list) {
        // Splitting comes before counting, because the count field must give the number of pieces
        // written, not of strokes passed in.
        for (const auto& [first, count] : strokePieces(s.points.size())) {
            StreamStroke piece = s;
            // A piece only views the caller's points, so the list must stay unchanged until the
            // writing below is done.
            piece.points = s.points.subspan(first, count);
            pieces.push_back(piece);
        }
    }
    // The limit applies to pieces, so a long stroke at the end of the list can lose its last
    // pieces.
    const auto n = std::min<std::size_t>(pieces.size(), kMaxStreamCount);
    strokeCount(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) stroke(pieces[i]);
}

void SignStreamBuilder::sealCount(int count) { i16(count); }

void SignStreamBuilder::seal(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t fw,
                             std::int32_t fh, std::span<const std::uint8_t> image) {
    i16(x);
    i16(y);
    i16(w);
    i16(h);
    i16(fw);
    i16(fh);
    u32(static_cast<std::uint32_t>(image.size()));
    m_bytes.insert(m_bytes.end(), image.begin(), image.end());
}

std::vector<std::pair<std::size_t, std::size_t>> strokePieces(std::size_t n) {
    const auto max = static_cast<std::size_t>(kMaxStreamCount);
    // Zero points also give one piece, {0, 0}, so a stroke without points is still written.
    if (n <= max) return {{0, n}};
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    // Steps by max - 1 so that neighbouring pieces share a point: 40000 points become {0, 32767}
    // and {32766, 7234}. The test first + 1 < n prevents a last piece that would hold nothing but
    // the shared point.
    for (std::size_t first = 0; first + 1 < n; first += max - 1) pieces.emplace_back(first, std::min(max, n - first));
    return pieces;
}

int streamSealDepth(int screenBitsPerPixel) {
    if (screenBitsPerPixel <= 1) return 1;
    if (screenBitsPerPixel <= 4) return 4;
    if (screenBitsPerPixel <= 8) return 8;
    return 24;
}

namespace {

/// The seal's picture on white at w x h as a BMP file; nothing for a seal without a
/// size; the picture's own file for one too large to render.
std::vector<std::uint8_t> sealBitmap(const CSignImage& seal, int depth) {
    if (seal.w <= 0 || seal.h <= 0) return {};
    // Widened to 64 bits before multiplying, since two large 32-bit sides would overflow an int.
    if (std::int64_t(seal.w) * seal.h > kMaxSealPixels) return seal.saveToBytes();
    QImage canvas(seal.w, seal.h, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is read; Qt needs painting on an image to
        // be finished by then.
        QPainter p(&canvas);
        seal.render(p, QRect(0, 0, seal.w, seal.h));
    }
    return screenBitmapFile(canvas, depth);
}

}  // namespace

std::vector<std::uint8_t> writeSignStream(const SignStore& store, std::int32_t ownerId, int screenBitsPerPixel) {
    SignStreamBuilder out;
    std::vector<StreamStroke> strokes;
    // The collected strokes view the points inside the store, so the store must not change before
    // out.strokes returns.
    for (const auto& l : store.lines)
        if (l->ownerId == ownerId) strokes.push_back({l->width, l->color, l->fw, l->fh, l->points});
    out.strokes(strokes);
    std::vector<const CSignImage*> seals;
    for (const auto& s : store.seals)
        if (s->ownerId == ownerId && seals.size() < static_cast<std::size_t>(kMaxStreamCount)) seals.push_back(s.get());
    // Written even for zero seals, so a stream made here has both parts. The list was capped
    // above, which keeps the count from turning negative in its 16 bits.
    out.sealCount(static_cast<int>(seals.size()));
    const int depth = streamSealDepth(screenBitsPerPixel);
    for (const CSignImage* s : seals) {
        const std::vector<std::uint8_t> image = sealBitmap(*s, depth);
        out.seal(s->x, s->y, s->w, s->h, s->fw, s->fh, image);
    }
    return out.take();
}

}  // namespace kt::signctl
