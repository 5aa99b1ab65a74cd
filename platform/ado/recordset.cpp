// Recordset.
//
// Contents:
//   member table        - the members scripts use, with their fixed ids
//   opening             - open, openResult, close, requery, the active connection
//   values and changes  - value, setValue, addNew, update
#include "platform/ado/recordset.h"

#include "common/convert.h"
#include "common/text.h"
#include "platform/ado/connection.h"
#include "platform/ado/fields.h"
#include "platform/ado/guids.h"

namespace kt::ado {

namespace {

// Missing, Empty and Null all give the fallback, so a script may skip an argument in the middle of
// the list. Any other value is converted to a 32-bit integer.
int intArg(const kt::Variant& v, int fallback) {
    if (v.isMissing() || v.isEmpty() || v.isNull()) return fallback;
    return kt::changeType(v, kt::VT_I4).i4();
}

}  // namespace

// The row set is made with the object and the methods here never replace it, so they use m_rows
// without a null check. Closed or open is a state of the row set itself.
Recordset::Recordset() : m_rows(std::make_shared<detail::RowSet>()) {}
Recordset::~Recordset() = default;

Ref<Connection> Recordset::activeConnection() const { return m_connection; }

const kt::TypeInfo& Recordset::info() {
    using kt::Args;
    using kt::Variant;
    // The handlers below capture this helper by copy, because the static table outlives the call
    // that builds it.
    auto i4 = [](long v) { return Variant(static_cast<std::int32_t>(v)); };
    // Built once, on the first call, and shared by all recordsets. The handlers therefore keep no
    // object of their own and work on the Recordset passed to them.
    static const kt::TypeInfo t = kt::Members<Recordset>("_Recordset", kIidRecordset)
        .olderIids({kIidRecordset21})
        .get("Fields", kt::DISPID_VALUE, kt::VT_DISPATCH, [](Recordset& s) { return Variant(s.fields()); })
        .sub("AddNew", 1, {kt::opt("FieldList", kt::VT_VARIANT), kt::opt("Values", kt::VT_VARIANT)},
             [](Recordset& s, Args a) { s.addNew(a[0], a[1]); })
        .sub("Update", 2, {kt::opt("Fields", kt::VT_VARIANT), kt::opt("Values", kt::VT_VARIANT)},
             [](Recordset& s, Args a) { s.update(a[0], a[1]); })
        .sub("CancelUpdate", 3, {}, [](Recordset& s, Args) { s.m_rows->cancelUpdate(); })
        .sub("Delete", 4, {kt::opt("AffectRecords", kt::VT_VARIANT)}, [](Recordset& s, Args) { s.m_rows->deleteCurrent(); })
        .get("EOF", 5, kt::VT_BOOL, [](Recordset& s) { return Variant(s.m_rows->eof()); })
        .get("BOF", 6, kt::VT_BOOL, [](Recordset& s) { return Variant(s.m_rows->bof()); })
        .sub("MoveFirst", 7, {}, [](Recordset& s, Args) { s.m_rows->moveFirst(); })
        .sub("MoveNext", 8, {}, [](Recordset& s, Args) { s.m_rows->moveNext(); })
        .sub("MoveLast", 9, {}, [](Recordset& s, Args) { s.m_rows->moveLast(); })
        .sub("MovePrevious", 10, {}, [](Recordset& s, Args) { s.m_rows->movePrevious(); })
        .sub("Move", 11, {kt::in("NumRecords", kt::VT_I4), kt::opt("Start", kt::VT_VARIANT)},
             [](Recordset& s, Args a) { s.m_rows->move(a[0].i4()); })
        .get("RecordCount", 12, kt::VT_I4, [i4](Recordset& s) { return i4(static_cast<long>(s.m_rows->recordCount())); })
        .sub("Close", 13, {}, [](Recordset& s, Args) { s.close(); })
        .sub("Open", 14,
             {kt::opt("Source", kt::VT_VARIANT), kt::opt("ActiveConnection", kt::VT_VARIANT),
              kt::opt("CursorType", kt::VT_VARIANT), kt::opt("LockType", kt::VT_VARIANT), kt::opt("Options", kt::VT_VARIANT)},
             [](Recordset& s, Args a) {
                 // Omitted numbers become the "unspecified" constants, which open() takes as "keep
                 // the property set before". Source and connection go on as variants, because
                 // open() tells missing from given itself.
                 s.open(a[0], a[1], intArg(a[2], adOpenUnspecified), intArg(a[3], adLockUnspecified),
                        intArg(a[4], adCmdUnspecified));
             })
        .get("State", 15, kt::VT_I4, [i4](Recordset& s) { return i4(s.isOpen() ? adStateOpen : adStateClosed); })
        .get("ActiveConnection", 16, kt::VT_VARIANT,
             [](Recordset& s) { return s.m_connection ? Variant(s.m_connection) : Variant(nullptr); })
        .put("ActiveConnection", 16, kt::VT_VARIANT, [](Recordset& s, Variant& v) { s.setActiveConnection(v); })
        .put("ActiveConnection", 16, kt::VT_VARIANT, [](Recordset& s, Variant& v) { s.setActiveConnection(v); },
             kt::InvokeKind::PropertyPutRef)
        .prop("Source", 17, kt::VT_BSTR, [](Recordset& s) { return Variant(s.m_source); },
              [](Recordset& s, Variant& v) {
                  if (s.isOpen()) detail::raiseAdo(3705);
                  s.m_source = v.bstr().utf8();
              })
        .prop("CursorType", 18, kt::VT_I4, [i4](Recordset& s) { return i4(s.m_cursorType); },
              [](Recordset& s, Variant& v) { s.m_cursorType = v.i4(); })
        .prop("LockType", 19, kt::VT_I4, [i4](Recordset& s) { return i4(s.m_lockType); },
              [](Recordset& s, Variant& v) {
                  // open() decides from the lock type whether the rows can be changed, so a change
                  // after opening would have no effect on them. It is refused with 3705, as for
                  // Source.
                  if (s.isOpen()) detail::raiseAdo(3705);
                  s.m_lockType = v.i4();
              })
        .prop("CursorLocation", 20, kt::VT_I4, [i4](Recordset& s) { return i4(s.m_cursorLocation); },
              [](Recordset& s, Variant& v) { s.m_cursorLocation = v.i4(); })
        .get("AbsolutePosition", 21, kt::VT_I4, [i4](Recordset& s) { return i4(s.m_rows->absolutePosition()); })
        .sub("Requery", 22, {kt::opt("Options", kt::VT_VARIANT)}, [](Recordset& s, Args) { s.requery(); })
        .get("EditMode", 23, kt::VT_I4, [i4](Recordset& s) { return i4(s.m_rows->editMode()); })
        .sub("UpdateBatch", 24, {kt::opt("AffectRecords", kt::VT_VARIANT)}, [](Recordset& s, Args) { s.update(); })
        .build();
    return t;
}

kt::Variant Recordset::invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) {
    // An assignment rs("name") = value arrives as a put on the default member with the name first
    // and the value last. The table has only a getter for that id, so the put is handled here.
    // Everything else, also a put with another number of arguments, goes through the table.
    if (id == kt::DISPID_VALUE && (kind == kt::InvokeKind::PropertyPut || kind == kt::InvokeKind::PropertyPutRef) &&
        args.size() == 2) {
        setValue(args[0], args[1]);
        return {};
    }
    return Dispatch::invoke(id, kind, args);
}

