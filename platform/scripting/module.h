// The server of the scripting run time stand-ins ("ktscrrun.dll").
#pragma once

#include "common/server.h"

namespace kt::scripting {

/// The module: "Scripting.FileSystemObject" and "WScript.Shell".
kt::ServerModule& scriptingModule();

}  // namespace kt::scripting
