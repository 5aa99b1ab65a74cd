// RowSet: the data behind a recordset, its fields and its cursor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "platform/ado/adoenums.h"

namespace kt::ado::detail {

class Database;

/// One column: what Fields.Append gave, or what the database said.
struct Column {
    std::string name;
    DataType type = adVariant;
    long definedSize = 0;
    long attributes = adFldUnspecified;
    // Where a database column comes from, for writing changes back; empty for a
    // computed column and for columns of a recordset built in memory.
    std::string schema, table, origin;

    bool isLong() const;
    bool isBinary() const;
    bool isText() const;
    bool nullable() const;
};

using Row = std::vector<kt::Variant>;

/// The rows and the cursor. Shared by a recordset and every Fields and Field object
/// taken from it; all of them see one current row. Every member throws ComError
/// with the error numbers and texts callers of ADO know (3021 no current row, 3265
/// no such field, 3704 closed, 3705 open, 3251 not updatable, 0x80040E21 a value the
/// field cannot hold, ...).
class RowSet {
public:
    // Structure.
    const std::vector<Column>& columns() const { return m_columns; }
    /// The column index for a name (ASCII case ignored) or a number (0-based).
    std::size_t columnIndex(const kt::Variant& nameOrIndex) const;
    std::optional<std::size_t> findColumn(std::string_view name) const;
    /// Fields.Append: only while closed; a duplicate name is an error.
    void appendColumn(Column c);
    void deleteColumn(std::size_t index);
    /// Changes when columns are removed or replaced, so Field objects taken before
    /// notice that their column is gone.
    unsigned generation() const { return m_generation; }

    // Opening and closing.
    bool isOpen() const { return m_open; }
    /// Opens with no source: an empty set of rows in the appended columns.
    void openInMemory();
    /// Opens on rows read from a database; `updatable` when the lock type allows
    /// changes and the columns come from one table.
    void openWith(std::vector<Column> columns, std::vector<Row> rows, std::shared_ptr<Database> db, bool updatable);
    /// Closes; a recordset built in memory keeps its columns, one read from a
    /// database forgets them. An edit in progress is an error (3219).
    void close();

    // Cursor.
    std::size_t recordCount() const;
    bool bof() const;
    bool eof() const;
    /// 1-based position, or adPosBOF / adPosEOF.
    long absolutePosition() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(long count);

    // Values of the current row.
    const kt::Variant& value(std::size_t column) const;
    kt::Variant originalValue(std::size_t column) const;
    /// Converts to the column's type and sets it, starting an edit of the row.
    void setValue(std::size_t column, const kt::Variant& v);
    /// Long fields: the first call of an edit replaces the value, later ones append.
    void appendChunk(std::size_t column, const kt::Variant& data);
    /// Long fields: the next `length` bytes (characters for text) after those read
    /// before; Null when nothing is left.
    kt::Variant getChunk(std::size_t column, long length);
    long actualSize(std::size_t column) const;

    // Changes.
    EditMode editMode() const { return m_edit; }
    bool updatable() const { return m_updatable; }
    void addNew();
    /// Ends the edit; a database-backed set writes the row first.
    void update();
    void cancelUpdate();
    void deleteCurrent();

private:
    void requireOpen() const;
    void requireClosed() const;
    void requireCurrent() const;
    void requireUpdatable() const;
    /// An edit in progress is saved before the cursor moves, as the recordset does.
    void commitBeforeMove();
    void resetChunks();

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    bool m_open = false;
    unsigned m_generation = 1;
    long m_pos = 0;                 // -1 before the first row, rows.size() after the last
    bool m_currentDeleted = false;  // the current row was deleted; the next move goes on from here
    EditMode m_edit = adEditNone;
    long m_posBeforeAdd = 0;
    Row m_original;                 // the row as it was when its edit began
    std::vector<bool> m_dirty;      // columns set in the current edit
    std::vector<bool> m_chunkStarted;
    std::vector<std::size_t> m_chunkRead;
    std::shared_ptr<Database> m_db;
    bool m_updatable = false;
};

/// Converts a value for a column, as assigning Field.Value does: numbers, dates,
/// booleans and text to the column's type; byte arrays (or a string's bytes) for
/// binary columns; Null where the column allows it. Text and bytes longer than a
/// non-long column's defined size are refused (0x80040E21), fixed-length text is
/// padded with spaces.
kt::Variant coerce(const Column& c, const kt::Variant& v);

/// ADO's errors: numbered ones (3021, 3265, ...) and HRESULTs of the provider.
[[noreturn]] void raiseAdo(int number, const char* source = "ADODB.Recordset");
[[noreturn]] void raiseMultiStep(const char* source = "ADODB.Field");

}  // namespace kt::ado::detail
