/*
 * Builds the server entry of the scan library on the first call and keeps it; its factory makes a
 * new ImgScan per request.
 */
#include "module.h"

#include "guids.h"
#include "imgscan.h"

namespace kt::scan {

ServerModule& scanModule() {
    static ServerModule m{"ktscan.so",
                          {kLibidKtScan, "ScanLibCtl", "1.0", "Kt scan control"},
                          {{kClsidImgScan, "ScanLibCtl.ImgScan", "ImgScan", &ImgScan::info(),
                            [] { return Ref<Dispatch>(new ImgScan); }, true}}};
    return m;
}

}  // namespace kt::scan
