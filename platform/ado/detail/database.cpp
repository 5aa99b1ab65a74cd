// Database.
//
// Contents:
//   opening             - open, the destructor
//   statements          - Statement (prepare, bind, read), execute
//   writing rows back   - insertRow, updateRow, deleteRow
//   declared types      - columnFromDeclaration
#include "platform/ado/detail/database.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/text.h"

namespace kt::ado::detail {

namespace {

constexpr const char* kSource = "ADODB.Connection";

// Call this directly after the failing SQLite call: sqlite3_errmsg describes the connection's
// latest error, which another call could replace. A null handle means SQLite had no memory for
// one.
[[noreturn]] void raiseSqlite(sqlite3* db, const std::string& context = {}) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    kt::raise(kt::E_FAIL, "[SQLite] " + (context.empty() ? message : context + ": " + message), kSource);
}

// Gives year-first text to the whole second, so that text order is time order for four-digit
// years. The OLE date 45292.5 becomes "2024-01-01 12:00:00".
std::string dateText(double oleDate) {
    const std::tm t = kt::fromOleDate(oleDate);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

bool isDateType(DataType t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }

// One prepared statement, finalised when it goes.
class Statement {
public:
    // Compiles the first statement in sql and cuts it off the caller's view, so repeated
    // construction walks through a script: "SELECT 1; SELECT 2" leaves " SELECT 2". Text with only
    // white space or a comment compiles without error to a null statement, which operator bool
    // reports.
    Statement(sqlite3* db, std::string_view& sql) : m_db(db) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, &tail) != SQLITE_OK) raiseSqlite(db);
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalise the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    // The index counts from 1, as SQLite numbers its parameters. Text and blobs are bound with
    // SQLITE_TRANSIENT, which makes SQLite copy them; the local strings here are gone before the
    // statement is stepped.
    void bind(int index, const kt::Variant& value) {
        const kt::Variant& v = value.deref();
        int rc = SQLITE_OK;
        switch (v.type()) {
        case kt::VT_EMPTY:
        case kt::VT_NULL:
        // Automation passes an omitted optional argument as VT_ERROR, so it is bound as NULL like
        // an empty value.
        case kt::VT_ERROR: rc = sqlite3_bind_null(m_stmt, index); break;
        case kt::VT_I2: rc = sqlite3_bind_int64(m_stmt, index, v.i2()); break;
        case kt::VT_I4: rc = sqlite3_bind_int64(m_stmt, index, v.i4()); break;
        case kt::VT_UI1: rc = sqlite3_bind_int64(m_stmt, index, v.ui1()); break;
        // SQLite keeps booleans as integers, so True goes in as 1 and not as Automation's -1, and
        // matches SQL's own TRUE.
        case kt::VT_BOOL: rc = sqlite3_bind_int64(m_stmt, index, v.boolValue() ? 1 : 0); break;
        case kt::VT_R4: rc = sqlite3_bind_double(m_stmt, index, v.r4()); break;
        case kt::VT_R8: rc = sqlite3_bind_double(m_stmt, index, v.r8()); break;
        case kt::VT_DATE: {
            const std::string t = dateText(v.dateValue());
            rc = sqlite3_bind_text(m_stmt, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (v.isByteArray()) {
                const auto& b = v.array()->byteData();
                // An empty array is an empty blob, not NULL.
                rc = b.empty() ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                               : sqlite3_bind_blob64(m_stmt, index, b.data(), b.size(), SQLITE_TRANSIENT);
            } else {
                // Types without a case of their own are stored as the text that changeType makes
                // of them.
                const std::string t = v.isString() ? v.bstr().utf8() : kt::changeType(v, kt::VT_BSTR).bstr().utf8();
                rc = sqlite3_bind_text64(m_stmt, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        }
        if (rc != SQLITE_OK) raiseSqlite(m_db);
    }

    // Steps once; true while a row is there.
    bool step() {
        // Extended result codes are switched on in open, but ROW and DONE are not affected by
        // them. Any other code throws, including a lock that outlasts the busy timeout.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        raiseSqlite(m_db);
    }

    // SQLite lets a value's storage differ from its column's declaration, so the stored type picks
    // the conversion and the declared type only refines it, for booleans and dates.
    kt::Variant read(int i, DataType type) const {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_NULL: return kt::Variant::null();
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(m_stmt, i);
            if (type == adBoolean) return kt::Variant(v != 0);
            // Integers that fit 32 bits become VT_I4; larger ones become doubles. 2147483647 stays
            // an integer, while 3000000000 is returned as a double.
            if (v >= INT32_MIN && v <= INT32_MAX) return kt::Variant(static_cast<std::int32_t>(v));
            return kt::Variant(static_cast<double>(v));
        }
        case SQLITE_FLOAT: return kt::Variant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            // The byte count is asked for after sqlite3_column_text, since that call may convert
            // the value and the count must be that of the UTF-8 form. Passing the length also
            // keeps embedded zero characters.
            std::string text(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)));
            if (isDateType(type)) {
                kt::Variant s(text);
                // Text that does not parse as a date is returned unchanged as a string, even from
                // a date column.
                if (kt::IsDate(s)) return kt::Variant::date(kt::CDate(s));
            }
            return kt::Variant(text);
        }
        default: {
            // For an empty blob SQLite returns a null pointer and a length of 0, which makes an
            // empty range and so an empty byte array.
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, i));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i));
            return kt::Variant::bytes(std::vector<std::uint8_t>(p, p + n));
        }
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A column without a declared type (an expression) takes its type from its first value.
Column columnFromValue(std::string_view name, int storage) {
    switch (storage) {
    case SQLITE_INTEGER: return columnFromDeclaration(name, "INTEGER");
    case SQLITE_FLOAT: return columnFromDeclaration(name, "REAL");
    case SQLITE_BLOB: return columnFromDeclaration(name, "BLOB");
    // A NULL first value also ends here, so such a column is described as text whatever later rows
    // hold.
    default: return columnFromDeclaration(name, "TEXT");
    }
}

