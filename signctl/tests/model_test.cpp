// The data model: time texts, number rules, the legacy text and the sign stream.
#include <gtest/gtest.h>

#include <ctime>

#include "signctl/legacytext.h"
#include "signctl/numbers.h"
#include "signctl/signstream.h"
#include "signctl/signtime.h"
#include "support.h"

namespace kt::signctl {
namespace {

// Builds a fixed calendar day with a chosen clock time. std::tm counts years from 1900 and months
// from 0, so 2006 - 1900 and 0 mean January 2006. The empty braces zero the remaining fields, and
// since no mktime call follows, the weekday and day of year stay 0.
std::tm at(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2006 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 4;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The marker and the 12-hour number follow separate rules. Hour 12 still carries the morning
// marker and stays 12, while hour 0 also carries the morning marker and becomes 12, so times just
// after noon and just after midnight look alike. From the afternoon on, 12 is subtracted: 15:00:00
// reads 03:00:00.
TEST(SignTime, MorningUpToNoonAfternoonFromOne) {
    EXPECT_EQ(signTimeText(at(9, 5, 7)), "2006-01-04 上午 09:05:07");
    EXPECT_EQ(signTimeText(at(12, 30, 0)), "2006-01-04 上午 12:30:00");
    EXPECT_EQ(signTimeText(at(15, 0, 0)), "2006-01-04 下午 03:00:00");
    EXPECT_EQ(signTimeText(at(0, 1, 2)), "2006-01-04 上午 12:01:02");
}

TEST(Numbers, LeadingNumberRules) {
    struct Case {
        const char* text;
        std::int32_t i;
        double d;
    };
    // Both parsers skip leading blanks, take one sign and stop at the first character that does
    // not fit; with no number at the front they give 0. They part on fractions and exponents:
    // "1e2" is 1 as an integer but 100 as a double. An integer out of range is clamped to the
    // nearest limit. The words inf and nan and the hex prefix are not accepted as numbers, so
    // "0x10" gives just its leading 0.
    const Case cases[] = {
        {"12", 12, 12},         {"  -7abc", -7, -7},     {"+3", 3, 3},          {"abc", 0, 0},
        {"", 0, 0},             {"4.75", 4, 4.75},       {".5", 0, 0.5},        {"1e2", 1, 100},
        {"inf", 0, 0},          {"nan", 0, 0},           {"0x10", 0, 0},        {"--1", 0, 0},
        {"99999999999", 2147483647, 99999999999.0},      {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leadingInt(c.text), c.i) << c.text;
        EXPECT_DOUBLE_EQ(leadingDouble(c.text), c.d) << c.text;
    }
    EXPECT_EQ(truncToInt32(-3.9), -3);
    // Unlike leadingInt, which clamps, this conversion gives INT32_MIN for a value that is out of
    // range, even a large positive one, and for NaN. The test pins this down because a plain cast
    // of such a double is undefined in C++.
    EXPECT_EQ(truncToInt32(1e300), INT32_MIN);
    EXPECT_EQ(truncToInt32(std::nan("")), INT32_MIN);
}

// Copies the points out of the owned strokes, so that a single comparison by value covers the
// number of strokes, their order and every coordinate.
std::vector<std::vector<CSignPoint>> pointsOf(const std::vector<std::unique_ptr<CSignLine>>& lines) {
    std::vector<std::vector<CSignPoint>> out;
    for (const auto& l : lines) out.push_back(l->points);
    return out;
}

// The legacy text uses a grid of 40 units across each side of the control. At 400 x 200 one unit
// is 10 pixels in X and 5 in Y, so "20,20" lands on (200, 100) and "40,40" on (400, 200). A "_" in
// front of a later token begins a new stroke.
TEST(LegacyText, TwoBlueStrokesInA400By200Control) {
    CSignUser user{"张三", "2006-01-04"};
    auto lines = readLegacyText("20,20;40,40;_0,0;40,0;", 7, &user, 400, 200);
    ASSERT_EQ(lines.size(), 2u);
    using P = std::vector<CSignPoint>;
    EXPECT_EQ(pointsOf(lines), (std::vector<P>{P{{200, 100}, {400, 200}}, P{{0, 0}, {400, 0}}}));
    for (const auto& l : lines) {
        // Colours are stored with red in the lowest byte, so 0xFF0000 is blue. Colour and width
        // are not part of the text; the reader supplies them, along with the frame, which is the
        // control size passed in.
        EXPECT_EQ(l->color, 0xFF0000u);
        EXPECT_EQ(l->width, 2);
        EXPECT_EQ(l->fw, 400);
        EXPECT_EQ(l->fh, 200);
        EXPECT_EQ(l->ownerId, 7);
        // The stroke refers to the caller's CSignUser itself and not to a copy, so that object has
        // to outlive any use made of it through the strokes.
        EXPECT_EQ(l->user, &user);
    }
}

TEST(LegacyText, EdgeCases) {
    using P = std::vector<CSignPoint>;
    struct Case {
        const char* text;
        std::vector<P> strokes;
    };
    // Worked values at 10 and 5 pixels per unit: "10;" has no comma, so Y is 10 * 5 = 50. In
    // "_4,4" the kept "_" makes X unreadable and therefore 0, while Y is 4 * 5 = 20. For "0.5" Y
    // is 2.5, which rounds to 3 and not to the even 2.
    const Case cases[] = {
        {"20,20;40,40", {P{{200, 100}}}},             // the part after the last ";" is not read
        {"no semicolon", {}},
        {";20,20;", {}},                              // starts with ";"
        {"20,20;;40,40;", {P{{200, 100}}}},           // ";;" ends the text
        {"10;", {P{{0, 50}}}},                        // no comma: X is 0, Y the whole token
        {",5;20,20;", {P{{200, 100}}}},               // a token starting with "," adds no point
        {"_4,4;_;", {P{{0, 20}}, P{{0, 0}}}},         // the first token keeps its "_"; a bare "_" adds (0, 0)
        {"1.5,0.5;x,y;", {P{{15, 3}, {0, 0}}}},       // fractions, junk reads as 0
        {"1e300,-1e300;", {P{{INT32_MIN, INT32_MIN}}}},  // no undefined conversions
    };
    for (const Case& c : cases) EXPECT_EQ(pointsOf(readLegacyText(c.text, 0, nullptr, 400, 200)), c.strokes) << c.text;
}

// Taking int lets the tables mix values such as 0xCD with characters such as 'a' without a cast at
// each one; the conversion keeps the low 8 bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(SignStream, EmptyWriteIsEightBytes) {
    SignStore store;
    // The eight bytes are a four-byte magic, a 16-bit stroke count and a 16-bit seal count, both
    // counts zero.
    EXPECT_EQ(writeSignStream(store, -1, 32), bytes({0xCD, 0xAB, 0, 0, 0, 0, 0, 0}));
}

TEST(SignStream, MagicOnlyAndNoSealPart) {
    // Ending exactly where a count would begin is a complete stream, so both counts are optional
    // for the reader although the writer puts them in.
    auto magicOnly = readSignStream(bytes({0xCD, 0xAB, 0, 0}), 1, nullptr);
    EXPECT_EQ(magicOnly.status, SignStreamStatus::Complete);
    EXPECT_TRUE(magicOnly.lines.empty());
    EXPECT_TRUE(magicOnly.seals.empty());

    // One stroke (width 3, red, frame 100 x 50, two points) and no seal count.
    auto noSeals = readSignStream(bytes({0xCD, 0xAB, 0, 0, 1, 0, 3, 0, 0xFF, 0, 0, 0, 100, 0, 50, 0, 2, 0,
                                         1, 0, 2, 0, 0xFF, 0xFF, 0xFE, 0xFF}),
                                  9, nullptr);
    // After the count, a stroke is laid out in little-endian order as 16-bit width, 32-bit colour,
    // 16-bit frame width and height, 16-bit point count and then 16-bit X and Y pairs. Coordinates
    // are signed: FF FF FE FF reads as (-1, -2).
    EXPECT_EQ(noSeals.status, SignStreamStatus::Complete);
    ASSERT_EQ(noSeals.lines.size(), 1u);
    const CSignLine& l = *noSeals.lines[0];
    EXPECT_EQ(l.width, 3);
    EXPECT_EQ(l.color, 0xFFu);
    EXPECT_EQ(l.fw, 100);
    EXPECT_EQ(l.fh, 50);
    EXPECT_EQ(l.ownerId, 9);
    EXPECT_EQ(l.points, (std::vector<CSignPoint>{{1, 2}, {-1, -2}}));
    EXPECT_TRUE(noSeals.seals.empty());
}

// The whole four-byte magic has to match, so a short prefix or a differing last byte is refused.
// The characters "20,2" are how a legacy text may begin, and this status lets a caller tell the
// two formats apart.
TEST(SignStream, NotAStream) {
    for (const auto& b : {bytes({}), bytes({0xCD, 0xAB}), bytes({0xCD, 0xAB, 0, 1, 0, 0}), bytes({'2', '0', ',', '2'})})
        EXPECT_EQ(readSignStream(b, 0, nullptr).status, SignStreamStatus::NotSignStream);
}

// Untrusted bytes: counts and lengths beyond the data stop the read without
// reading past the end and without keeping the partial object.
TEST(SignStream, HostileCountsAndLengths) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        SignStreamStatus status;
        std::size_t lines;
        std::size_t seals;
    };
    // Counts are signed 16-bit values, so 00 80 is -32768 and the loop over it runs zero times,
    // which still ends as Complete. A seal is six 16-bit fields, a 32-bit image length and the
    // image bytes. In the truncated rows the first object is the broken one, or there is none,
    // hence the zero totals.
    const Case cases[] = {
        {"stroke count beyond data", bytes({0xCD, 0xAB, 0, 0, 0xFF, 0x7F, 2, 0}), SignStreamStatus::Truncated, 0, 0},
        {"point count beyond data",
         bytes({0xCD, 0xAB, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF, 0x7F, 1, 0, 1, 0}),
         SignStreamStatus::Truncated, 0, 0},
        {"negative stroke count adds nothing", bytes({0xCD, 0xAB, 0, 0, 0x00, 0x80}), SignStreamStatus::Complete, 0, 0},
        {"negative point count keeps an empty stroke",
         bytes({0xCD, 0xAB, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF, 0xFF}), SignStreamStatus::Complete, 1, 0},
        {"one stray byte after the strokes", bytes({0xCD, 0xAB, 0, 0, 0, 0, 7}), SignStreamStatus::Truncated, 0, 0},
        {"image length beyond the end",
         bytes({0xCD, 0xAB, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
         SignStreamStatus::Truncated, 0, 0},
        {"seal with an empty image",
         bytes({0xCD, 0xAB, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 0, 0}),
         SignStreamStatus::Complete, 0, 1},
        {"seal with bytes that are no picture",
         bytes({0xCD, 0xAB, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 3, 0, 0, 0, 'a', 'b', 'c'}),
         SignStreamStatus::Complete, 0, 1},
        {"seal header cut short", bytes({0xCD, 0xAB, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0}), SignStreamStatus::Truncated, 0, 0},
    };
    for (const Case& c : cases) {
        auto r = readSignStream(c.data, 0, nullptr);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.lines.size(), c.lines) << c.what;
        EXPECT_EQ(r.seals.size(), c.seals) << c.what;
    }
    // Index 7 is the row whose image bytes are "abc". A row inserted above it shifts the index,
    // and this part would then check another case.
    auto seal = readSignStream(cases[7].data, 5, nullptr);
    ASSERT_EQ(seal.seals.size(), 1u);
    const CSignImage& s = *seal.seals[0];
    // The stream holds just the six geometry values. The owner comes from the argument, and 99999
    // and 0 are what the reader fills in for the work item and the type code.
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h, s.fw, s.fh, s.workItemId, s.typeCode, s.ownerId}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 99999, 0, 5}));
    EXPECT_FALSE(s.hasPicture());
}

