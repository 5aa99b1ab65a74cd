// Fixed identifiers of KtFileAccess. Never change them: registrations and clients
// built against earlier versions of the library depend on them.
#pragma once

#include "common/guid.h"

namespace kt::fileaccess {

inline const kt::Guid kLibidKtFileAccess = kt::Guid::of("{C8D12CAC-64CA-4EF3-A99A-3A90B6906227}");

inline const kt::Guid kClsidKtFileSys = kt::Guid::of("{037AABB2-192E-4D89-937C-95EB5CCBCD02}");
inline const kt::Guid kIidKtFileSys = kt::Guid::of("{228BCE9F-4C5B-469C-AEC9-1731141E579B}");
// Earlier interface ids of _KtFileSys, oldest first, served by the same member table.
inline const kt::Guid kIidKtFileSysV1 = kt::Guid::of("{D50B4D70-929E-48E4-91C6-E9F6782079F0}");
inline const kt::Guid kIidKtFileSysV2 = kt::Guid::of("{519CDB3B-0E56-4399-81C8-E6B1D129435D}");
inline const kt::Guid kIidKtFileSysV3 = kt::Guid::of("{2CAD6F34-8EAD-48E5-8113-1F0CE4D6D9FD}");
inline const kt::Guid kIidKtFileSysV4 = kt::Guid::of("{386479A0-99F5-4AA4-A205-4106CE98C4B2}");
inline const kt::Guid kIidKtFileSysV5 = kt::Guid::of("{699E85EC-346C-4F76-A21D-AA6203C5DBD1}");

inline const kt::Guid kClsidKtGUID = kt::Guid::of("{624874D3-ED44-4643-A4B9-C444E62A90A0}");
inline const kt::Guid kIidKtGUID = kt::Guid::of("{3E2DB02B-7705-46C5-92DD-464AD9B6DE47}");

}  // namespace kt::fileaccess
