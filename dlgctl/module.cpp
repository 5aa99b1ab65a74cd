// The KtDlg.ocx server: the control class, its type library and the entry points.
#include "common/server.h"
#include "guids.h"
#include "userdlg.h"

namespace kt::dlgctl {

kt::ServerModule& ktDlgModule() {
    static kt::ServerModule m{"KtDlg.ocx",
                              {kLibidKtDlg, "KtDlg", "1.0", "弹出对话框（打开、保存、打印、选择颜色）"},
                              {{kClsidUserDlg, "KtDlg.UserDlg", "UserDlg", &UserDlg::info(),
                                [] { return kt::Ref<kt::Dispatch>(new UserDlg); }, true}}};
    return m;
}

}  // namespace kt::dlgctl

KT_DEFINE_SERVER(kt::dlgctl::ktDlgModule)
