// The ktcomm.ocx server: the control class, its type library and the entry points.
#include "common/server.h"
#include "guids.h"
#include "usercontrol1.h"

namespace kt::commctl {

kt::ServerModule& ktcommModule() {
    static kt::ServerModule m{"ktcomm.ocx",
                              {kLibidKtcomm, "ktcomm", "1.0", "沛岚comm口通信控件"},
                              {{kClsidUserControl1, "ktcomm.UserControl1", "UserControl1", &UserControl1::info(),
                                [] { return kt::Ref<kt::Dispatch>(new UserControl1); }, true}}};
    return m;
}

}  // namespace kt::commctl

KT_DEFINE_SERVER(kt::commctl::ktcommModule)
