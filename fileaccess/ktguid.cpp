/*
 * Reduces a freshly generated GUID's text to its hex digits and publishes that to late-bound
 * callers.
 */
#include "ktguid.h"

#include "guids.h"

namespace kt::fileaccess {

std::string KtGUID::GetGUID() {
    std::string text = Guid::generate().toString();
    std::string out;
    // A GUID has 128 bits at four per hex digit, so 32 characters hold the result.
    out.reserve(32);
    for (char c : text) {
        if (c != '{' && c != '}' && c != '-') out.push_back(c);
    }
    return out;
}

const TypeInfo& KtGUID::info() {
    static const TypeInfo t = Members<KtGUID>("_KtGUID", kIidKtGUID)
                                  .method("GetGUID", 1, {}, VT_BSTR, [](KtGUID&, Args) { return Variant(GetGUID()); })
                                  .build();
    return t;
}

}  // namespace kt::fileaccess
