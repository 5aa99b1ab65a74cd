// The kttabctl.so server: the tab control class and the four entry points.
#include "common/server.h"
#include "guids.h"
#include "sstab.h"

namespace kt::tabctl {

namespace {

kt::ServerModule& tabModule() {
    static kt::ServerModule m{"kttabctl.so",
                              {kLibidTabDlg, "TabDlg", "1.0", "Kt tab control"},
                              {{kClsidSSTab, "TabDlg.SSTab", "SSTab", &SSTab::info(),
                                [] { return kt::Ref<kt::Dispatch>(new SSTab); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::tabctl

KT_DEFINE_SERVER(kt::tabctl::tabModule)
