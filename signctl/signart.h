// Our own pictures: the surface's cursors, the toolbar's buttons and the pictures
// of the drop-down menu items, drawn at the screen's scale.
#pragma once

#include <memory>

#include "platform/forms/geometry.h"
#include "platform/forms/image.h"

namespace kt::signctl {

enum class CursorKind { Pen, BigEraser, SmallEraser, Seal };

struct CursorPicture {
    std::shared_ptr<const kt::forms::Image> image;
    kt::forms::Point hotSpot;  // pixels of image
};

/// The device pixels per logical pixel of the screen: 1 at 96 dpi, 2 at 192 dpi.
int screenScale();

/// A 32 x 32 cursor (times `scale`). The pen's hot spot is its tip; the eraser
/// cursors outline exactly the square the eraser takes at the hot spot (the top-left
/// corner); the seal cursor marks the 32 x 32 box centred on its hot spot.
CursorPicture signCursor(CursorKind kind, int scale);

/// The 16 x 16 picture (times `scale`) of a toolbar button or menu item, by command
/// number (signcommands.h); an empty image for a number that has none.
std::shared_ptr<const kt::forms::Image> commandPicture(int id, int scale);

}  // namespace kt::signctl
