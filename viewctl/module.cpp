// The KtOCRMin.ocx server: its class, type library and the four entry points.
#include "common/server.h"
#include "guids.h"
#include "ktocrminctl.h"

namespace kt::viewctl {

kt::ServerModule& ktOcrMinModule() {
    static kt::ServerModule m{"KtOCRMin.ocx",
                              {kLibidKtOCRMin, "KtOCRMin", "1.0", "KtOCRMin"},
                              {{kClsidKtOCRMinCtl, "KtOCRMin.KtOCRMinCtl", "KtOCRMinCtl", &KtOCRMinCtl::info(),
                                [] { return kt::Ref<kt::Dispatch>(new KtOCRMinCtl); }, true}}};
    return m;
}

}  // namespace kt::viewctl

KT_DEFINE_SERVER(kt::viewctl::ktOcrMinModule)
