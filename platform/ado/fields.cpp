/*
 * Turns a name or position into a column of the shared RowSet and edits the column list while the
 * set is closed. Lookups go through RowSet::columnIndex, and item wraps the index found in a new
 * Field on the same rows, so two Fields for one column see the same value. The collection keeps no
 * list of its own, so count and lookups follow the RowSet's current columns.
 */
#include "platform/ado/fields.h"

#include "common/convert.h"
#include "platform/ado/field.h"
#include "platform/ado/guids.h"

namespace kt::ado {

Ref<Field> Fields::item(const kt::Variant& nameOrIndex) const {
    return Ref<Field>(new Field(m_rows, m_rows->columnIndex(nameOrIndex)));
}

void Fields::append(const std::string& name, int type, long definedSize, long attributes) {
    detail::Column c;
    c.name = name;
    c.type = static_cast<DataType>(type);
    c.definedSize = definedSize;
    c.attributes = attributes;
    m_rows->appendColumn(std::move(c));
}

// The lookup runs first, so on an open set an unknown name raises 3265 and a known one 3219.
void Fields::remove(const kt::Variant& nameOrIndex) { m_rows->deleteColumn(m_rows->columnIndex(nameOrIndex)); }

kt::Variant Fields::invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) {
    // An assignment such as fields("a") = 5 arrives as a put on the default member with two
    // arguments, the index and then the value. The table below registers Item for reading only, so
    // the put is handled here; other calls go to the base class.
    if (id == kt::DISPID_VALUE && (kind == kt::InvokeKind::PropertyPut || kind == kt::InvokeKind::PropertyPutRef) &&
        args.size() == 2) {
        item(args[0])->setValue(args[1]);
        return {};
    }
    return Dispatch::invoke(id, kind, args);
}

const kt::TypeInfo& Fields::typeInfo() const {
    using kt::Args;
    using kt::Variant;
    // Append with only a name and a type gets size 0, which coerce takes as no length limit, and
    // unspecified attributes, which make the column nullable.
    static const kt::TypeInfo t = kt::Members<Fields>("Fields", kIidFields)
        .getIndexed("Item", kt::DISPID_VALUE, {kt::in("Index", kt::VT_VARIANT)}, kt::VT_DISPATCH,
                    [](Fields& s, Args a) { return Variant(s.item(a[0])); })
        .get("Count", 1, kt::VT_I4, [](Fields& s) { return Variant(static_cast<std::int32_t>(s.count())); })
        .sub("Append", 2,
             {kt::in("Name", kt::VT_BSTR), kt::in("Type", kt::VT_I4), kt::opt("DefinedSize", kt::VT_I4, Variant(0)),
              kt::opt("Attrib", kt::VT_I4, Variant(static_cast<std::int32_t>(adFldUnspecified))),
              kt::opt("FieldValue", kt::VT_VARIANT)},
             [](Fields& s, Args a) { s.append(a[0].bstr().utf8(), a[1].i4(), a[2].i4(), a[3].i4()); })
        .sub("Delete", 3, {kt::in("Index", kt::VT_VARIANT)}, [](Fields& s, Args a) { s.remove(a[0]); })
        .sub("Refresh", 4, {}, [](Fields&, Args) {})
        .build();
    return t;
}

}  // namespace kt::ado
