// Fixed identifiers of the KtOCRMin deliverable. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::viewctl {

inline const kt::Guid kLibidKtOCRMin = kt::Guid::of("{4A03D239-BECE-4D1C-BECC-0FCEE3050269}");
inline const kt::Guid kClsidKtOCRMinCtl = kt::Guid::of("{DACEF5F9-07B3-40C2-9945-5D6659CB931C}");
inline const kt::Guid kIidKtOCRMinCtl = kt::Guid::of("{D8DD277D-4252-4497-B519-BFEC537A384D}");
// Earlier interface ids of _KtOCRMinCtl, oldest first, served by the same member table.
inline const kt::Guid kIidKtOCRMinCtlV1 = kt::Guid::of("{322AD14B-4159-4E33-AAE3-0B6B18B86CE2}");
inline const kt::Guid kIidKtOCRMinCtlV2 = kt::Guid::of("{B0CC464A-B9E0-42AB-B42C-92DABB360944}");
inline const kt::Guid kIidKtOCRMinCtlV3 = kt::Guid::of("{A11C61BE-CBA7-4364-BA88-8F1E7421BE8F}");
inline const kt::Guid kIidKtOCRMinCtlEvents = kt::Guid::of("{DFF1D35F-7AEC-4B4E-BED0-9F711F1752CC}");
inline const kt::Guid kRecordKtImage = kt::Guid::of("{12B40B4A-FC9F-47FA-8287-70BE14D4D966}");

}  // namespace kt::viewctl
