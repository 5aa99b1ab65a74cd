// RowSet.
//
// Contents:
//   errors              - raiseAdo and the texts of ADO's error numbers
//   columns             - kinds of types, coerce
//   structure           - columnIndex, appendColumn, deleteColumn
//   opening, cursor     - openInMemory, openWith, close, moves
//   values and chunks   - value, setValue, appendChunk, getChunk, actualSize
//   changes             - addNew, update, cancelUpdate, deleteCurrent
#include "platform/ado/detail/rowset.h"

#include <cmath>

#include "common/codepage.h"
#include "common/comerror.h"
#include "common/convert.h"
#include "common/dispatch.h"
#include "platform/ado/detail/database.h"

namespace kt::ado::detail {

// --- errors ------------------------------------------------------------------------

namespace {

const char* adoText(int number) {
    switch (number) {
    case 3001: return "参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。";
    case 3021: return "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。";
    case 3219: return "在此上下文中不允许操作。";
    case 3251: return "当前记录集不支持更新。这可能是提供程序的限制，也可能是选定锁定类型的限制。";
    case 3265: return "在对应所需名称或序数的集合中，未找到项目。";
    case 3367: return "无法追加，对象已经在集合中。";
    case 3704: return "对象关闭时，不允许操作。";
    case 3705: return "对象打开时，不允许操作。";
    case 3709: return "连接无法用于执行此操作。在此上下文中它可能已被关闭或无效。";
    default: return "";
    }
}

}  // namespace

void raiseAdo(int number, const char* source) { kt::raise(kt::vbErrorHr(number), adoText(number), source); }

void raiseMultiStep(const char* source) {
    kt::raise(kt::hresult(0x80040E21), "多步操作产生错误。请检查每一步的状态值。", source);
}

// --- columns ---------------------------------------------------------------------------

bool Column::isLong() const {
    // ADO's adFldUnspecified is -1, which has every bit set, so the flag test must be skipped for
    // it. Otherwise a column appended without attributes would count as long and escape the size
    // checks in coerce.
    return type == adLongVarChar || type == adLongVarWChar || type == adLongVarBinary ||
           (attributes != adFldUnspecified && (attributes & adFldLong) != 0);
}

bool Column::isBinary() const { return type == adBinary || type == adVarBinary || type == adLongVarBinary; }

bool Column::isText() const {
    switch (type) {
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
    case adGUID:
        return true;
    default:
        return false;
    }
}

bool Column::nullable() const {
    // Unspecified attributes count as nullable, so a column appended with no flags takes Null.
    // Once flags are given, one of the two Null flags must be among them.
    return attributes == adFldUnspecified || (attributes & (adFldIsNullable | adFldMayBeNull)) != 0;
}

namespace {

bool isDateType(DataType t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }

// Replaces any ComError of the conversion by the one multi-step error, so a value that does not
// fit fails alike for every target type.
kt::Variant convertOrFail(const kt::Variant& v, kt::VarType to) {
    try {
        return kt::changeType(v, to);
    } catch (const kt::ComError&) {
        raiseMultiStep();
    }
}

}  // namespace

kt::Variant coerce(const Column& c, const kt::Variant& value) {
    const kt::Variant& v = value.deref();
    if (v.isNull() || v.isEmpty()) {
        if (!c.nullable()) raiseMultiStep();
        return kt::Variant::null();
    }
    if (c.isBinary()) {
        std::vector<std::uint8_t> bytes;
        if (v.isByteArray()) {
            bytes = v.array()->byteData();
        } else if (v.isString()) {
            // A string goes in as its raw bytes, two for each character, so "abc" uses 6 bytes of
            // the defined size.
            const std::string& raw = v.bstr().bytes();
            bytes.assign(raw.begin(), raw.end());
        } else {
            raiseMultiStep();
        }
        if (!c.isLong() && c.definedSize > 0 && bytes.size() > static_cast<std::size_t>(c.definedSize)) raiseMultiStep();
        return kt::Variant::bytes(std::move(bytes));
    }
    if (c.isText()) {
        kt::Variant s = v.isString() ? v : convertOrFail(v, kt::VT_BSTR);
        const std::size_t length = s.bstr().length();
        if (!c.isLong() && c.definedSize > 0 && length > static_cast<std::size_t>(c.definedSize)) raiseMultiStep();
        // Pads in two-byte little-endian units. For definedSize 5 and "ab", 3 * 2 = 6 zero bytes
        // are appended, then offsets 4, 6 and 8 get the space and the high bytes stay 0. Testing
        // length < definedSize also keeps the unsigned subtraction from wrapping.
        if ((c.type == adChar || c.type == adWChar) && c.definedSize > 0 && length < static_cast<std::size_t>(c.definedSize)) {
            s.bstr().bytes().append((static_cast<std::size_t>(c.definedSize) - length) * 2, '\0');
            std::string& raw = s.bstr().bytes();
            for (std::size_t i = length * 2; i < raw.size(); i += 2) raw[i] = ' ';
        }
        return s;
    }
    if (isDateType(c.type)) {
        if (v.type() == kt::VT_DATE) return v;
        try {
            return kt::Variant::date(kt::CDate(v));
        } catch (const kt::ComError&) {
            raiseMultiStep();
        }
    }
    switch (c.type) {
    case adSmallInt:
    case adTinyInt: return convertOrFail(v, kt::VT_I2);
    case adInteger:
    case adUnsignedSmallInt: return convertOrFail(v, kt::VT_I4);
    case adUnsignedTinyInt: return convertOrFail(v, kt::VT_UI1);
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt: {
        // Without a 64-bit variant, wide integers are kept as doubles once they leave 32 bits.
        const double d = std::nearbyint(convertOrFail(v, kt::VT_R8).r8());
        // The value is already rounded, so the range test sees a whole number and the cast cannot
        // overflow: 2147483647.4 becomes 2147483647 and stays an integer, while 3000000000 is
        // returned as a double. In the default rounding mode ties go to the even neighbour, 2.5 to
        // 2.
        if (d >= -2147483648.0 && d <= 2147483647.0) return kt::Variant(static_cast<std::int32_t>(d));
        return kt::Variant(d);
    }
    case adSingle: return convertOrFail(v, kt::VT_R4);
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric: return convertOrFail(v, kt::VT_R8);
    case adBoolean: return convertOrFail(v, kt::VT_BOOL);
    default: return v;
    }
}

// --- structure ---------------------------------------------------------------------------

std::optional<std::size_t> RowSet::findColumn(std::string_view name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (kt::equalsNoCase(m_columns[i].name, name)) return i;
    }
    return std::nullopt;
}

