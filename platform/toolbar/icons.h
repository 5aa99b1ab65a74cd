// The toolbar's own icons: line drawings on a 16-pixel grid, drawn at the screen's
// scale.
#pragma once

#include <string_view>
#include <vector>

#include "platform/forms/image.h"

namespace kt::toolbar::icons {

/// Whether `name` is one of the icons ("open", "save", "print", "scan", …).
bool exists(std::string_view name);
/// Every icon name, in a fixed order.
std::vector<std::string_view> names();

/// Icon `name` as a square image of `size` pixels (16 at 96 dpi, 32 at 192 dpi):
/// drawn four times larger and reduced, so diagonals and curves are smooth while lines
/// on the grid stay sharp at 1× and 2×. A disabled icon is drawn in greys. Images are
/// kept once made. An unknown name gives an empty image.
const forms::Image& image(std::string_view name, int size, bool enabled);

}  // namespace kt::toolbar::icons