const char* textOrEmpty(const char* s) { return s ? s : ""; }

// The columns of a statement's result, with the table each comes from. A column
// without a declared type takes its type from the first row's value when there is one.
void describe(sqlite3_stmt* stmt, int count, bool haveRow, QueryResult& result) {
    // Schema and table are compared together, so tables of the same name in two attached databases
    // count as different.
    std::string table;
    result.singleTable = true;
    for (int i = 0; i < count; ++i) {
        const char* name = textOrEmpty(sqlite3_column_name(stmt, i));
        const char* decl = sqlite3_column_decltype(stmt, i);
        // The value's type can be asked for only while a row is current, which is why execute
        // calls this after the first successful step. With no row, an undeclared column goes
        // through as an empty declaration.
        Column c = decl || !haveRow ? columnFromDeclaration(name, textOrEmpty(decl))
                                    : columnFromValue(name, sqlite3_column_type(stmt, i));
        c.schema = textOrEmpty(sqlite3_column_database_name(stmt, i));
        c.table = textOrEmpty(sqlite3_column_table_name(stmt, i));
        c.origin = textOrEmpty(sqlite3_column_origin_name(stmt, i));
        // Expressions have no table and are passed over, so "SELECT id, 1 + 1 FROM t" still counts
        // as a single-table result.
        if (!c.table.empty()) {
            const std::string qualified = c.schema + "." + c.table;
            if (table.empty()) table = qualified;
            else if (table != qualified) result.singleTable = false;
        }
        result.columns.push_back(std::move(c));
    }
    // A result made of expressions alone has no table to write back to.
    if (table.empty()) result.singleTable = false;
}

