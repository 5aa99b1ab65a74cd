// The server of the serial communications component ("ktmscomm.so").
#pragma once

#include "common/server.h"

namespace kt::mscomm {

/// The module: "MSCommLib.MSComm".
kt::ServerModule& msCommModule();

/// Registers the class for this process only, for programs linked with kt_mscomm.
void registerMSCommInProcess();

}  // namespace kt::mscomm
