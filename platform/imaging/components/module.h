// The server of the imaging components ("ktimaging.so").
#pragma once

#include "common/server.h"

namespace kt::imaging::components {

/// "AdminLibCtl.ImgAdmin" and the image-processing class "KtImaging.ImgProcess".
kt::ServerModule& imagingModule();

}  // namespace kt::imaging::components
