// The classes of the XML DOM stand-in, for its server file and for in-process use.
#pragma once

#include "common/server.h"

namespace kt::msxml {

/// The server module of "ktmsxml.dll": the DOM document under the ProgIDs
/// "MSXML2.DOMDocument" (which also answers "Msxml2.DOMDocument", ProgIDs being
/// case-insensitive), "MSXML2.DOMDocument.3.0" and "Microsoft.XMLDOM".
kt::ServerModule& msxmlModule();

/// Registers the same classes for this process only (kt::registerInProcess), so a
/// program linked with kt_msxml creates them without a registered server file.
void registerMsxmlInProcess();

}  // namespace kt::msxml
