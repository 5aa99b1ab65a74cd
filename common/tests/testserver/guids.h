// Fixed identifiers of the runtime's test server.
#pragma once

#include "common/guid.h"

namespace kttest {
inline const kt::Guid kLibidTestServer = kt::Guid::of("{EBFE5E26-0C43-4B30-90CA-75F5DE32A608}");
inline const kt::Guid kClsidCounter = kt::Guid::of("{07AFA6F6-E053-4AD7-BC05-4167407AFD25}");
inline const kt::Guid kIidCounter = kt::Guid::of("{D17C07E2-7E19-4455-8D8C-3BE11629289E}");
// Counter answers to this id as well as to kIidCounter. The probe asks for it with a literal of
// its own, so both texts must change together.
inline const kt::Guid kIidCounterV1 = kt::Guid::of("{1063E5BC-9BE0-404D-B159-91169AAE5CD4}");
inline const kt::Guid kIidCounterEvents = kt::Guid::of("{5F0B9139-BA78-476D-93B4-B3FA3970EB04}");
}  // namespace kttest
