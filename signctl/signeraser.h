// The eraser: which points of the current signer's strokes lie under the square,
// and how the strokes they leave behind are split.
#pragma once

#include <cstdint>

#include "platform/forms/geometry.h"
#include "signstore.h"

namespace kt::signctl {

/// The eraser square at mouse position (x, y): (x + 8, y + 8)-(x + 24, y + 24) for the
/// small eraser, (x, y)-(x + 32, y + 32) for the big one.
kt::forms::Rect eraserSquare(int x, int y, bool big);

/// The factor that maps a stroke's points into a client of cx x cy for the eraser:
/// cx / fw when fw / fh > cx / cy in integer division, otherwise cy / fh. A stroke
/// or client without a size is tested unscaled.
double eraserScale(const CSignLine& line, int cx, int cy);

/// How few points a source stroke may keep after a pass before it is removed.
enum class EmptyStroke {
    NoPoints,         // the control's surface: removed when no point is left
    OnePointOrFewer,  // the zoom window: removed when one point or none is left
};

/// One eraser pass over the strokes of `ownerId` for a client of cx x cy: every point
/// whose scaled position lies in `square` (left and top edges inside) is deleted.
/// Each kept run that follows an erased gap goes into a new stroke (same owner, name,
/// colour, width and frame) inserted before its source, in the order the runs occur;
/// after a single erased first point the following run stays in the source. Every
/// kept point ends in exactly one stroke. Strokes of other owners are not touched.
/// Returns whether anything was erased.
bool erasePass(SignStore& store, std::int32_t ownerId, const kt::forms::Rect& square, int cx, int cy,
               EmptyStroke emptyRule = EmptyStroke::NoPoints);

}  // namespace kt::signctl
