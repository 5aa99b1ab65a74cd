/*
 * Describes the server module: its type library and the classes it can create, each with its
 * identifiers, member table and a factory for new objects. The description is built at the first
 * call and shared afterwards.
 */
#include "module.h"

#include "guids.h"
#include "imgadmin.h"
#include "imgprocess.h"

namespace kt::imaging::components {

ServerModule& imagingModule() {
    static ServerModule m{"ktimaging.so",
                          {kLibidKtImaging, "KtImagingLib", "1.0", "Kt imaging components"},
                          {{kClsidImgAdmin, "AdminLibCtl.ImgAdmin", "ImgAdmin", &ImgAdmin::info(),
                            [] { return Ref<Dispatch>(new ImgAdmin); }, true},
                           {kClsidImgProcess, "KtImaging.ImgProcess", "ImgProcess", &ImgProcess::info(),
                            [] { return Ref<Dispatch>(new ImgProcess); }}}};
    return m;
}

}  // namespace kt::imaging::components