// Each call makes a new Fields object over the same row set, so Fields objects fetched at
// different times see the same columns and the same current row.
Ref<Fields> Recordset::fields() const { return Ref<Fields>(new Fields(m_rows)); }

// --- opening --------------------------------------------------------------------------

void Recordset::open(const kt::Variant& source, const kt::Variant& connection, int cursorType, int lockType, int options) {
    // Checked before anything is stored, so a refused Open leaves source, connection and lock type
    // as they were.
    if (isOpen()) detail::raiseAdo(3705);
    if (cursorType != adOpenUnspecified) m_cursorType = cursorType;
    if (lockType != adLockUnspecified) m_lockType = lockType;
    const kt::Variant& conn = connection.deref();
    // A missing, Empty or Null argument keeps the connection set earlier; only
    // setActiveConnection() itself clears it on Null. This has to run before the query below,
    // which uses m_connection.
    if (!conn.isMissing() && !conn.isEmpty() && !conn.isNull()) setActiveConnection(conn);
    const kt::Variant& src = source.deref();
    if (!src.isMissing() && !src.isEmpty() && !src.isNull()) {
        if (!src.isString()) detail::raiseAdo(3001);
        m_source = src.bstr().utf8();
    }
    // The stored source decides, not the argument: a text set through the Source property is run
    // even when Open is called without arguments. Only with no text from either place does the set
    // open in memory, and then no connection is needed.
    if (m_source.empty()) {
        m_rows->openInMemory();
        return;
    }
    if (!m_connection || !m_connection->isOpen()) detail::raiseAdo(3709);
    std::string sql = m_source;
    // ADO defines adCmdUnspecified as -1, which has all bits set, so it must be ruled out before
    // the bit test. With adCmdTable the source "signs" is taken as a table name, quoted and put
    // behind SELECT * FROM.
    if (options != adCmdUnspecified && (options & (adCmdTable | adCmdTableDirect)) != 0) sql = "SELECT * FROM " + kt::quoteSqlIdentifier(sql);
    detail::QueryResult result = m_connection->run(sql);
    if (!result.hasRows) return;  // a command without rows leaves the recordset closed
    // Both conditions are needed: a query over several tables stays read-only under any lock type,
    // since a changed row could not be assigned to one table.
    const bool updatable = m_lockType != adLockReadOnly && result.singleTable;
    m_rows->openWith(std::move(result.columns), std::move(result.rows), m_connection->database(), updatable);
}

