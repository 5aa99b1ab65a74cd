// Straightening a skewed page: the rotation and the cut that the page view's
// deskew asks for.
#pragma once

#include "imaging/image.h"
#include "imaging/imaginglimits.h"

namespace kt::imaging {

/// Rotates `page` by `angleDegrees` (Image::rotated: clockwise as seen, the
/// result the bounding box of the turned page, uncovered corners in `fill`)
/// and cuts `crop` out of the rotated image (Image::cropped). The caller
/// computes both, so this does exactly what it is told: with the angle 360 - θ
/// for a text line of slope θ and the centred rectangle of the page's former
/// size, the line becomes horizontal and the page keeps its size.
/// Throws ImagingError (InvalidArgument for an empty page or rectangle, TooLarge).
Image deskew(const Image& page, double angleDegrees, Rect crop, Rgb fill = Rgb::white(),
             const ImagingLimits& limits = {});

}  // namespace kt::imaging
