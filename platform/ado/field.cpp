/*
 * Gives script callers one column of the current row as an object that holds no data itself. Each
 * access goes through index(), which checks that the column is still the one the object was made
 * for, and then reads or changes the shared RowSet. Moving the cursor therefore changes what an
 * existing Field returns. typeInfo maps member names and ids onto the same methods, so calls by
 * name and direct C++ calls follow one path.
 */
#include "platform/ado/field.h"

#include "platform/ado/guids.h"

namespace kt::ado {

// The generation is read from m_rows because the parameter has been moved from by then. This
// relies on m_rows being declared before m_generation.
Field::Field(std::shared_ptr<detail::RowSet> rows, std::size_t column)
    : m_rows(std::move(rows)), m_column(column), m_generation(m_rows->generation()) {}

std::size_t Field::index() const {
    // If column 0 is deleted, the old column 2 takes index 1. The generation test makes a Field
    // made for index 1 raise 3265 instead of silently reading its neighbour.
    if (m_generation != m_rows->generation() || m_column >= m_rows->columns().size()) detail::raiseAdo(3265, "ADODB.Field");
    return m_column;
}

const detail::Column& Field::column() const { return m_rows->columns()[index()]; }
kt::Variant Field::value() const { return m_rows->value(index()); }
void Field::setValue(const kt::Variant& v) { m_rows->setValue(index(), v); }
void Field::appendChunk(const kt::Variant& data) { m_rows->appendChunk(index(), data); }
kt::Variant Field::getChunk(long length) { return m_rows->getChunk(index(), length); }
long Field::actualSize() const { return m_rows->actualSize(index()); }

const kt::TypeInfo& Field::typeInfo() const {
    using kt::Args;
    using kt::Variant;
    auto i4 = [](long v) { return Variant(static_cast<std::int32_t>(v)); };
    // Built once, on the first call, and shared by all Field objects, so the lambdas take the
    // object as a parameter. i4 is captured by copy because the table outlives this call's locals.
    static const kt::TypeInfo t = kt::Members<Field>("Field", kIidField)
        .prop("Value", kt::DISPID_VALUE, kt::VT_VARIANT, [](Field& s) { return s.value(); },
              [](Field& s, Variant& v) { s.setValue(v); })
        .get("Name", 1, kt::VT_BSTR, [](Field& s) { return Variant(s.column().name); })
        .get("Type", 2, kt::VT_I4, [i4](Field& s) { return i4(s.column().type); })
        .get("DefinedSize", 3, kt::VT_I4, [i4](Field& s) { return i4(s.column().definedSize); })
        .get("ActualSize", 4, kt::VT_I4, [i4](Field& s) { return i4(s.actualSize()); })
        .get("Attributes", 5, kt::VT_I4,
             [i4](Field& s) {
                 const detail::Column& c = s.column();
                 // The unspecified marker is not passed on as flags; callers see an updatable,
                 // nullable column, which agrees with Column::nullable.
                 long a = c.attributes == adFldUnspecified ? adFldUpdatable | adFldMayBeNull | adFldIsNullable : c.attributes;
                 if (c.isLong()) a |= adFldLong;
                 return i4(a);
             })
        .sub("AppendChunk", 6, {kt::in("Data", kt::VT_VARIANT)}, [](Field& s, Args a) { s.appendChunk(a[0]); })
        .method("GetChunk", 7, {kt::in("Length", kt::VT_I4)}, kt::VT_VARIANT,
                [](Field& s, Args a) { return s.getChunk(a[0].i4()); })
        .get("OriginalValue", 8, kt::VT_VARIANT, [](Field& s) { return s.m_rows->originalValue(s.index()); })
        .get("UnderlyingValue", 9, kt::VT_VARIANT, [](Field& s) { return s.value(); })
        .get("Precision", 10, kt::VT_UI1,
             [](Field& s) {
                 const DataType type = s.column().type;
                 // Decimal digits: 2147483647 has 10, 32767 has 5, and a double keeps 15 reliably.
                 // Other types report 255, the largest value a byte holds.
                 const int p = type == adInteger                          ? 10
                               : type == adDouble || type == adNumeric   ? 15
                               : type == adSmallInt                       ? 5
                                                                          : 255;
                 return Variant(static_cast<std::uint8_t>(p));
             })
        .get("NumericScale", 11, kt::VT_UI1, [](Field& s) {
            return Variant(static_cast<std::uint8_t>(s.column().type == adInteger || s.column().type == adSmallInt ? 0 : 255));
        })
        .build();
    return t;
}

}  // namespace kt::ado
