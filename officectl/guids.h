// Fixed identifiers of ktJavaBody. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::officectl {

inline const kt::Guid kLibidKtJavaBody = kt::Guid::of("{BA536A46-2C1C-42B7-99D6-ECB39E953D87}");
inline const kt::Guid kClsidUCOffice = kt::Guid::of("{A4A1B8D6-C202-4990-AFE4-2E2C0BCD1181}");
inline const kt::Guid kIidUCOffice = kt::Guid::of("{ABB0DE9C-7EB1-4B93-A090-3F3FA033C22A}");
/// The interface id of the control's earlier build, served by the same table.
inline const kt::Guid kIidUCOfficeOld = kt::Guid::of("{834B6712-AF26-4088-BCC3-67E1AA1638FA}");
inline const kt::Guid kIidUCOfficeEvents = kt::Guid::of("{C3BFC223-A0D9-42A7-B64A-9995C95FB96C}");
inline const kt::Guid kEnumShowDialogType = kt::Guid::of("{6DDFC3E7-0949-42C4-A973-6111687BC478}");
inline const kt::Guid kEnumFileCommandType = kt::Guid::of("{F648D183-3EFF-4BA5-BD1A-D5FA9B0737D7}");
inline const kt::Guid kEnumBorderStyle = kt::Guid::of("{62A7A94D-7EFC-4451-82BF-A6392E14F1CA}");

}  // namespace kt::officectl
