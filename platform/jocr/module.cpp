/*
 * Describes the component's library and its one control class in a static built on the first call;
 * its factory returns a new TWIJOcr each time.
 */
#include "module.h"

#include "guids.h"
#include "jocrctrl.h"

namespace kt::jocr {

ServerModule& jocrModule() {
    static ServerModule m{"ktjocr.so",
                          {kLibidJOcr, "F5ALCO32Lib", "1.0", "Kt OCR control (Tesseract)"},
                          {{kClsidTWIJOcr, "FujitsuTWI.JOcrCtrl.1", "TWIJOcr", &TWIJOcr::info(),
                            [] { return Ref<Dispatch>(new TWIJOcr); }, true}}};
    return m;
}

}  // namespace kt::jocr
