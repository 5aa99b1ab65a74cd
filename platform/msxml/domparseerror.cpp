/*
 * Shows a stored parse failure to late-bound callers through a table of read-only getters, one for
 * each field. The table is built on the first call and shared by all instances, so each getter is
 * handed the object it reads from.
 */
#include "platform/msxml/domparseerror.h"

#include "platform/msxml/guids.h"

namespace kt::msxml {

const kt::TypeInfo& DomParseError::typeInfo() const {
    using kt::Variant;
    // long is 64 bits wide on some platforms, so the cast fixes the value at the 32 bits that
    // VT_I4 declares.
    auto i4 = [](long v) { return Variant(static_cast<std::int32_t>(v)); };
    static const kt::TypeInfo t = kt::Members<DomParseError>("IXMLDOMParseError", kIidDomParseError)
        .get("errorCode", kt::DISPID_VALUE, kt::VT_I4, [i4](DomParseError& s) { return i4(s.m_failure.errorCode); })
        .get("url", 1, kt::VT_BSTR, [](DomParseError& s) { return Variant(s.m_failure.url); })
        .get("reason", 2, kt::VT_BSTR, [](DomParseError& s) { return Variant(s.m_failure.reason); })
        .get("srcText", 3, kt::VT_BSTR, [](DomParseError& s) { return Variant(s.m_failure.srcText); })
        .get("line", 4, kt::VT_I4, [i4](DomParseError& s) { return i4(s.m_failure.line); })
        .get("linepos", 5, kt::VT_I4, [i4](DomParseError& s) { return i4(s.m_failure.linepos); })
        .get("filepos", 6, kt::VT_I4, [i4](DomParseError& s) { return i4(s.m_failure.filepos); })
        .build();
    return t;
}

}  // namespace kt::msxml
