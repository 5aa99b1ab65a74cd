// CSignPoint: one pen position of a stroke.
#pragma once

#include <cstdint>

namespace kt::signctl {

/// A pen position in pixels of its stroke's frame (fw x fh), from the top left.
/// A point that was never set sits at (-100, -100), off every surface.
struct CSignPoint {
    std::int32_t x = -100;
    std::int32_t y = -100;
    friend bool operator==(const CSignPoint&, const CSignPoint&) = default;
};

}  // namespace kt::signctl
