// The KtOCR.ocx server: its class, type library and the four entry points.
#include "common/server.h"
#include "guids.h"
#include "ktocrctl.h"

namespace kt::scanctl {

kt::ServerModule& ktOcrModule() {
    static kt::ServerModule m{"KtOCR.ocx",
                              {kLibidKtOCR, "KtOCR", "1.0", "KtOCR"},
                              {{kClsidKtOCRCtl, "KtOCR.KtOCRCtl", "KtOCRCtl", &KtOCRCtl::info(),
                                [] { return kt::Ref<kt::Dispatch>(new KtOCRCtl); }, true}}};
    return m;
}

}  // namespace kt::scanctl

KT_DEFINE_SERVER(kt::scanctl::ktOcrModule)
