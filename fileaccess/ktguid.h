// KtGUID: the GUID generator of KtFileAccess ("KtFileAccess.KtGUID").
#pragma once

#include <string>

#include "common/dispatch.h"

namespace kt::fileaccess {

class KtGUID : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    /// A new random GUID as 32 upper-case hexadecimal digits, without braces or
    /// hyphens; different on every call.
    static std::string GetGUID();
};

}  // namespace kt::fileaccess
