// Field: one column of a recordset's current row (ADODB.Field).
#pragma once

#include <memory>

#include "common/dispatch.h"
#include "platform/ado/detail/rowset.h"

namespace kt::ado {

/// A field of a recordset: its description (Name, Type, DefinedSize, Attributes)
/// and the value in the current row (Value, the default member). A field taken
/// before its column was deleted or replaced (the recordset reopened on other
/// columns) raises 3265. Values follow detail::coerce; long fields take and give
/// their data in chunks.
class Field : public kt::Dispatch {
public:
    Field(std::shared_ptr<detail::RowSet> rows, std::size_t column);

    const kt::TypeInfo& typeInfo() const override;

    const detail::Column& column() const;
    kt::Variant value() const;
    void setValue(const kt::Variant& v);
    void appendChunk(const kt::Variant& data);
    kt::Variant getChunk(long length);
    long actualSize() const;

private:
    std::size_t index() const;

    std::shared_ptr<detail::RowSet> m_rows;
    std::size_t m_column;
    unsigned m_generation;
};

}  // namespace kt::ado
