#include "signeraser.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "numbers.h"

namespace kt::signctl {

kt::forms::Rect eraserSquare(int x, int y, bool big) {
    if (big) return kt::forms::Rect{x, y, 32, 32};
    return kt::forms::Rect{x + 8, y + 8, 16, 16};
}

double eraserScale(const CSignLine& line, int cx, int cy) {
    if (line.fw == 0 || line.fh == 0 || cx == 0 || cy == 0) return 1.0;
    if (line.fw / line.fh > cx / cy) return double(cx) / double(line.fw);
    return double(cy) / double(line.fh);
}

namespace {

/// Whether a point lies in the square at factor s. At factor 1 (a control that kept
/// its size, the common case) no floating point is involved.
struct Hit {
    double s;
    std::int32_t l, t, r, b;
    Hit(double scale, const kt::forms::Rect& sq) : s(scale), l(sq.left), t(sq.top), r(sq.right()), b(sq.bottom()) {}
    bool unscaled() const { return s == 1.0; }
    bool operator()(const CSignPoint& p) const {
        if (unscaled()) return p.x >= l && p.y >= t && p.x < r && p.y < b;
        const std::int32_t px = truncToInt32(p.x * s), py = truncToInt32(p.y * s);
        return px >= l && py >= t && px < r && py < b;
    }
};

/// Whether any point of a stroke lies in the square. The whole stroke is tested
/// without stopping early, so that the compiler can test several points at once.
bool anyHit(const std::vector<CSignPoint>& points, const Hit& hit) {
    if (hit.unscaled()) {
        const std::int32_t l = hit.l, t = hit.t, r = hit.r, b = hit.b;
        int n = 0;
        for (const CSignPoint& p : points) n += (p.x >= l && p.y >= t && p.x < r && p.y < b) ? 1 : 0;
        return n != 0;
    }
    for (const CSignPoint& p : points)
        if (hit(p)) return true;
    return false;
}

/// A new stroke with everything of `src` but its points (the time text too).
std::unique_ptr<CSignLine> emptyCopy(CSignLine& src) {
    std::vector<CSignPoint> points;
    points.swap(src.points);
    auto copy = std::make_unique<CSignLine>(src);
    points.swap(src.points);
    return copy;
}

/// Splits one stroke; returns the new strokes in the order their runs occur. The
/// points that stay in the source are compacted in place.
std::vector<std::unique_ptr<CSignLine>> split(CSignLine& line, const Hit& hit) {
    std::vector<std::unique_ptr<CSignLine>> runs;
    std::vector<CSignPoint>& points = line.points;
    std::size_t keep = 0;
    int st = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CSignPoint p = points[i];
        if (hit(p)) {
            st = st != 0 ? 1 : -2;
        } else if (st == 0 || st == -2) {
            st = -1;
            points[keep++] = p;
        } else if (st > 0) {
            if (++st == 2) {
                runs.push_back(emptyCopy(line));
                runs.back()->points.reserve(points.size() - i);
            }
            runs.back()->points.push_back(p);
        } else {
            points[keep++] = p;
        }
    }
    points.resize(keep);
    return runs;
}

}  // namespace

bool erasePass(SignStore& store, std::int32_t ownerId, const kt::forms::Rect& square, int cx, int cy,
               EmptyStroke emptyRule) {
    bool removed = false;
    const std::size_t keepAtLeast = emptyRule == EmptyStroke::NoPoints ? 1 : 2;
    for (std::size_t i = 0; i < store.lines.size();) {
        CSignLine& line = *store.lines[i];
        if (line.ownerId != ownerId) {
            ++i;
            continue;
        }
        const Hit hit(eraserScale(line, cx, cy), square);
        // Most strokes lie nowhere near the square: test before touching anything.
        if (!anyHit(line.points, hit)) {
            ++i;
            continue;
        }
        removed = true;
        std::vector<std::unique_ptr<CSignLine>> runs = split(line, hit);
        const std::size_t added = runs.size();
        store.lines.insert(store.lines.begin() + std::ptrdiff_t(i), std::make_move_iterator(runs.begin()),
                           std::make_move_iterator(runs.end()));
        i += added;
        if (store.lines[i]->points.size() < keepAtLeast) store.lines.erase(store.lines.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    return removed;
}

}  // namespace kt::signctl
