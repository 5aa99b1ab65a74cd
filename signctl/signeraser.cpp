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

bool hit(const CSignPoint& p, double s, const kt::forms::Rect& r) {
    const std::int32_t px = truncToInt32(p.x * s), py = truncToInt32(p.y * s);
    return px >= r.left && py >= r.top && px < r.right() && py < r.bottom();
}

std::unique_ptr<CSignLine> emptyCopy(const CSignLine& src) {
    auto l = std::make_unique<CSignLine>();
    l->ownerId = src.ownerId;
    l->authorName = src.authorName;
    l->timeText = src.timeText;
    l->color = src.color;
    l->width = src.width;
    l->fw = src.fw;
    l->fh = src.fh;
    l->user = src.user;
    return l;
}

/// Splits one stroke; returns the new strokes in the order their runs occur.
std::vector<std::unique_ptr<CSignLine>> split(CSignLine& line, double s, const kt::forms::Rect& r) {
    std::vector<std::unique_ptr<CSignLine>> runs;
    std::vector<CSignPoint> kept;
    kept.reserve(line.points.size());
    int st = 0;
    for (const CSignPoint& p : line.points) {
        if (hit(p, s, r)) {
            st = st != 0 ? 1 : -2;
        } else if (st == 0 || st == -2) {
            st = -1;
            kept.push_back(p);
        } else if (st > 0) {
            if (++st == 2) runs.push_back(emptyCopy(line));
            runs.back()->points.push_back(p);
        } else {
            kept.push_back(p);
        }
    }
    line.points = std::move(kept);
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
        const double s = eraserScale(line, cx, cy);
        // Most strokes lie nowhere near the square: test before touching anything.
        bool any = false;
        for (const CSignPoint& p : line.points)
            if (hit(p, s, square)) {
                any = true;
                break;
            }
        if (!any) {
            ++i;
            continue;
        }
        removed = true;
        std::vector<std::unique_ptr<CSignLine>> runs = split(line, s, square);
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
