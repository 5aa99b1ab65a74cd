// Fixed identifiers of the tab control in "kttabctl.so". Never change them:
// registrations and the forms that create the class depend on them.
#pragma once

#include "common/guid.h"

namespace kt::tabctl {

inline const kt::Guid kLibidTabDlg = kt::Guid::of("{DC009FA9-D65A-44FC-B929-BD61BBC128BA}");

/// The tab control, "TabDlg.SSTab".
inline const kt::Guid kClsidSSTab = kt::Guid::of("{FBE66CEB-F7DC-4FFB-86AB-8E99326B0B36}");
inline const kt::Guid kIidSSTab = kt::Guid::of("{CCD82C09-AF1F-4C32-A276-02E3C59E3E18}");
inline const kt::Guid kIidSSTabEvents = kt::Guid::of("{F8AC1056-BD86-442A-9D72-7124C87883B0}");

}  // namespace kt::tabctl