// "WHERE rowid = (SELECT rowid FROM t WHERE c1 IS ? AND ... LIMIT 1)": the first row
// whose columns still hold the values read.
std::string rowMatch(const std::string& table, const std::vector<Column>& columns, std::vector<std::size_t>& used) {
    // IS is used because it is true for two NULLs, where "=" would give NULL and never find the
    // row. LIMIT 1 confines the change to one row when several hold identical values.
    std::string where;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].origin.empty()) continue;
        where += where.empty() ? " WHERE " : " AND ";
        where += kt::quoteSqlIdentifier(columns[i].origin) + " IS ?";
        // Records which column each "?" stands for; callers must bind the original values in this
        // order, after any parameters that come earlier in their statement.
        used.push_back(i);
    }
    return " WHERE rowid = (SELECT rowid FROM " + table + where + " LIMIT 1)";
}

// The first column with a table decides, so the answer suits only results whose columns share one
// table. An empty schema name means SQLite's "main" database.
std::string tableOf(const std::vector<Column>& columns) {
    for (const Column& c : columns) {
        if (!c.table.empty()) return kt::quoteSqlIdentifier(c.schema.empty() ? "main" : c.schema) + "." + kt::quoteSqlIdentifier(c.table);
    }
    kt::raise(kt::E_FAIL, "[SQLite] no table to write to", kSource);
}

}  // namespace

// --- opening ----------------------------------------------------------------------------

std::shared_ptr<Database> Database::open(const std::string& path, const OpenOptions& options) {
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Creation needs write access, so read-only wins when both options are set.
    if (options.createIfMissing && !options.readOnly) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message is copied out
        // first, because closing frees the handle that owns it.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        kt::raise(kt::E_FAIL, "[SQLite] " + message + ": " + path, kSource);
    }
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return std::shared_ptr<Database>(new Database(db, path));
}

// sqlite3_close_v2 accepts a handle with unfinalised statements and puts off the real close until
// they are gone.
Database::~Database() { sqlite3_close_v2(m_db); }

// --- statements ---------------------------------------------------------------------------

QueryResult Database::execute(std::string_view sql, std::span<const kt::Variant> params) {
    // Runs the statements in order and keeps the rows of the first one that has result columns.
    // Each is compiled only after the previous one has run, so a script can create a table and
    // then use it. When one throws, the effects of earlier autocommitted statements remain, but no
    // result is returned.
    QueryResult result;
    bool first = true;
    while (!sql.empty()) {
        Statement stmt(m_db, sql);
        if (!stmt) continue;  // white space or a comment
        if (first) {
            const int count = sqlite3_bind_parameter_count(stmt.get());
            // Surplus values are ignored, and parameters without a value stay NULL, which is
            // SQLite's default. The first real statement alone gets values; leading comments do
            // not use up that turn.
            for (int i = 0; i < count && static_cast<std::size_t>(i) < params.size(); ++i) stmt.bind(i + 1, params[i]);
            first = false;
        }
        const int columns = sqlite3_column_count(stmt.get());
        // hasRows records that a result set was captured, not that it holds rows, so an empty
        // first SELECT still keeps a later one from replacing it.
        const bool capture = columns > 0 && !result.hasRows;
        const bool readOnly = sqlite3_stmt_readonly(stmt.get()) != 0;
        bool described = false;
        while (stmt.step()) {
            // Statements whose rows are not wanted are still stepped to the end, so that their
            // work is completed.
            if (!capture) continue;
            if (!described) {
                describe(stmt.get(), columns, true, result);
                described = true;
            }
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) row.push_back(stmt.read(i, result.columns[static_cast<std::size_t>(i)].type));
            result.rows.push_back(std::move(row));
        }
        if (capture) {
            // Without rows the columns still have names and declared types.
            if (!described) describe(stmt.get(), columns, false, result);
            result.hasRows = true;
        }
        if (!readOnly) result.changes += sqlite3_changes(m_db);
    }
    return result;
}