TEST(SignStream, OnlyOwnObjectsAreWrittenAndFieldsKeepTheirLow16Bits) {
    SignStore store;
    auto add = [&](std::int32_t owner, std::vector<CSignPoint> pts) {
        auto l = std::make_unique<CSignLine>();
        l->ownerId = owner;
        l->color = 0x00123456;
        l->width = 5;
        l->fw = 400;
        l->fh = 200;
        l->points = std::move(pts);
        store.lines.push_back(std::move(l));
    };
    // Writing keeps the low 16 bits of a coordinate, and reading takes them as signed: 70000
    // becomes 70000 - 65536 = 4464, and -40000 becomes -40000 + 65536 = 25536.
    add(7, {{1, 2}, {70000, -40000}});
    add(3, {{9, 9}});
    // A stroke without points is still an object of its owner, so it is written and has to come
    // back as an empty stroke.
    add(7, {});
    const auto data = writeSignStream(store, 7, 32);
    auto r = readSignStream(data, 7, nullptr);
    EXPECT_EQ(r.status, SignStreamStatus::Complete);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0]->points, (std::vector<CSignPoint>{{1, 2}, {std::int16_t(70000), std::int16_t(-40000)}}));
    EXPECT_EQ(r.lines[0]->color, 0x00123456u);
    EXPECT_EQ(r.lines[0]->width, 5);
    EXPECT_TRUE(r.lines[1]->points.empty());
    EXPECT_TRUE(r.seals.empty());
    // The seal count follows the strokes, present and zero.
    EXPECT_EQ(data[data.size() - 2], 0);
    EXPECT_EQ(data[data.size() - 1], 0);
}

