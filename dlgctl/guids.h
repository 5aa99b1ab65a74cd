// Fixed identifiers of KtDlg ("KtDlg.ocx"). Never change them.
#pragma once

#include "common/guid.h"

namespace kt::dlgctl {

inline const kt::Guid kLibidKtDlg = kt::Guid::of("{98A45B26-4FFF-4A78-BD8B-C4B83650A6A2}");
inline const kt::Guid kClsidUserDlg = kt::Guid::of("{36D891E2-FAFA-4200-BA58-E37DC39ED991}");
inline const kt::Guid kIidUserDlg = kt::Guid::of("{84463A52-A5D5-482E-BC4B-BDC4A673B75C}");
inline const kt::Guid kIidUserDlgEvents = kt::Guid::of("{6EB2A278-2DCA-4E2E-B29E-390FB1B0CB40}");

// Earlier interface ids of _UserDlg, served by the same member table.
inline const kt::Guid kIidUserDlgV1 = kt::Guid::of("{4130923D-936F-4D26-869F-90946EA8FB9E}");
inline const kt::Guid kIidUserDlgV2 = kt::Guid::of("{ECDAA50A-2DE2-4D19-A77E-1183782F6D34}");
inline const kt::Guid kIidUserDlgV3 = kt::Guid::of("{566FE284-0B47-4514-AE8B-9AB58EA87456}");

}  // namespace kt::dlgctl