// --- writing rows back -----------------------------------------------------------------------

void Database::insertRow(const std::vector<Column>& columns, const Row& values, const std::vector<bool>& dirty) {
    // Writes only the columns marked dirty, which leaves the rest to the table's defaults.
    // Expression columns have no origin and are skipped; a position beyond the end of dirty counts
    // as unchanged.
    std::string names, marks;
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].origin.empty() || i >= dirty.size() || !dirty[i]) continue;
        names += (names.empty() ? "" : ", ") + kt::quoteSqlIdentifier(columns[i].origin);
        marks += marks.empty() ? "?" : ", ?";
        used.push_back(i);
    }
    // With nothing to set, DEFAULT VALUES is needed because SQLite does not accept empty column
    // and value lists.
    const std::string sql = "INSERT INTO " + tableOf(columns) +
                            (used.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
    // Statement advances the view it is given, so it gets a separate one and the string itself
    // stays whole.
    std::string_view text = sql;
    Statement stmt(m_db, text);
    // used maps the marks back to row positions: if columns 0 and 2 are dirty, parameter 1 takes
    // values[0] and parameter 2 takes values[2].
    for (std::size_t k = 0; k < used.size(); ++k) stmt.bind(static_cast<int>(k + 1), values[used[k]]);
    stmt.step();
}

void Database::updateRow(const std::vector<Column>& columns, const Row& original, const Row& values,
                         const std::vector<bool>& dirty) {
    // Optimistic update: the row is found by the values it had when read, not by a lock. For
    // columns id and name with name dirty, the statement has three parameters, bound in turn to
    // values[1], original[0] and original[1].
    std::string set;
    std::vector<std::size_t> changed, matched;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].origin.empty() || i >= dirty.size() || !dirty[i]) continue;
        set += (set.empty() ? "" : ", ") + kt::quoteSqlIdentifier(columns[i].origin) + " = ?";
        changed.push_back(i);
    }
    // Must come before the count check below, since a row without changes is no conflict.
    if (changed.empty()) return;
    const std::string table = tableOf(columns);
    const std::string sql = "UPDATE " + table + " SET " + set + rowMatch(table, columns, matched);
    std::string_view text = sql;
    Statement stmt(m_db, text);
    // The numbering runs on from the SET values into the WHERE values, in the order their marks
    // stand in the text.
    int index = 1;
    for (std::size_t i : changed) stmt.bind(index++, values[i]);
    for (std::size_t i : matched) stmt.bind(index++, original[i]);
    stmt.step();
    // SQLite counts a matched row even if its new values equal the old ones, so 0 means that no
    // row matched the values read, for instance because another writer changed or deleted it.
    if (sqlite3_changes(m_db) == 0) {
        kt::raise(kt::hresult(0x80040E38), "找不到要更新的行。一些值可能已在最后一次读取后被更改。", "ADODB.Recordset");
    }
}

void Database::deleteRow(const std::vector<Column>& columns, const Row& original) {
    // Finds the row the same way as updateRow, but all parameters belong to the match, so the
    // original values are bound from 1. Of several identical rows only one is deleted.
    std::vector<std::size_t> matched;
    const std::string table = tableOf(columns);
    const std::string sql = "DELETE FROM " + table + rowMatch(table, columns, matched);
    std::string_view text = sql;
    Statement stmt(m_db, text);
    int index = 1;
    for (std::size_t i : matched) stmt.bind(index++, original[i]);
    stmt.step();
    // Nothing deleted means the row no longer holds the values read, and the caller gets the same
    // error as for a failed update.
    if (sqlite3_changes(m_db) == 0) {
        kt::raise(kt::hresult(0x80040E38), "找不到要更新的行。一些值可能已在最后一次读取后被更改。", "ADODB.Recordset");
    }
}

// --- declared types ---------------------------------------------------------------------------