// A string is looked up as a name even when it holds digits, so "0" is not a position. Numbers are
// range-checked, then cut to a whole index: with 3 columns, 2.9 gives 2, while 3 and -0.5 raise
// 3265.
std::size_t RowSet::columnIndex(const kt::Variant& key) const {
    const kt::Variant& k = key.deref();
    if (k.isString()) {
        if (auto i = findColumn(k.bstr().utf8())) return *i;
        raiseAdo(3265);
    }
    if (k.isNumber()) {
        const double d = kt::changeType(k, kt::VT_R8).r8();
        if (d >= 0 && d < static_cast<double>(m_columns.size())) return static_cast<std::size_t>(d);
    }
    raiseAdo(3265);
}

void RowSet::appendColumn(Column c) {
    if (m_open) raiseAdo(3219);
    if (c.name.empty()) raiseAdo(3001);
    if (findColumn(c.name)) raiseAdo(3367);
    m_columns.push_back(std::move(c));
}

void RowSet::deleteColumn(std::size_t index) {
    if (m_open) raiseAdo(3219);
    if (index >= m_columns.size()) raiseAdo(3265);
    // A closed set has no rows, so no row has to lose a cell. Later columns move down one index,
    // which is why m_generation is raised: every Field taken earlier turns stale, even one whose
    // column stays.
    m_columns.erase(m_columns.begin() + static_cast<long>(index));
    ++m_generation;
}

// --- opening and the cursor ------------------------------------------------------------

