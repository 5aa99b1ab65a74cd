/*
 * Describes the component's server, with its type library and one class whose factory makes a new
 * object on each call, and can register that class for the running process alone.
 */
#include "module.h"

#include "commondialogobject.h"
#include "guids.h"

namespace kt::comdlg {

kt::ServerModule& comDlgModule() {
    static kt::ServerModule m{"ktcomdlg.so",
                              {kLibidMSComDlg, "MSComDlg", "1.2", "Common dialogs on Qt"},
                              {{kClsidCommonDialog, "MSComDlg.CommonDialog", "CommonDialog", &CommonDialogObject::info(),
                                [] { return kt::Ref<kt::Dispatch>(new CommonDialogObject); }}}};
    return m;
}

void registerComDlgInProcess() {
    for (const kt::ClassEntry& c : comDlgModule().classes) kt::registerInProcess(c);
}

}  // namespace kt::comdlg
