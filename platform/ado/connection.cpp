/*
 * Presents an SQLite database as an automation object, with a member table that maps names and
 * dispatch ids to the methods below. Opening parses the connection string, maps the path and
 * stores a shared Database; a null pointer there is what closed means. Commands and transaction
 * statements alike pass through run, which refuses to work without an open database. Executing a
 * command wraps its result in a new Recordset, which is also handed a reference to this
 * connection.
 */
#include "platform/ado/connection.h"

#include "common/convert.h"
#include "common/paths.h"
#include "platform/ado/guids.h"
#include "platform/ado/recordset.h"

namespace kt::ado {

namespace {

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Other text, an empty value included, counts as false. "-1" is accepted because True is -1 as an
// Automation number.
bool truthy(const std::string& v) {
    return kt::equalsNoCase(v, "true") || kt::equalsNoCase(v, "yes") || v == "1" || v == "-1";
}

}  // namespace

// Text with "=" is read as key=value pairs parted by semicolons; unknown keys are skipped and the
// last of repeated keys wins. In "Data Source=a.db;Read Only=True" the first "=" is at 11, the
// value ends at the semicolon at 16 and the next key starts at 17. Options not named keep the
// values the caller put in.
std::string parseConnectionString(const std::string& text, detail::OpenOptions& options) {
    if (text.find('=') == std::string::npos) {
        const std::string path = trim(text);
        if (path.empty()) detail::raiseAdo(3001, "ADODB.Connection");
        return path;
    }
    std::string path;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = trim(std::string_view(text).substr(i, eq - i));
        std::size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        std::string value;
        // A quoted value may hold semicolons and keeps its outer spaces. Without a closing quote
        // it runs to the end of the text; anything between the closing quote and the next
        // semicolon is dropped.
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            const std::size_t close = text.find(text[j], j + 1);
            value = text.substr(j + 1, close == std::string::npos ? std::string::npos : close - j - 1);
            j = close == std::string::npos ? text.size() : close + 1;
            const std::size_t semi = text.find(';', j);
            i = semi == std::string::npos ? text.size() : semi + 1;
        } else {
            const std::size_t semi = text.find(';', j);
            value = trim(std::string_view(text).substr(j, semi == std::string::npos ? std::string::npos : semi - j));
            i = semi == std::string::npos ? text.size() : semi + 1;
        }
        if (kt::equalsNoCase(key, "Data Source") || kt::equalsNoCase(key, "DataSource") || kt::equalsNoCase(key, "Database") ||
            kt::equalsNoCase(key, "DBQ") || kt::equalsNoCase(key, "Filename")) {
            path = value;
        } else if (kt::equalsNoCase(key, "Read Only") || kt::equalsNoCase(key, "ReadOnly")) {
            options.readOnly = truthy(value);
        } else if (kt::equalsNoCase(key, "Mode")) {
            // This writes the same flag as the read-only keys, so when both are given the later
            // one decides.
            options.readOnly = kt::equalsNoCase(value, "Read");
        } else if (kt::equalsNoCase(key, "FailIfMissing")) {
            // The sense is reversed here: a value that truthy does not accept lets the file be
            // created.
            options.createIfMissing = !truthy(value);
        }
    }
    if (path.empty()) detail::raiseAdo(3001, "ADODB.Connection");
    return path;
}

