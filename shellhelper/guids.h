// Fixed identifiers of Ktwscript (type library KtWshell). Never change them.
#pragma once

#include "common/guid.h"

namespace kt::shellhelper {

inline const kt::Guid kLibidKtWshell = kt::Guid::of("{3A39A8E4-0C44-464B-B98D-E57DD1036727}");
inline const kt::Guid kClsidKtwscript = kt::Guid::of("{FF73CC21-0CC0-4EC1-AB49-7E47E0BD4B70}");
inline const kt::Guid kIidKtwscript = kt::Guid::of("{C39BAE07-4A3E-4A6C-8FB2-BD58D29331D1}");

}  // namespace kt::shellhelper
