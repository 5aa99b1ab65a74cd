/*
 * Describes the control's server in one ServerModule, built on the first call, whose single class
 * entry has a factory that creates a new ImgThumbnail for each request.
 */
#include "module.h"

#include "guids.h"
#include "imgthumbnail.h"

namespace kt::thumbnail {

ServerModule& thumbnailModule() {
    static ServerModule m{"ktthumbnail.so",
                          {kLibidThumbnail, "ThumbnailLibCtl", "1.0", "Kt thumbnail control"},
                          {{kClsidImgThumbnail, "ThumbnailLibCtl.ImgThumbnail", "ImgThumbnail", &ImgThumbnail::info(),
                            [] { return Ref<Dispatch>(new ImgThumbnail); }, true}}};
    return m;
}

}  // namespace kt::thumbnail