const kt::TypeInfo& Connection::info() {
    using kt::Args;
    using kt::Variant;
    auto i4 = [](long v) { return Variant(static_cast<std::int32_t>(v)); };
    static const kt::TypeInfo t = kt::Members<Connection>("_Connection", kIidConnection)
        .prop("ConnectionString", kt::DISPID_VALUE, kt::VT_BSTR, [](Connection& s) { return Variant(s.m_connectionString); },
              [](Connection& s, Variant& v) { s.setConnectionString(v.bstr().utf8()); })
        .sub("Open", 1,
             {kt::opt("ConnectionString", kt::VT_BSTR, Variant("")), kt::opt("UserID", kt::VT_BSTR, Variant("")),
              kt::opt("Password", kt::VT_BSTR, Variant("")), kt::opt("Options", kt::VT_I4, Variant(-1))},
             [](Connection& s, Args a) { s.open(a[0].bstr().utf8()); })
        .sub("Close", 2, {}, [](Connection& s, Args) { s.close(); })
        .method("Execute", 3,
                {kt::in("CommandText", kt::VT_BSTR), kt::optRef("RecordsAffected", kt::VT_VARIANT),
                 kt::opt("Options", kt::VT_I4, Variant(-1))},
                kt::VT_DISPATCH,
                [](Connection& s, Args a) {
                    long affected = 0;
                    Ref<Recordset> rs = s.execute(a[0].bstr().utf8(), &affected);
                    // Set only after execute returns, so a failing command leaves the caller's
                    // argument as it was.
                    a[1] = Variant(static_cast<std::int32_t>(affected));
                    return Variant(rs);
                })
        .get("State", 4, kt::VT_I4, [i4](Connection& s) { return i4(s.isOpen() ? adStateOpen : adStateClosed); })
        .method("BeginTrans", 5, {}, kt::VT_I4, [i4](Connection& s, Args) { return i4(s.beginTrans()); })
        .sub("CommitTrans", 6, {}, [](Connection& s, Args) { s.commitTrans(); })
        .sub("RollbackTrans", 7, {}, [](Connection& s, Args) { s.rollbackTrans(); })
        .get("Provider", 8, kt::VT_BSTR, [](Connection&) { return Variant("SQLite"); })
        .get("Version", 9, kt::VT_BSTR, [](Connection&) { return Variant("2.8"); })
        .prop("CommandTimeout", 10, kt::VT_I4, [i4](Connection& s) { return i4(s.m_commandTimeout); },
              [](Connection& s, Variant& v) { s.m_commandTimeout = v.i4(); })
        .prop("ConnectionTimeout", 11, kt::VT_I4, [i4](Connection& s) { return i4(s.m_connectionTimeout); },
              [](Connection& s, Variant& v) { s.m_connectionTimeout = v.i4(); })
        .prop("CursorLocation", 12, kt::VT_I4, [i4](Connection& s) { return i4(s.m_cursorLocation); },
              [](Connection& s, Variant& v) { s.m_cursorLocation = v.i4(); })
        .build();
    return t;
}

void Connection::setConnectionString(std::string s) {
    if (isOpen()) detail::raiseAdo(3705, "ADODB.Connection");
    m_connectionString = std::move(s);
}

// An empty argument reuses the stored string. A string given here is stored before the database is
// opened, so after a failed open the connection stays closed but remembers it.
void Connection::open(const std::string& connectionString) {
    if (isOpen()) detail::raiseAdo(3705, "ADODB.Connection");
    if (!connectionString.empty()) m_connectionString = connectionString;
    detail::OpenOptions options;
    // Seconds become milliseconds, 30 giving 30000; with 0 SQLite does not wait for a lock. The
    // value is taken once here, so a later change of CommandTimeout takes effect at the next open.
    options.busyTimeoutMs = m_commandTimeout > 0 ? m_commandTimeout * 1000 : 0;
    const std::string path = parseConnectionString(m_connectionString, options);
    // ":memory:" is SQLite's own name for a database without a file, so it must reach SQLite
    // unmapped.
    const std::string file = path == ":memory:" ? path : kt::mapPath(path).string();
    m_db = detail::Database::open(file, options);
    m_transactions = 0;
}

void Connection::close() {
    if (!isOpen()) detail::raiseAdo(3704, "ADODB.Connection");
    // Recordsets read from this connection keep the database until they go.
    m_db.reset();
    // The count starts afresh for the next open. SQLite rolls back a transaction still pending
    // when the last holder of the database lets it go.
    m_transactions = 0;
}

detail::QueryResult Connection::run(const std::string& sql, std::span<const kt::Variant> params) {
    if (!isOpen()) detail::raiseAdo(3709, "ADODB.Connection");
    return m_db->execute(sql, params);
}

Ref<Recordset> Connection::execute(const std::string& sql, long* recordsAffected) {
    detail::QueryResult result = run(sql);
    // Read before the result is moved into the recordset below.
    if (recordsAffected) *recordsAffected = result.changes;
    Ref<Recordset> rs(new Recordset);
    rs->openResult(Ref<Connection>(this), sql, std::move(result));
    return rs;
}

// The count rises only once BEGIN has succeeded. SQLite refuses a BEGIN inside a transaction, so a
// second call throws and the count stays at 1.
long Connection::beginTrans() {
    run("BEGIN");
    return ++m_transactions;
}

void Connection::commitTrans() {
    // Only beginTrans raises this count; a BEGIN sent as SQL text through execute does not.
    if (m_transactions == 0) detail::raiseAdo(3219, "ADODB.Connection");
    run("COMMIT");
    // Lowered only after COMMIT succeeds: when a lock makes it fail, the transaction is still open
    // and the caller can commit again or roll back.
    --m_transactions;
}

void Connection::rollbackTrans() {
    if (m_transactions == 0) detail::raiseAdo(3219, "ADODB.Connection");
    run("ROLLBACK");
    --m_transactions;
}

}  // namespace kt::ado