// Used for a query that has already run, so nothing is executed here. Source and connection are
// still stored, which lets requery() run the text again. A result without rows leaves the
// recordset closed.
void Recordset::openResult(Ref<Connection> connection, std::string source, detail::QueryResult result) {
    m_connection = std::move(connection);
    m_source = std::move(source);
    m_lockType = adLockReadOnly;
    if (result.hasRows) {
        // The database is taken from m_connection, because the parameter was moved from above.
        m_rows->openWith(std::move(result.columns), std::move(result.rows), m_connection->database(), false);
    }
}

void Recordset::close() { m_rows->close(); }

void Recordset::requery() {
    if (!isOpen()) detail::raiseAdo(3704);
    // Rows built in memory have no query to repeat, so they are kept and only the cursor goes back
    // to the first row.
    if (m_source.empty() || !m_connection) {
        m_rows->moveFirst();
        return;
    }
    // open() raises 3705 on an open recordset, so the rows are closed first. It then works from
    // the stored source, connection and lock type.
    m_rows->close();
    open();
}

void Recordset::setActiveConnection(const kt::Variant& connection) {
    const kt::Variant& c = connection.deref();
    if (isOpen()) detail::raiseAdo(3705);
    // Null, Empty and an object variant holding no object all detach the connection.
    if (c.isNull() || c.isEmpty() || (c.isObject() && !c.dispatch())) {
        m_connection = nullptr;
        return;
    }
    if (c.isObject()) {
        // Only this library's own Connection class is accepted, because open() calls its run() and
        // database() directly. Another object raises 3001.
        auto* conn = dynamic_cast<Connection*>(c.dispatch());
        if (!conn) detail::raiseAdo(3001);
        m_connection = Ref<Connection>(conn);
        return;
    }
    if (!c.isString()) detail::raiseAdo(3001);
    // A string makes a new connection for this recordset. It is stored only after it has opened,
    // so a failed open keeps the former connection.
    Ref<Connection> conn(new Connection);
    conn->open(c.bstr().utf8());
    m_connection = conn;
}

// --- values and changes --------------------------------------------------------------------

kt::Variant Recordset::value(const kt::Variant& field) const { return m_rows->value(m_rows->columnIndex(field)); }

void Recordset::setValue(const kt::Variant& field, const kt::Variant& v) { m_rows->setValue(m_rows->columnIndex(field), v); }

// Without a field list nothing is assigned, so a plain Update just saves the pending edit.
// Otherwise it takes either one name with one value or two arrays of equal size.
void Recordset::assignValues(const kt::Variant& fieldList, const kt::Variant& values) {
    const kt::Variant& f = fieldList.deref();
    const kt::Variant& v = values.deref();
    if (f.isMissing()) return;
    if (f.isArray()) {
        if (!v.isArray() || f.array()->size() != v.array()->size()) detail::raiseAdo(3001);
        for (std::size_t i = 0; i < f.array()->size(); ++i) {
            // Names and values are paired by position, not by index, as the arrays may start at
            // different bounds. With names from 0 and values from 1, the first pair is names(0)
            // with values(1).
            const std::int32_t k = f.array()->lowerBound() + static_cast<std::int32_t>(i);
            const std::int32_t j = v.array()->lowerBound() + static_cast<std::int32_t>(i);
            setValue(f.array()->at(k), v.array()->at(j));
        }
        return;
    }
    if (v.isMissing()) detail::raiseAdo(3001);
    setValue(f, v);
}

// Without a field list the new row stays in edit until update() is called or a move saves it. With
// a list, names and values are checked by assignValues() before the save.
void Recordset::addNew(const kt::Variant& fieldList, const kt::Variant& values) {
    m_rows->addNew();
    if (!fieldList.deref().isMissing()) {
        // With values given the new row is saved at once.
        assignValues(fieldList, values);
        m_rows->update();
    }
}

// UpdateBatch comes here too, without a list, so it saves the current row only.
void Recordset::update(const kt::Variant& fieldList, const kt::Variant& values) {
    assignValues(fieldList, values);
    m_rows->update();
}

}  // namespace kt::ado
