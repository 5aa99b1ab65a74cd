// Fields: the field collection of a recordset (ADODB.Fields).
#pragma once

#include <memory>

#include "common/dispatch.h"
#include "platform/ado/detail/rowset.h"

namespace kt::ado {

class Field;

/// The fields of a recordset: Count, Item (the default member: by name, ASCII case
/// ignored, or by 0-based position; 3265 when there is none), Append and Delete
/// (only while the recordset is closed), Refresh.
class Fields : public kt::Dispatch {
public:
    explicit Fields(std::shared_ptr<detail::RowSet> rows) : m_rows(std::move(rows)) {}

    const kt::TypeInfo& typeInfo() const override;
    /// fields("name") = value sets the value, as Item(...).Value = value does.
    kt::Variant invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) override;

    long count() const { return static_cast<long>(m_rows->columns().size()); }
    Ref<Field> item(const kt::Variant& nameOrIndex) const;
    /// Appends a column: name, type (DataType), defined size (0 for the type's own),
    /// attributes (FieldAttribute flags or adFldUnspecified).
    void append(const std::string& name, int type, long definedSize = 0, long attributes = adFldUnspecified);
    void remove(const kt::Variant& nameOrIndex);

private:
    std::shared_ptr<detail::RowSet> m_rows;
};

}  // namespace kt::ado
