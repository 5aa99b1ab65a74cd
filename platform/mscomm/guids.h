// Fixed identifiers of the serial communications component (ktmscomm.so). Never change them.
#pragma once

#include "common/guid.h"

namespace kt::mscomm {

inline const kt::Guid kLibidMSCommLib = kt::Guid::of("{A9AB9371-E322-4233-98F4-FB8181ADBBDD}");
inline const kt::Guid kClsidMSComm = kt::Guid::of("{69219C5F-C365-4E9C-9FF8-99778CEAC0E5}");
inline const kt::Guid kIidMSComm = kt::Guid::of("{DC5B4F62-E329-4BAE-B353-ECF11CACF936}");
inline const kt::Guid kIidMSCommEvents = kt::Guid::of("{424BAD39-7F64-484F-8EB4-05E75F510166}");

}  // namespace kt::mscomm
