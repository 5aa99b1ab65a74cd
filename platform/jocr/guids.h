// Fixed identifiers of the OCR component in "ktjocr.so". Never change them:
// registrations and the controls that create this class depend on them.
#pragma once

#include "common/guid.h"

namespace kt::jocr {

inline const kt::Guid kLibidJOcr = kt::Guid::of("{5D35DA62-B2D9-4165-BD39-4A09FD1C36DF}");
/// The OCR control, "FujitsuTWI.JOcrCtrl.1" (class TWIJOcr).
inline const kt::Guid kClsidTWIJOcr = kt::Guid::of("{356F104B-FDE9-4557-859C-6E98288D7872}");
inline const kt::Guid kIidTWIJOcr = kt::Guid::of("{FB016BC0-8A46-490D-8D43-A0D383ABF682}");

}  // namespace kt::jocr