void RowSet::openInMemory() {
    if (m_open) raiseAdo(3705);
    if (m_columns.empty()) raiseAdo(3001);
    m_rows.clear();
    // With no database, update and deleteCurrent change only m_rows. m_generation is left alone
    // because the columns are the ones already appended, so Field objects taken before the open
    // keep working.
    m_db.reset();
    m_updatable = true;
    m_open = true;
    m_pos = 0;
    m_edit = adEditNone;
    m_currentDeleted = false;
    resetChunks();
}

void RowSet::openWith(std::vector<Column> columns, std::vector<Row> rows, std::shared_ptr<Database> db, bool updatable) {
    if (m_open) raiseAdo(3705);
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_db = std::move(db);
    m_updatable = updatable;
    m_open = true;
    m_pos = 0;
    m_edit = adEditNone;
    m_currentDeleted = false;
    // All columns are replaced, so Field objects of the earlier structure must turn stale even if
    // the new set has a column at their index.
    ++m_generation;
    resetChunks();
}

void RowSet::close() {
    requireOpen();
    // A move saves a pending edit, but closing refuses it: the caller has to call update or
    // cancelUpdate first.
    if (m_edit != adEditNone) raiseAdo(3219);
    m_open = false;
    m_rows.clear();
    if (m_db) {
        m_columns.clear();
        m_db.reset();
        ++m_generation;
    }
}

void RowSet::requireOpen() const {
    if (!m_open) raiseAdo(3704);
}

void RowSet::requireClosed() const {
    if (m_open) raiseAdo(3705);
}

void RowSet::requireCurrent() const {
    requireOpen();
    // After a delete m_pos already indexes the following row and would pass the range test. The
    // flag keeps that row from being read or changed as the current one until a move settles on
    // it.
    if (m_currentDeleted || m_pos < 0 || m_pos >= static_cast<long>(m_rows.size())) raiseAdo(3021);
}

void RowSet::requireUpdatable() const {
    if (!m_updatable) raiseAdo(3251);
}

void RowSet::resetChunks() {
    m_chunkStarted.assign(m_columns.size(), false);
    m_chunkRead.assign(m_columns.size(), 0);
}

std::size_t RowSet::recordCount() const {
    requireOpen();
    return m_rows.size();
}

bool RowSet::bof() const {
    requireOpen();
    return m_rows.empty() || m_pos < 0;
}

bool RowSet::eof() const {
    requireOpen();
    return m_rows.empty() || m_pos >= static_cast<long>(m_rows.size());
}

long RowSet::absolutePosition() const {
    requireOpen();
    if (bof()) return adPosBOF;
    if (eof()) return adPosEOF;
    return m_pos + 1;
}

void RowSet::commitBeforeMove() {
    // If the database refuses the row, update throws and nothing after it runs. The cursor and the
    // edit stay as they were, so the caller can correct the row or call cancelUpdate.
    if (m_edit != adEditNone) update();
    m_currentDeleted = false;
    resetChunks();
}

void RowSet::moveFirst() {
    requireOpen();
    commitBeforeMove();
    m_pos = 0;
}

void RowSet::moveLast() {
    requireOpen();
    commitBeforeMove();
    m_pos = m_rows.empty() ? 0 : static_cast<long>(m_rows.size()) - 1;
}

void RowSet::moveNext() {
    requireOpen();
    if (eof()) raiseAdo(3021);
    const bool deleted = m_currentDeleted;
    commitBeforeMove();
    // After a delete the following row already sits at the current position.
    if (!deleted) ++m_pos;
}

void RowSet::movePrevious() {
    requireOpen();
    if (bof()) raiseAdo(3021);
    commitBeforeMove();
    // This needs no correction after a delete: if the row at index 2 was deleted, m_pos is still
    // 2, and 1 is the row before it.
    --m_pos;
}

void RowSet::move(long count) {
    requireOpen();
    if ((count > 0 && eof()) || (count < 0 && bof())) raiseAdo(3021);
    const bool deleted = m_currentDeleted;
    commitBeforeMove();
    // A deleted row's successor has already slid into m_pos, so a forward move is one step
    // shorter. With 5 rows and index 2 deleted, move(2) gives 2 + 2 - 1 = 3, the second row after
    // the deleted one; move(-1) gives 1. Targets past an end are then clamped to -1 or the row
    // count.
    long target = m_pos + count - (deleted && count > 0 ? 1 : 0);
    if (target < 0) target = -1;
    if (target > static_cast<long>(m_rows.size())) target = static_cast<long>(m_rows.size());
    m_pos = target;
}

