// Painting of strokes and seals onto an off-screen image, and that image as a bitmap file.
#pragma once

#include <cstdint>
#include <vector>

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

/// A BMP file of an image at a screen's depth (1, 4, 8, 24 or 32 bits), written by
/// the document engine's one bitmap writer (kt::imaging::encodeScreenBmp: the
/// screen's standard palette at 8 bits or fewer). Empty for a null image or an
/// unsupported depth.
std::vector<std::uint8_t> screenBitmapFile(const QImage& image, int bitsPerPixel);

}  // namespace kt::signctl
