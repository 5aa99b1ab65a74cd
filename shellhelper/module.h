// The server of Ktwscript ("Ktwscript.dll", type library KtWshell).
#pragma once

#include "common/server.h"

namespace kt::shellhelper {

/// The module: "KtWshell.Ktwscript".
kt::ServerModule& shellHelperModule();

}  // namespace kt::shellhelper
