// Fixed identifiers of the toolbar server. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::toolbar {

// Holds the fixed identifiers of the toolbar's type library, control class, event set and
// sub-object interfaces, each built from its text form by Guid::of; as inline variables they exist
// once in the program, however many source files include the header.
inline const kt::Guid kLibidActiveBar2 = kt::Guid::of("{54F5F180-611E-4B8C-861F-5CEC28DBBF7B}");
inline const kt::Guid kClsidActiveBar2 = kt::Guid::of("{E14A1886-4C34-42C6-A2D0-D7DC8176DD62}");
inline const kt::Guid kIidActiveBar2 = kt::Guid::of("{F0A0F634-A72E-4491-9D3A-49A18861B2A1}");
inline const kt::Guid kIidActiveBar2Events = kt::Guid::of("{4479AED5-E4A6-4E2D-801D-2F7381EAF04C}");
inline const kt::Guid kIidTool = kt::Guid::of("{9FB6F240-0BCF-43EF-BD6D-B297B8D2CA33}");
inline const kt::Guid kIidTools = kt::Guid::of("{F7F5B2AE-E7CA-4B0A-BEC9-9BAE54D8CE60}");
inline const kt::Guid kIidBand = kt::Guid::of("{1196E46D-16A7-4458-80BF-F2C2496D4440}");
inline const kt::Guid kIidBands = kt::Guid::of("{82218390-EBFC-4210-9131-193380483ED5}");

}  // namespace kt::toolbar
