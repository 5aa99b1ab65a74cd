// Fixed identifiers of the image edit control in "ktimgedit.so". Never change
// them: registrations and the scan controls' pages depend on them.
#pragma once

#include "common/guid.h"

namespace kt::imgedit {

inline const kt::Guid kLibidImgEdit = kt::Guid::of("{5B0C2E61-7A3D-4C59-9E1F-3A6D8B4F2C17}");

/// The image edit control, "ImgeditLibCtl.ImgEdit".
inline const kt::Guid kClsidImgEdit = kt::Guid::of("{9E4A7C12-3B85-4F6E-A0D2-71C5E8B93F40}");
inline const kt::Guid kIidImgEdit = kt::Guid::of("{C3F18A57-6D24-49B0-8E7A-2B9D05F6C1E3}");
inline const kt::Guid kIidImgEditEvents = kt::Guid::of("{E72B4D90-1C6A-4F83-B5E4-9A0D3C7F2618}");

}  // namespace kt::imgedit
