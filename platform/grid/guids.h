// Fixed identifiers of the grid control in "ktgrid.so". Never change them:
// registrations and the forms that create the class depend on them.
#pragma once

#include "common/guid.h"

namespace kt::grid {

inline const kt::Guid kLibidFlexGrid = kt::Guid::of("{3A39EA44-E74F-4EED-80E8-386F93EFEE0E}");

/// The grid control, "MSFlexGridLib.MSFlexGrid".
inline const kt::Guid kClsidMSFlexGrid = kt::Guid::of("{C33588C0-919B-4B6D-B165-C43B3CB33FEE}");
inline const kt::Guid kIidMSFlexGrid = kt::Guid::of("{A920FDFD-8D18-4A0C-BC0A-CF311F7F9BC5}");
inline const kt::Guid kIidMSFlexGridEvents = kt::Guid::of("{9F417933-1198-4668-A374-010AD8CBA730}");

}  // namespace kt::grid