Column columnFromDeclaration(std::string_view name, std::string_view declaredType) {
    constexpr long kLongText = 1073741823, kLongBinary = 2147483647;
    // Checked in order, by the part of the declared type that decides, as SQLite's
    // own affinity rules look for "INT", "CHAR", "BLOB" and so on. A size of 0 is
    // taken from "(n)"; without one the column is a long one.
    struct Rule {
        const char* part;
        DataType type;
        long size;
        DataType unsized;
    };
    // The first part found wins, so longer names must stand before the parts they contain: BIGINT
    // before INT, and DATETIME and TIMESTAMP before DATE and TIME. With INT ahead of BIGINT,
    // 64-bit columns would be reported as adInteger.
    static constexpr Rule kRules[] = {
        {"BIGINT", adBigInt, 8, adBigInt},           {"INT", adInteger, 4, adInteger},
        {"BOOL", adBoolean, 2, adBoolean},           {"BIT", adBoolean, 2, adBoolean},
        {"TEXT", adLongVarWChar, kLongText, adLongVarWChar}, {"CLOB", adLongVarWChar, kLongText, adLongVarWChar},
        {"CHAR", adVarWChar, 0, adLongVarWChar},     {"BINARY", adVarBinary, 0, adLongVarBinary},
        {"BLOB", adLongVarBinary, kLongBinary, adLongVarBinary}, {"REAL", adDouble, 8, adDouble},
        {"FLOA", adDouble, 8, adDouble},             {"DOUB", adDouble, 8, adDouble},
        {"DATETIME", adDBTimeStamp, 16, adDBTimeStamp}, {"TIMESTAMP", adDBTimeStamp, 16, adDBTimeStamp},
        {"DATE", adDBDate, 6, adDBDate},             {"TIME", adDBTime, 6, adDBTime},
        {"NUMERIC", adNumeric, 19, adNumeric},       {"DECIMAL", adNumeric, 19, adNumeric},
    };
    Column c;
    c.name = std::string(name);
    const std::string d = kt::toUpperAscii(declaredType);
    long size = 0;
    // strtol stops at the first character that is not a digit, so "(10,2)" gives 10. Text such as
    // "(MAX)" gives 0 and is treated as having no size.
    if (auto open = d.find('('); open != std::string::npos) size = std::strtol(d.c_str() + open + 1, nullptr, 10);
    // No declared type is a blob to SQLite; an unknown one is kept as text.
    c.type = d.empty() ? adLongVarBinary : adLongVarWChar;
    c.definedSize = d.empty() ? kLongBinary : kLongText;
    for (const Rule& r : kRules) {
        if (d.find(r.part) == std::string::npos) continue;
        // Types with a fixed size ignore the number in brackets: DECIMAL(10,2) is reported with
        // size 19.
        if (r.size > 0) {
            c.type = r.type;
            c.definedSize = r.size;
        } else if (size > 0) {
            // VARCHAR(50) matches CHAR, whose rule has size 0, and becomes adVarWChar with a
            // defined size of 50.
            c.type = r.type;
            c.definedSize = size;
        } else {
            // Without a usable size the long type is taken: plain VARCHAR becomes adLongVarWChar
            // with 1073741823, and VARBINARY becomes adLongVarBinary with 2147483647.
            c.type = r.unsized;
            c.definedSize = r.unsized == adLongVarBinary ? kLongBinary : kLongText;
        }
        break;
    }
    // The long flag follows the size and not the type, so both long limits set it. VARCHAR(50)
    // gets 0x20 + 0x40 + 0x4 = 0x64, and TEXT gets 0xE4. Columns are marked nullable whatever the
    // table's constraints say, as only the declared type is known here.
    c.attributes = adFldIsNullable | adFldMayBeNull | adFldUpdatable | (c.definedSize >= kLongText ? adFldLong : 0);
    return c;
}

}  // namespace kt::ado::detail
