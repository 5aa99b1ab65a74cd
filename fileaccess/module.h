// The server of KtFileAccess ("KtFileAccess.dll").
#pragma once

#include "common/server.h"

namespace kt::fileaccess {

/// The module: "KtFileAccess.KtFileSys" and "KtFileAccess.KtGUID".
kt::ServerModule& fileAccessModule();

}  // namespace kt::fileaccess
