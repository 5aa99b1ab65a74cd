// Fixed identifiers of the common dialog component (ktcomdlg.so). Never change them.
#pragma once

#include "common/guid.h"

namespace kt::comdlg {

inline const kt::Guid kLibidMSComDlg = kt::Guid::of("{E3B6C66A-7591-45D3-87CA-E83BF94DCD3A}");
inline const kt::Guid kClsidCommonDialog = kt::Guid::of("{7ED61BA2-FB0D-4C75-83EB-9599EC651C33}");
inline const kt::Guid kIidCommonDialog = kt::Guid::of("{7A8A694F-2B5A-4984-A386-216229BEE1DC}");

}  // namespace kt::comdlg
