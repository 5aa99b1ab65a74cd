// Fixed identifiers of the KtOstrel deliverable. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::signctl {

inline const kt::Guid kLibidKtOstrel = kt::Guid::of("{AEB2F545-6BD9-4E79-84AC-C8BF8501F75F}");
inline const kt::Guid kClsidOstrel = kt::Guid::of("{AF487584-AC1D-4E53-9834-37CDA42974C3}");
inline const kt::Guid kIidDOstrel = kt::Guid::of("{EF57269E-AF80-4B00-81F8-6BEA8CB426EB}");
inline const kt::Guid kIidDOstrelEvents = kt::Guid::of("{549AA521-6F73-4B08-91CB-947A953975F0}");
inline const kt::Guid kClsidOstrelPropPage = kt::Guid::of("{B1635243-EF21-45B9-B9EE-0552FC7641D9}");
inline const kt::Guid kIidOstrelPropPage = kt::Guid::of("{673DAFD1-A8A2-426D-811D-B3B3D1ED6976}");

}  // namespace kt::signctl
