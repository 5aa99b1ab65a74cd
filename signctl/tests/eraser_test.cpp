// The eraser pass: splitting, ownership, the rule at a stroke's start, the scale rules.
#include <gtest/gtest.h>

#include "signctl/signeraser.h"
#include "support.h"

namespace kt::signctl {
namespace {

using Points = std::vector<CSignPoint>;

/// Points on a row at y = 0: x = 0, 10, 20, ...
Points row(int n) {
    Points p;
    for (int i = 0; i < n; ++i) p.push_back({i * 10, 0});
    return p;
}

// Keeps the store's order, so the comparisons below also check where new strokes are inserted.
std::vector<Points> pointsOf(const SignStore& s) {
    std::vector<Points> out;
    for (const auto& l : s.lines) out.push_back(l->points);
    return out;
}

struct SplitCase {
    const char* what;
    kt::forms::Rect square;  // over the row 0, 10, ..., 90 at y 0
    std::vector<Points> expected;
    EmptyStroke rule = EmptyStroke::NoPoints;
};

TEST(EraserPass, SplitsAsTheStateRuleSays) {
    const Points r = row(10);
    // Squares are left, top, width, height. {35, -5, 20, 10} covers x from 35 up to but not
    // including 55, which erases 40 and 50. {-10, -10, 10, 10} ends at 0, so the point at (0, 0)
    // stays.
    const SplitCase cases[] = {
        {"the middle: the rest before the source", {35, -5, 20, 10}, {{{60, 0}, {70, 0}, {80, 0}, {90, 0}}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}}},
        {"one erased first point: the run stays in the source", {-5, -5, 10, 10}, {Points(r.begin() + 1, r.end())}},
        {"two erased first points: the run moves into a new stroke", {-5, -5, 20, 10}, {Points(r.begin() + 2, r.end())}},
        {"the end", {75, -5, 40, 10}, {Points(r.begin(), r.begin() + 8)}},
        {"everything", {-5, -5, 200, 10}, {}},
        {"nothing under the square", {0, 5, 100, 10}, {row(10)}},
        {"right and bottom edges are outside", {-10, -10, 10, 10}, {row(10)}},
        {"zoom: a source left with one point goes", {5, -5, 200, 10}, {}, EmptyStroke::OnePointOrFewer},
    };
    for (const auto& c : cases) {
        SignStore s;
        s.lines.push_back(support::stroke(1, row(10), 400, 200));
        // The client has the size of the stroke's frame, so the scale is 1 and the squares are in
        // stroke coordinates.
        erasePass(s, 1, c.square, 400, 200, c.rule);
        EXPECT_EQ(pointsOf(s), c.expected) << c.what;
    }
}

TEST(EraserPass, CrossedTwiceGivesThreeStrokesAndKeepsEveryPoint) {
    SignStore s;
    s.lines.push_back(support::stroke(1, row(10), 400, 200, 0xFF0000, 4));
    s.lines.back()->authorName = "张三";
    // Two gaps, one pass each: 20 and 30, then 60.
    EXPECT_TRUE(erasePass(s, 1, {15, -5, 20, 10}, 400, 200));  // 20, 30
    EXPECT_TRUE(erasePass(s, 1, {55, -5, 10, 10}, 400, 200));  // 60
    // The first pass leaves 40 to 90 ahead of the source's 0 and 10. The second splits that first
    // stroke, and its tail from 70 again goes before the rest.
    const std::vector<Points> expected = {{{70, 0}, {80, 0}, {90, 0}}, {{40, 0}, {50, 0}}, {{0, 0}, {10, 0}}};
    EXPECT_EQ(pointsOf(s), expected);
    // Every piece must carry the colour, width, author and frame of the stroke it came from.
    for (const auto& l : s.lines) {
        EXPECT_EQ(l->color, 0xFF0000u);
        EXPECT_EQ(l->width, 4);
        EXPECT_EQ(l->authorName, "张三");
        EXPECT_EQ(l->fw, 400);
    }
    // One pass over a stroke that comes back under the square twice.
    SignStore zigzag;
    // Both visits to (50, 50) fall in the square, so one pass leaves three strokes of one point
    // each.
    zigzag.lines.push_back(support::stroke(1, {{0, 0}, {50, 50}, {100, 0}, {50, 50}, {0, 0}}, 400, 200));
    erasePass(zigzag, 1, {45, 45, 10, 10}, 400, 200);
    const std::vector<Points> three = {{{100, 0}}, {{0, 0}}, {{0, 0}}};
    EXPECT_EQ(pointsOf(zigzag), three);
}

TEST(EraserPass, OtherSignersAreNeverTouched) {
    SignStore s;
    s.lines.push_back(support::stroke(2, row(10)));
    s.lines.push_back(support::stroke(1, row(10)));
    EXPECT_TRUE(erasePass(s, 1, {-5, -5, 200, 10}, 400, 200));
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0]->ownerId, 2);
    EXPECT_EQ(s.lines[0]->points, row(10));
    // Nothing of signer 1 is left, so the pass reports no change although signer 2's stroke lies
    // under the square.
    EXPECT_FALSE(erasePass(s, 1, {-5, -5, 200, 10}, 400, 200));
}

TEST(EraserPass, ScaleRules) {
    struct Case {
        int fw, fh, cx, cy;
        double s;
    } const cases[] = {
        {400, 200, 400, 200, 1.0},  // 2 > 2 is false: cy / fh
        {400, 100, 800, 400, 2.0},  // 4 > 2: cx / fw
        {100, 100, 800, 200, 2.0},  // 1 > 4 false: cy / fh
        {0, 100, 800, 200, 1.0},    // no frame: unscaled
        {100, 100, 0, 0, 1.0},      // no client: unscaled
    };
    for (const auto& c : cases) {
        CSignLine l;
        l.fw = c.fw;
        l.fh = c.fh;
        EXPECT_DOUBLE_EQ(eraserScale(l, c.cx, c.cy), c.s) << c.fw << "x" << c.fh << " in " << c.cx << "x" << c.cy;
    }
    // A stroke of a 200 x 100 frame in a 400 x 200 client is hit at twice its coordinates.
    SignStore s;
    // At scale 2 the point (50, 50) is tested at (100, 100), inside the square, and (10, 10) at
    // (20, 20), outside. The point that stays keeps its unscaled coordinates.
    s.lines.push_back(support::stroke(1, {{10, 10}, {50, 50}}, 200, 100));
    EXPECT_TRUE(erasePass(s, 1, {95, 95, 10, 10}, 400, 200));
    EXPECT_EQ(pointsOf(s), (std::vector<Points>{{{10, 10}}}));
}

TEST(EraserPass, Squares) {
    // The small square starts 8 pixels right of and below the given point, the big one at the
    // point itself, so both are centred on (116, 66).
    EXPECT_EQ(eraserSquare(100, 50, false), (kt::forms::Rect{108, 58, 16, 16}));
    EXPECT_EQ(eraserSquare(100, 50, true), (kt::forms::Rect{100, 50, 32, 32}));
}

}  // namespace
}  // namespace kt::signctl