// --- values and chunks --------------------------------------------------------------------

const kt::Variant& RowSet::value(std::size_t column) const {
    requireCurrent();
    if (column >= m_columns.size()) raiseAdo(3265);
    return m_rows[static_cast<std::size_t>(m_pos)][column];
}

kt::Variant RowSet::originalValue(std::size_t column) const {
    const kt::Variant& v = value(column);
    if (m_edit == adEditInProgress && column < m_original.size()) return m_original[column];
    if (m_edit == adEditAdd) return kt::Variant::null();
    return v;
}

void RowSet::setValue(std::size_t column, const kt::Variant& v) {
    requireCurrent();
    requireUpdatable();
    if (column >= m_columns.size()) raiseAdo(3265);
    // Converting before the edit state is touched means a refused value leaves the row, m_edit and
    // m_dirty as they were.
    kt::Variant converted = coerce(m_columns[column], v);
    Row& row = m_rows[static_cast<std::size_t>(m_pos)];
    // The first change keeps a copy of the whole row: updateRow and deleteRow find the record by
    // these values, and cancelUpdate puts them back. An added row is already in adEditAdd, so it
    // gets no original.
    if (m_edit == adEditNone) {
        m_original = row;
        m_dirty.assign(m_columns.size(), false);
        m_edit = adEditInProgress;
    }
    row[column] = std::move(converted);
    m_dirty[column] = true;
}

void RowSet::appendChunk(std::size_t column, const kt::Variant& data) {
    requireCurrent();
    if (column >= m_columns.size()) raiseAdo(3265);
    const Column& c = m_columns[column];
    if (!c.isLong()) raiseAdo(3001, "ADODB.Field");
    const kt::Variant& d = data.deref();
    if (d.isNull() || d.isEmpty()) return;
    const kt::Variant& current = value(column);
    // With "old" stored, the chunks "ab" and "cd" give "ab" and then "abcd": the first call finds
    // m_chunkStarted false and begins from nothing, the second adds to the current value.
    const bool replace = !m_chunkStarted[column] || current.isNull();
    kt::Variant next;
    if (c.isBinary()) {
        std::vector<std::uint8_t> bytes;
        if (!replace && current.isByteArray()) bytes = current.array()->byteData();
        const std::string raw = d.isByteArray() ? std::string() : d.rawBytes();
        if (d.isByteArray()) {
            const auto& add = d.array()->byteData();
            bytes.insert(bytes.end(), add.begin(), add.end());
        } else {
            bytes.insert(bytes.end(), raw.begin(), raw.end());
        }
        next = kt::Variant::bytes(std::move(bytes));
    } else {
        kt::BStr text = replace || !current.isString() ? kt::BStr() : current.bstr();
        text.bytes() += (d.isString() ? d : convertOrFail(d, kt::VT_BSTR)).bstr().bytes();
        next = kt::Variant(std::move(text));
    }
    // setValue checks that the set is updatable, starts the edit and marks the column dirty. The
    // chunk flag is set only afterwards, so if this chunk is refused the flag does not change.
    setValue(column, next);
    m_chunkStarted[column] = true;
}

kt::Variant RowSet::getChunk(std::size_t column, long length) {
    const kt::Variant& v = value(column);
    const Column& c = m_columns[column];
    if (!c.isLong()) raiseAdo(3001, "ADODB.Field");
    if (length < 0) raiseAdo(3001, "ADODB.Field");
    if (v.isNull()) return kt::Variant::null();
    // Counts bytes for binary values and characters for text. Moves, addNew, cancelUpdate and
    // deletes set it back to 0; update does not, so reading goes on across a save.
    std::size_t& offset = m_chunkRead[column];
    if (v.isByteArray()) {
        const auto& bytes = v.array()->byteData();
        if (offset >= bytes.size()) return kt::Variant::null();
        const std::size_t n = std::min(bytes.size() - offset, static_cast<std::size_t>(length));
        std::vector<std::uint8_t> part(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + n));
        offset += n;
        return kt::Variant::bytes(std::move(part));
    }
    const kt::Variant text = v.isString() ? v : convertOrFail(v, kt::VT_BSTR);
    const std::string& raw = text.bstr().bytes();
    const std::size_t chars = raw.size() / 2;
    if (offset >= chars) return kt::Variant::null();
    // Reading "abcdef" 4 at a time, min(6, 4) gives "abcd", min(2, 4) gives "ef", and then offset
    // 6 reaches chars and the result is Null. Offsets are doubled because the string holds two
    // bytes a character.
    const std::size_t n = std::min(chars - offset, static_cast<std::size_t>(length));
    kt::BStr part = kt::BStr::fromBytes(raw.substr(offset * 2, n * 2));
    offset += n;
    return kt::Variant(std::move(part));
}

