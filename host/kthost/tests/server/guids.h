// Fixed ids of the kthost test server (KtHostTest.dll).
#pragma once

#include "common/guid.h"

namespace kthosttest {

// Inline gives each id one definition however many sources include the header. The library id goes
// into the server's library entry.
inline const kt::Guid kLibidKtHostTest = kt::Guid::of("{6BD1B8C5-59EA-48DE-A43F-50088E9A6485}");
// The class id creates the object, the interface id labels its type info, and the events id labels
// the event set its handlers attach to.
inline const kt::Guid kClsidProbe = kt::Guid::of("{68E774AD-C383-43B9-8519-706F108E70A8}");
inline const kt::Guid kIidProbe = kt::Guid::of("{9C61AB07-4CE0-4623-844C-F3833BB03C0D}");
inline const kt::Guid kDiidProbeEvents = kt::Guid::of("{7AC202E2-4A47-4D26-86B1-7C6BA35DA519}");
inline const kt::Guid kIidFields = kt::Guid::of("{FD892B02-1DFC-4FDA-AB12-61374F6B51EA}");
inline const kt::Guid kIidField = kt::Guid::of("{BAFA2DB2-A7C7-4071-BA12-9E1F35A6FB03}");
inline const kt::Guid kClsidPanel = kt::Guid::of("{3BBE77B2-5E6A-43C2-BEAB-F34583BE91F7}");
inline const kt::Guid kIidPanel = kt::Guid::of("{8D4B5757-1E3B-44CA-B2F2-3CB24E3BBBB3}");
inline const kt::Guid kDiidPanelEvents = kt::Guid::of("{A2258FA2-9D19-4677-93BB-A320C33555BC}");

}  // namespace kthosttest
