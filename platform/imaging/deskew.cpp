/*
 * Straightens a page by handing rotation and cut to the image as one operation, after refusing an
 * empty crop rectangle.
 */
#include "imaging/deskew.h"

#include "imaging/imagingerror.h"

namespace kt::imaging {

Image deskew(const Image& page, double angleDegrees, Rect crop, Rgb fill, const ImagingLimits& limits) {
    if (crop.width <= 0 || crop.height <= 0)
        throw ImagingError(ErrorCode::InvalidArgument, "deskew: the crop rectangle is empty");
    return page.rotatedCropped(angleDegrees, crop, fill, limits);
}

}  // namespace kt::imaging
