// The server of the scan component ("ktscan.so").
#pragma once

#include "common/server.h"

namespace kt::scan {

/// "ScanLibCtl.ImgScan".
kt::ServerModule& scanModule();

}  // namespace kt::scan
