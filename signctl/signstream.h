// The sign stream: the binary form of strokes and seals in a signature row.
//
// Layout (little-endian; i16 holds the low 16 bits of a 32-bit field):
//   u32 magic 0x0000ABCD
//   i16 stroke count, then per stroke: i16 width, u32 colour reference, i16 fw,
//       i16 fh, i16 point count n, n times (i16 x, i16 y)
//   optional, only when bytes remain: i16 seal count, then per seal: i16 x, i16 y,
//       i16 w, i16 h, i16 fw, i16 fh, u32 image length L, L bytes of a BMP file
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "signimage.h"
#include "signline.h"
#include "signpoint.h"
#include "signstore.h"
#include "signuser.h"

namespace kt::signctl {

inline constexpr std::uint32_t kSignStreamMagic = 0xABCD;
/// The largest count an i16 field can carry; longer lists are split or cut when
/// written, so that what is written always reads back.
inline constexpr int kMaxStreamCount = 32767;

enum class SignStreamStatus {
    NotSignStream,  // fewer than four bytes, or no magic: the value is legacy text
    Complete,       // read to the end of its parts
    Truncated,      // the data ended inside a count, stroke or seal
};

/// What a read produced, in stream order.
struct SignStreamContent {
    SignStreamStatus status = SignStreamStatus::NotSignStream;
    std::vector<std::unique_ptr<CSignLine>> lines;
    std::vector<std::unique_ptr<CSignImage>> seals;
};

/// Reads a sign stream from untrusted bytes. Strokes and seals get `ownerId` and the
/// signer record `user`; seals get work item id 99999, type code 0 and the picture
/// loaded from their image bytes (none when those are no picture). Counts that read
/// as zero or negative add nothing. Every count and length is checked against the
/// bytes that remain before anything is allocated; when the data ends inside an
/// object, reading stops, that object is dropped and the status is Truncated. Never
/// throws for bad data.
SignStreamContent readSignStream(std::span<const std::uint8_t> bytes, std::int32_t ownerId, const CSignUser* user);

/// One stroke as the stream holds it.
struct StreamStroke {
    std::int32_t width = 0;
    std::uint32_t color = 0;
    std::int32_t fw = 0;
    std::int32_t fh = 0;
    std::span<const CSignPoint> points;
};

/// Writes the parts of a sign stream one after the other. Counts are given first,
/// as the layout needs them; the caller then adds exactly that many objects.
class SignStreamBuilder {
public:
    SignStreamBuilder();  // starts with the magic

    /// The whole stroke part: the count, then each stroke. Strokes beyond 32767
    /// points are split (strokePieces) and more than 32767 pieces are cut there.
    void strokes(std::span<const StreamStroke> strokes);
    void strokeCount(int count);
    void stroke(const StreamStroke& s);
    void sealCount(int count);
    void seal(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t fw, std::int32_t fh,
              std::span<const std::uint8_t> image);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    void i16(std::int32_t v);
    void u32(std::uint32_t v);
    std::vector<std::uint8_t> m_bytes;
};

/// The pieces a stroke of `n` points is written as: one piece for up to 32767
/// points; a longer stroke becomes consecutive pieces that each begin at the
/// previous piece's last point, so the line stays connected. Each entry is
/// {first index, count}.
std::vector<std::pair<std::size_t, std::size_t>> strokePieces(std::size_t n);

/// The sign stream of the strokes and seals of `store` whose owner id is `ownerId`
/// (SaveSigns). Seal images are BMP files of each seal's picture on white at its
/// w x h, at the stream depth of a screen of `screenBitsPerPixel` (streamSealDepth);
/// a seal without a size gets an empty image, and one larger than 1024 x 1024 pixels
/// keeps its picture's own file bytes rather than a bitmap of that size.
/// Strokes beyond 32767 points are split (strokePieces) and lists beyond 32767
/// objects are cut at that count.
std::vector<std::uint8_t> writeSignStream(const SignStore& store, std::int32_t ownerId, int screenBitsPerPixel);

/// The depth of seal bitmaps in the stream for a screen depth (bits per pixel times
/// planes): 1 stays 1, 2 to 4 become 4, 5 to 8 become 8, anything higher 24.
int streamSealDepth(int screenBitsPerPixel);

}  // namespace kt::signctl
