// Fixed identifiers of the scan component in "ktscan.so". Never change them:
// registrations and the controls that create this class depend on them.
#pragma once

#include "common/guid.h"

namespace kt::scan {

inline const kt::Guid kLibidKtScan = kt::Guid::of("{3ECB8573-F019-4340-A3C9-A511CA3A374A}");
/// The scan control, "ScanLibCtl.ImgScan".
inline const kt::Guid kClsidImgScan = kt::Guid::of("{CF66615E-A634-40C2-BE6D-13E47DD974C4}");
inline const kt::Guid kIidImgScan = kt::Guid::of("{EBCC82C6-2290-4C7A-A54D-6C862808A0EE}");
inline const kt::Guid kIidImgScanEvents = kt::Guid::of("{FE24776A-E73D-49FA-8456-5CFE4EC4B499}");

}  // namespace kt::scan
