// Fixed identifiers of the KtOCR deliverable. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::scanctl {

inline const kt::Guid kLibidKtOCR = kt::Guid::of("{AE3C41E7-06CE-4AFB-91A8-55C861310FD5}");
inline const kt::Guid kClsidKtOCRCtl = kt::Guid::of("{24D03728-07AB-4EAC-9440-E6DA5253049D}");
inline const kt::Guid kIidKtOCRCtl = kt::Guid::of("{995AC0BA-9866-4A7D-94E3-336285043018}");
inline const kt::Guid kIidKtOCRCtlEvents = kt::Guid::of("{BCC2A0A4-2E1A-4A83-8FDF-F88B1789C5A9}");
inline const kt::Guid kRecordKtImage = kt::Guid::of("{B8AD11A2-D173-4A58-A48B-46772D57CE8F}");

}  // namespace kt::scanctl
