// The classes of the recordset stand-in, for its server file and for in-process use.
#pragma once

#include "common/server.h"

namespace kt::ado {

/// The server module of "ktado.dll": "ADODB.Recordset" and "ADODB.Connection".
kt::ServerModule& adoModule();

/// Registers the same classes for this process only (kt::registerInProcess).
void registerAdoInProcess();

}  // namespace kt::ado
