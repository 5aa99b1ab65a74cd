// Fixed identifiers of ktcomm ("ktcomm.ocx"). Never change them.
#pragma once

#include "common/guid.h"

namespace kt::commctl {

inline const kt::Guid kLibidKtcomm = kt::Guid::of("{89E99CF7-429A-4322-9A66-0262B350F240}");
inline const kt::Guid kClsidUserControl1 = kt::Guid::of("{B7F7388A-6BCA-4EC8-B533-DBFA6161D636}");
inline const kt::Guid kIidUserControl1 = kt::Guid::of("{200388F5-D252-49B8-B46E-FEA506086D42}");
inline const kt::Guid kIidUserControl1Events = kt::Guid::of("{C15A1C1F-0127-4609-BE78-91752AE206B2}");

}  // namespace kt::commctl
