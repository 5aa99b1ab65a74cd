// The server of the thumbnail control ("ktthumbnail.so").
#pragma once

#include "common/server.h"

namespace kt::thumbnail {

/// "ThumbnailLibCtl.ImgThumbnail".
kt::ServerModule& thumbnailModule();

}  // namespace kt::thumbnail