TEST(SignStream, StrokesLongerThanAnI16CountStayConnectedAndReadable) {
    // The pairs are start index and length. An empty stroke gives one empty piece and not none,
    // which is what keeps it in the stream.
    EXPECT_EQ(strokePieces(0), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
    EXPECT_EQ(strokePieces(32767), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 32767}}));
    // A point count has to fit a signed 16-bit field, at most 32767. The next piece starts on the
    // last point of the one before, index 32766, so that the line has no gap; the 32768 points
    // therefore become lengths 32767 and 2.
    EXPECT_EQ(strokePieces(32768), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 32767}, {32766, 2}}));

    SignStore store;
    auto l = std::make_unique<CSignLine>();
    l->ownerId = 1;
    // The coordinates are distinct for each index and small enough for 16 bits, so equal end
    // points prove a shared point. The pieces are 32767, 32767 and 4468 long, 70002 in total,
    // since two joints are counted twice.
    for (int i = 0; i < 70000; ++i) l->points.push_back({i % 1000, i / 1000});
    store.lines.push_back(std::move(l));
    auto r = readSignStream(writeSignStream(store, 1, 32), 1, nullptr);
    EXPECT_EQ(r.status, SignStreamStatus::Complete);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0]->points.back(), r.lines[1]->points.front());
    EXPECT_EQ(r.lines[1]->points.back(), r.lines[2]->points.front());
    EXPECT_EQ(r.lines[2]->points.back(), (CSignPoint{999, 69}));
    EXPECT_EQ(r.lines[0]->points.size() + r.lines[1]->points.size() + r.lines[2]->points.size(), 70000u + 2u);
}

