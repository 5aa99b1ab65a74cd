// Database: an open SQLite database and the statements run on it.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/detail/rowset.h"

struct sqlite3;

namespace kt::ado::detail {

/// How a connection string asks for its file.
struct OpenOptions {
    bool readOnly = false;
    bool createIfMissing = false;
    int busyTimeoutMs = 30000;
};

/// The result of running SQL text: the first result set, if any statement gave one.
struct QueryResult {
    bool hasRows = false;        // a statement returned columns
    std::vector<Column> columns;
    std::vector<Row> rows;
    long changes = 0;            // rows changed by the statements
    bool singleTable = false;    // every column that has an origin comes from one table
};

/// An SQLite database. The SQL text run on it is the caller's, as a connection runs
/// its caller's commands; the values this service writes itself (changed rows) are
/// always bound as parameters, never written into SQL text.
class Database {
public:
    /// Opens a file (":memory:" for a private in-memory database). Throws ComError
    /// with SQLite's message when it cannot (a missing file unless createIfMissing).
    static std::shared_ptr<Database> open(const std::string& path, const OpenOptions& options);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs every statement of `sql` in order; parameters ("?") of the first
    /// statement are bound to `params`. Text columns read as strings, blobs as byte
    /// arrays, NULL as Null; columns declared as dates read as dates when the text is
    /// one. Throws ComError (E_FAIL, "[SQLite] " + message) on an error; statements
    /// before it stay done unless a transaction is rolled back.
    QueryResult execute(std::string_view sql, std::span<const kt::Variant> params = {});

    /// Writes a changed row back to the table its columns come from: insertRow
    /// inserts the dirty columns of `values` (a row of defaults when none is dirty);
    /// updateRow sets the dirty columns of the first row whose columns still hold
    /// `original`; deleteRow deletes that row. Throws ComError, 0x80040E38 when the
    /// row is no longer there.
    void insertRow(const std::vector<Column>& columns, const Row& values, const std::vector<bool>& dirty);
    void updateRow(const std::vector<Column>& columns, const Row& original, const Row& values, const std::vector<bool>& dirty);
    void deleteRow(const std::vector<Column>& columns, const Row& original);

    sqlite3* handle() const { return m_db; }
    const std::string& path() const { return m_path; }

private:
    Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
    sqlite3* m_db;
    std::string m_path;
};

/// The column description SQLite's declared type gives ("VARCHAR(50)" → adVarWChar, 50).
Column columnFromDeclaration(std::string_view name, std::string_view declaredType);

}  // namespace kt::ado::detail
