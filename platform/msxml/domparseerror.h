// DomParseError: the result of a document's last load (`parseError`).
#pragma once

#include "common/dispatch.h"
#include "platform/msxml/detail/parse.h"

namespace kt::msxml {

/// What the last load of a document reported: errorCode (the default member, 0 when
/// the load succeeded), reason, line, linepos, filepos, srcText and url.
class DomParseError : public kt::Dispatch {
public:
    explicit DomParseError(detail::ParseFailure f) : m_failure(std::move(f)) {}

    const kt::TypeInfo& typeInfo() const override;
    const detail::ParseFailure& failure() const { return m_failure; }

private:
    detail::ParseFailure m_failure;
};

}  // namespace kt::msxml