TEST(SignStream, SealDepths) {
    // The depth is rounded up to 1, 4 or 8 bits, and the screens above 8 bits listed here all give
    // 24. This differs from saveAsFileBmp, which writes an 8-bit file for a 16-bit screen.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 24}};
    for (auto [screen, stream] : cases) EXPECT_EQ(streamSealDepth(screen), stream) << screen;
}

}  // namespace
}  // namespace kt::signctl

namespace kt::signctl {
namespace {

// A seal's image in the stream is its picture rendered on white at w x h; a seal
// without a picture gives a white bitmap, one without a size no image at all, and
// one too large to render keeps its picture's own file.
TEST(SignStream, SealImages) {
    SignStore store;
    store.seals.push_back(support::seal(1, 0, 0, 6, 4, 0xFF0000FF));
    auto blank = std::make_unique<CSignImage>();
    blank->ownerId = 1;
    blank->w = 3;
    blank->h = 2;
    store.seals.push_back(std::move(blank));
    auto empty = std::make_unique<CSignImage>();
    empty->ownerId = 1;
    empty->w = 0;
    store.seals.push_back(std::move(empty));
    auto huge = support::seal(1, 0, 0, 4, 3, 0xFF00FF00);
    huge->w = 2000;
    huge->h = 2000;
    // The expected bytes have to be taken before the next line moves the seal into the store and
    // leaves this pointer null.
    const auto hugeFile = huge->saveToBytes();
    store.seals.push_back(std::move(huge));

    auto r = readSignStream(writeSignStream(store, 1, 32), 1, nullptr);
    // All four seals come back, and in store order, because a seal without an image is still
    // written with its geometry. The indexes below rely on that.
    ASSERT_EQ(r.seals.size(), 4u);
    // The mask drops the alpha byte, so the check compares red, green and blue alone.
    EXPECT_EQ(r.seals[0]->picture().image().pixel(3, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(r.seals[1]->pixelWidth(), 3);
    EXPECT_EQ(r.seals[1]->picture().image().pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(r.seals[2]->hasPicture());
    EXPECT_EQ(r.seals[3]->saveToBytes(), hugeFile);
    EXPECT_EQ(r.seals[3]->w, 2000);
}

}  // namespace
}  // namespace kt::signctl