long RowSet::actualSize(std::size_t column) const {
    const kt::Variant& v = value(column);
    if (v.isNull() || v.isEmpty()) return 0;
    if (v.isByteArray()) return static_cast<long>(v.array()->byteData().size());
    const Column& c = m_columns[column];
    const kt::Variant s = v.isString() ? v : kt::changeType(v, kt::VT_BSTR);
    // Unicode columns count two bytes a character; the others their bytes in the ANSI code page.
    if (c.type == adBSTR || c.type == adWChar || c.type == adVarWChar || c.type == adLongVarWChar || c.type == adVariant) {
        return static_cast<long>(s.bstr().length() * 2);
    }
    if (c.isText()) return static_cast<long>(kt::toAcp(s.bstr().utf8()).size());
    return c.definedSize;
}

// --- changes ---------------------------------------------------------------------------

void RowSet::addNew() {
    requireOpen();
    requireUpdatable();
    if (m_edit != adEditNone) update();
    m_posBeforeAdd = m_pos;
    m_rows.emplace_back(m_columns.size(), kt::Variant::null());
    m_pos = static_cast<long>(m_rows.size()) - 1;
    m_currentDeleted = false;
    m_edit = adEditAdd;
    m_original.clear();
    m_dirty.assign(m_columns.size(), false);
    resetChunks();
}

void RowSet::update() {
    requireOpen();
    if (m_edit == adEditNone) return;
    const Row& row = m_rows[static_cast<std::size_t>(m_pos)];
    if (m_db) {
        // The database decides first; a refused row stays in its edit.
        if (m_edit == adEditAdd) m_db->insertRow(m_columns, row, m_dirty);
        else m_db->updateRow(m_columns, m_original, row, m_dirty);
    }
    m_edit = adEditNone;
    m_original.clear();
    m_chunkStarted.assign(m_columns.size(), false);
}

void RowSet::cancelUpdate() {
    requireOpen();
    if (m_edit == adEditAdd) {
        // With 3 rows and the cursor at 1, addNew put its row at index 3. It is erased while m_pos
        // still points at it, and only then does the cursor return to 1.
        m_rows.erase(m_rows.begin() + m_pos);
        m_pos = std::min(m_posBeforeAdd, static_cast<long>(m_rows.size()));
    } else if (m_edit == adEditInProgress) {
        m_rows[static_cast<std::size_t>(m_pos)] = m_original;
    }
    m_edit = adEditNone;
    m_original.clear();
    resetChunks();
}

void RowSet::deleteCurrent() {
    requireCurrent();
    requireUpdatable();
    // A row still being added is not in the database, so dropping it from m_rows is enough. The
    // cursor goes back to its place before addNew, and no deleted row is left to step over.
    if (m_edit == adEditAdd) {
        cancelUpdate();
        return;
    }
    // deleteRow searches by stored values, and unsaved changes exist only in m_rows, so during an
    // edit m_original is the version to look for. The reference may point into m_rows, so it must
    // be used before the erase; if the database throws, the row stays.
    const Row& original = m_edit == adEditInProgress ? m_original : m_rows[static_cast<std::size_t>(m_pos)];
    if (m_db) m_db->deleteRow(m_columns, original);
    m_rows.erase(m_rows.begin() + m_pos);
    m_edit = adEditNone;
    m_original.clear();
    m_currentDeleted = true;
    resetChunks();
}

}  // namespace kt::ado::detail
