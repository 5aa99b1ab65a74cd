// Connection: a connection to an SQLite database (ADODB.Connection).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/dispatch.h"
#include "platform/ado/detail/database.h"

namespace kt::ado {

class Recordset;

/// A connection. The connection string is "Data Source=path" (also "Database=",
/// "DBQ=", "Filename=") with optional "Read Only=True" and "FailIfMissing=False"
/// (create the file; without it a missing file is an error), or a plain path. Paths
/// go through kt::mapPath; ":memory:" is a private in-memory database. Provider,
/// user and password are accepted and unused (SQLite has no logins).
class Connection : public kt::Dispatch {
public:
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    void open(const std::string& connectionString = {});
    void close();
    bool isOpen() const { return m_db != nullptr; }

    /// Runs the caller's SQL text; returns an open recordset for the first result set,
    /// or a closed one when no statement gave rows. `recordsAffected` gets the rows
    /// changed. Throws ComError (3709 when closed, SQLite's message on errors).
    Ref<Recordset> execute(const std::string& sql, long* recordsAffected = nullptr);
    /// The same with values bound to the "?" parameters of the first statement, for
    /// callers that build their own commands.
    detail::QueryResult run(const std::string& sql, std::span<const kt::Variant> params = {});

    const std::string& connectionString() const { return m_connectionString; }
    void setConnectionString(std::string s);
    std::shared_ptr<detail::Database> database() const { return m_db; }

    long beginTrans();
    void commitTrans();
    void rollbackTrans();

private:
    std::shared_ptr<detail::Database> m_db;
    std::string m_connectionString;
    long m_transactions = 0;
    int m_commandTimeout = 30;
    int m_connectionTimeout = 15;
    int m_cursorLocation = adUseServer;
};

/// Splits a connection string into the path and options; a string without "=" is
/// a path. Throws ComError(3001) when no path is named.
std::string parseConnectionString(const std::string& text, detail::OpenOptions& options);

}  // namespace kt::ado
