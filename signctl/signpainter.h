// Painting of strokes and seals onto an off-screen image.
#pragma once

#include <cstdint>

#include <QImage>

#include "signstore.h"

class QPainter;

namespace kt::signctl {

/// The pixel colour of a colour reference (0x00BBGGRR; system colours resolved).
QRgb colorRefToRgb(std::uint32_t colorRef);

/// The factor that maps a stroke's frame to the current client width: cx / fw. A
/// stroke with no frame width (none of the control's own paths makes one) is drawn
/// unscaled.
double strokeScale(const CSignLine& line, int cx);

/// Draws every seal of `store` at its stored rectangle (seals are not scaled), then
/// every stroke scaled by strokeScale with a solid pen of its width and colour, from
/// each point to the next; a stroke of one point draws nothing. Later objects lie
/// over earlier ones, strokes over seals. Coordinates far outside the surface are
/// clipped before they reach the rasteriser.
/// A zoom window draws seals scaled: (x * sx, y * sy)-((x + w) * sx, (y + h) * sy).
void paintSigns(QPainter& painter, const SignStore& store, int cx, int cy, double sealSx = 1.0, double sealSy = 1.0);

/// An image of cx x cy filled with `background` (a colour reference) with the
/// strokes and seals painted on it: what the window shows, made off-screen in one
/// piece. A null image when cx or cy is not positive.
QImage renderSigns(const SignStore& store, int cx, int cy, std::uint32_t background);

}  // namespace kt::signctl
