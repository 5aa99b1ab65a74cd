// Fixed identifiers of the scripting run time stand-ins (file-system object and
// shell object). Never change them: registrations and clients depend on them.
#pragma once

#include "common/guid.h"

namespace kt::scripting {

inline const kt::Guid kLibidScripting = kt::Guid::of("{D78709CD-0DEC-43B3-9A6C-29A671B842F8}");

inline const kt::Guid kClsidFileSystemObject = kt::Guid::of("{512E9B72-F6AC-467C-BDAA-D659FD799922}");
inline const kt::Guid kIidFileSystem = kt::Guid::of("{BA02A32E-F700-46FC-A1D2-1FC53E4FDB60}");
inline const kt::Guid kIidTextStream = kt::Guid::of("{1205BD5B-05D6-42E1-BB73-7CD11D3E6B04}");
inline const kt::Guid kIidFolder = kt::Guid::of("{213D16AC-A7A2-4884-946C-EE6D1F47D37E}");
inline const kt::Guid kIidFile = kt::Guid::of("{8096DBE1-3CD8-4137-AA46-F0D971457701}");
inline const kt::Guid kIidFiles = kt::Guid::of("{DF19E057-2F72-4D38-90A5-B8A5C0402D0A}");
inline const kt::Guid kIidFolders = kt::Guid::of("{2D78A25A-45A0-4B62-9BFF-986BA2855802}");

inline const kt::Guid kClsidWshShell = kt::Guid::of("{9AF2C819-F689-4EA3-8B77-E56061FB27E1}");
inline const kt::Guid kIidWshShell = kt::Guid::of("{BBFF5208-A4AA-470F-9376-AB93B1043E5B}");

}  // namespace kt::scripting
