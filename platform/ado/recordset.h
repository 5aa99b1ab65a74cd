// Recordset: rows with a cursor (ADODB.Recordset), built in memory or read by SQL.
#pragma once

#include <memory>
#include <string>

#include "common/dispatch.h"
#include "platform/ado/detail/database.h"
#include "platform/ado/detail/rowset.h"

namespace kt::ado {

class Connection;
class Fields;

/// A recordset. Opened without a source it is an empty, updatable set of the
/// fields appended before; opened with SQL text on a connection it holds the rows
/// the query gave (a static cursor: every row is read at once, RecordCount is
/// exact, moving back is allowed). Such a set is read-only with the default lock
/// type; with another lock type and columns from one table, AddNew/Update/Delete
/// write the row back with bound parameters.
///
/// Errors are ComErrors with ADO's numbers and texts (see detail::RowSet).
class Recordset : public kt::Dispatch {
public:
    Recordset();
    ~Recordset() override;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    /// rs("name") = value sets a field's value.
    kt::Variant invoke(kt::DispId id, kt::InvokeKind kind, kt::Args args) override;

    /// Open(source, activeConnection, cursorType, lockType, options): each argument
    /// may be missing; a missing source and connection open in memory.
    void open(const kt::Variant& source = kt::Variant::missing(), const kt::Variant& connection = kt::Variant::missing(),
              int cursorType = adOpenUnspecified, int lockType = adLockUnspecified, int options = adCmdUnspecified);
    /// Opens read-only on the result of a query already run (Connection.Execute).
    void openResult(Ref<Connection> connection, std::string source, detail::QueryResult result);
    void close();
    bool isOpen() const { return m_rows->isOpen(); }

    Ref<Fields> fields() const;
    detail::RowSet& rows() { return *m_rows; }
    const detail::RowSet& rows() const { return *m_rows; }

    /// The value of a field of the current row by name or position.
    kt::Variant value(const kt::Variant& field) const;
    void setValue(const kt::Variant& field, const kt::Variant& v);

    /// AddNew / Update with optional field lists and values (one name and one value,
    /// or arrays of both).
    void addNew(const kt::Variant& fieldList = kt::Variant::missing(), const kt::Variant& values = kt::Variant::missing());
    void update(const kt::Variant& fieldList = kt::Variant::missing(), const kt::Variant& values = kt::Variant::missing());

    /// Runs the source again on its connection and starts at the first row.
    void requery();

    Ref<Connection> activeConnection() const;
    void setActiveConnection(const kt::Variant& connection);

private:
    void assignValues(const kt::Variant& fieldList, const kt::Variant& values);

    std::shared_ptr<detail::RowSet> m_rows;
    Ref<Connection> m_connection;
    std::string m_source;
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = adLockReadOnly;
    int m_cursorLocation = adUseServer;
};

}  // namespace kt::ado
