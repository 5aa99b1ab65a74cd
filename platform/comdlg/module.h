// The server of the common dialog component ("ktcomdlg.so").
#pragma once

#include "common/server.h"

namespace kt::comdlg {

/// The module: "MSComDlg.CommonDialog".
kt::ServerModule& comDlgModule();

/// Registers the class for this process only, for programs linked with kt_comdlg.
void registerComDlgInProcess();

}  // namespace kt::comdlg
