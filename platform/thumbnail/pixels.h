// The one place where pixels of the document engine become pixels of the control
// framework.
#pragma once

#include "imaging/image.h"
#include "platform/forms/image.h"

namespace kt::thumbnail {

/// The engine's image as opaque 0xAARRGGBB pixels (gray pages as equal channels).
/// An empty image gives an empty one. Runs on any thread: thumbnails are converted
/// on the worker that made them.
forms::Image toFormsImage(const imaging::Image& image);

}  // namespace kt::thumbnail
