// FlexGrid
//   shape and cells      - rows, columns, fixed parts, text, colours, sizes, alignment
//   current cell, scroll - Row/Col moves with their notifications, TopRow, ensureVisible
//   geometry             - pixel sizes of columns and rows, cell rectangles, hit test
//   painting             - border, fixed and visible rows only, scroll bar
//   input                - mouse on cells and on the scroll bar, wheel, keys, focus
#include "flexgrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/comerror.h"
#include "common/convert.h"
#include "platform/forms/application.h"
#include "platform/forms/painter.h"
#include "platform/forms/screen.h"

namespace kt::grid {

namespace {

// Passed as the error source with each error raised in the grid.
constexpr const char* kSource = "MSFlexGrid";
constexpr forms::Color kWhite = 0xFFFFFF;
constexpr forms::Color kGridLine = 0xC0C0C0;
constexpr forms::Color kFixedLine = 0x808080;
constexpr forms::Color kShadow = 0x808080;
constexpr forms::Color kDarkShadow = 0x404040;
constexpr forms::Color kLight = 0xE0E0E0;
constexpr forms::Color kEmptyArea = 0x808080;
constexpr forms::Color kTrack = 0xF0F0F0;
constexpr forms::Color kFocus = 0x00000000;

// One scale, read from the X axis, serves column widths, row heights and mouse positions, so
// painting and hit testing agree.
float twipsPerPixel() { return forms::app().screen().twipsPerPixelX(); }

// Zero or less gives 0, which the grid treats as hidden. A positive size never rounds away: at 15
// twips per pixel, 5 twips rounds to 0 and is raised to 1.
int toPx(int twips) { return twips <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(twips / twipsPerPixel()))); }

}  // namespace

FlexGrid::FlexGrid(GridListener& listener) : m_listener(listener) { resize(2, 2); }

// --- shape and cells ------------------------------------------------------------------------

void FlexGrid::resize(int rows, int cols) {
    // Cells lie row by row in one flat vector, so a new column count changes nearly every index
    // and the cells must be moved to a new vector.
    std::vector<Cell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    const int keepRows = std::min(rows, m_rows), keepCols = std::min(cols, m_cols);
    // Only the top-left block common to both shapes survives. The source index still uses the old
    // m_cols, so the members are updated after this loop.
    if (!m_cells.empty()) {
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepCols; ++c)
                cells[static_cast<std::size_t>(r) * cols + c] = std::move(m_cells[static_cast<std::size_t>(r) * m_cols + c]);
    }
    m_cells = std::move(cells);
    m_rows = rows;
    m_cols = cols;
    // New rows and columns get -1, the mark for the default size; existing ones keep theirs.
    m_rowHeight.resize(static_cast<std::size_t>(rows), -1);
    m_colWidth.resize(static_cast<std::size_t>(cols), -1);
    m_colAlign.resize(static_cast<std::size_t>(cols), static_cast<int>(Alignment::General));
    // The current cell is pulled back inside the new shape without notifying the listener; with no
    // rows or columns it rests at 0.
    m_row = std::clamp(m_row, 0, std::max(0, rows - 1));
    m_col = std::clamp(m_col, 0, std::max(0, cols - 1));
    // Must follow the resizing of m_rowHeight, because maxTopRow measures rows. It returns at
    // least m_fixedRows, which keeps the clamp bounds in order.
    m_topRow = std::clamp(m_topRow, m_fixedRows, maxTopRow());
    update();
}

void FlexGrid::setRows(int rows) {
    // The fixed rows must exist, since fixedHeightPx reads their heights without a check; lower
    // the fixed count before shrinking below it.
    if (rows < 0 || rows < m_fixedRows) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    if (rows != m_rows) resize(rows, m_cols);
}

void FlexGrid::setCols(int cols) {
    if (cols < 0 || cols < m_fixedCols) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    if (cols != m_cols) resize(m_rows, cols);
}

void FlexGrid::setFixedRows(int n) {
    // All rows may be fixed (n equal to m_rows); m_topRow then equals m_rows and the loops over
    // scrolling rows run zero times.
    if (n < 0 || n > m_rows) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_fixedRows = n;
    // The current cell is left alone, so it can now lie in a fixed row; keyDown allows for that.
    m_topRow = std::clamp(m_topRow, m_fixedRows, maxTopRow());
    update();
}

void FlexGrid::setFixedCols(int n) {
    if (n < 0 || n > m_cols) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_fixedCols = n;
    update();
}

void FlexGrid::clear() {
    // Resets the text and colours only. Shape, sizes, alignments, scroll position and current cell
    // stay as they are.
    for (Cell& c : m_cells) c = Cell{};
    update();
}

void FlexGrid::checkRow(int row) const {
    if (row < 0 || row >= m_rows) raiseVb(381, "无效的行值", kSource);
}

void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= m_cols) raiseVb(381, "无效的列值", kSource);
}

// Both indexes are checked because a bad column could still hit a valid element: with 3 columns,
// (0, 3) would be index 3, which is cell (1, 0).
FlexGrid::Cell& FlexGrid::cell(int row, int col) {
    checkRow(row);
    checkCol(col);
    return m_cells[static_cast<std::size_t>(row) * m_cols + col];
}

const FlexGrid::Cell& FlexGrid::cell(int row, int col) const {
    checkRow(row);
    checkCol(col);
    return m_cells[static_cast<std::size_t>(row) * m_cols + col];
}

// The reference points into m_cells, so it does not survive a resize; copy the text if it has to.
const std::string& FlexGrid::text(int row, int col) const { return cell(row, col).text; }

void FlexGrid::setText(int row, int col, std::string text) {
    Cell& c = cell(row, col);
    // Writing the same text again causes no repaint.
    if (c.text == text) return;
    c.text = std::move(text);
    update();
}

forms::Color FlexGrid::foreColor(int row, int col) const {
    const forms::Color c = cell(row, col).fore;
    // The default is resolved on reading, here to black, so the cell itself keeps the marker.
    return c == kDefaultColor ? 0 : c;
}

void FlexGrid::setForeColor(int row, int col, forms::Color color) {
    cell(row, col).fore = color;
    update();
}

forms::Color FlexGrid::backColor(int row, int col) const {
    const forms::Color c = cell(row, col).back;
    if (c != kDefaultColor) return c;
    // An uncoloured cell takes its colour from its position, so changing the fixed counts
    // recolours it without touching the cell.
    return row < m_fixedRows || col < m_fixedCols ? forms::SystemColor::ButtonFace : kWhite;
}

void FlexGrid::setBackColor(int row, int col, forms::Color color) {
    cell(row, col).back = color;
    update();
}

int FlexGrid::colWidth(int col) const {
    checkCol(col);
    const int w = m_colWidth[static_cast<std::size_t>(col)];
    // Any negative stored width means the default; 0 is a real width and hides the column.
    return w < 0 ? kDefaultColWidth : w;
}

void FlexGrid::setColWidth(int col, int twips) {
    checkCol(col);
    // -1 is accepted and returns the column to the default width.
    if (twips < -1) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_colWidth[static_cast<std::size_t>(col)] = twips;
    update();
}

int FlexGrid::rowHeight(int row) const {
    checkRow(row);
    const int h = m_rowHeight[static_cast<std::size_t>(row)];
    return h < 0 ? kDefaultRowHeight : h;
}

void FlexGrid::setRowHeight(int row, int twips) {
    checkRow(row);
    if (twips < -1) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_rowHeight[static_cast<std::size_t>(row)] = twips;
    // Taller or shorter rows change how far the grid can scroll. m_topRow is corrected directly
    // here, so the listener gets no scrolled() call, unlike in setTopRow.
    m_topRow = std::clamp(m_topRow, m_fixedRows, maxTopRow());
    update();
}

Alignment FlexGrid::colAlignment(int col) const {
    checkCol(col);
    return static_cast<Alignment>(m_colAlign[static_cast<std::size_t>(col)]);
}

void FlexGrid::setColAlignment(int col, int alignment) {
    checkCol(col);
    // The upper bound matters to paintRow, which turns the value into indexes of two three-entry
    // tables once General has been replaced.
    if (alignment < 0 || alignment > static_cast<int>(Alignment::General)) raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_colAlign[static_cast<std::size_t>(col)] = alignment;
    update();
}

void FlexGrid::update() {
    // Without a site there is nothing to repaint, so setters also work on a grid that has not been
    // placed.
    if (forms::Site* s = site()) s->invalidate();
}

// --- current cell and scrolling --------------------------------------------------------------

void FlexGrid::moveTo(int row, int col) {
    // Moving to the current cell raises no notifications.
    if (row == m_row && col == m_col) return;
    // Sent while m_row and m_col still name the old cell, so the handler can read or store what is
    // being left.
    m_listener.leaveCell();
    // A LeaveCell handler may have moved the cell or reshaped the grid itself.
    if (row >= m_rows || col >= m_cols) return;
    m_row = row;
    m_col = col;
    update();
    // Both calls come after the new position is stored, so handlers that read the current cell see
    // the new one.
    m_listener.enterCell();
    m_listener.rowColChange();
}

void FlexGrid::setRow(int row) {
    checkRow(row);
    moveTo(row, m_col);
}

void FlexGrid::setCol(int col) {
    checkCol(col);
    moveTo(m_row, col);
}

// Walks up from the last row for as long as whole rows fit in the body. With 10 rows of 16 px, 1
// of them fixed, and a 64 px body, rows 9 to 6 fill it exactly and the result is 6.
int FlexGrid::maxTopRow() const {
    const int avail = bodyHeightPx();
    int t = m_rows, used = 0;
    while (t > m_fixedRows && used + rowPx(t - 1) <= avail) used += rowPx(--t);
    // The last row is in view from t on; a last row taller than the area is shown from itself.
    return std::max(m_fixedRows, std::min(t, m_rows - 1));
}

void FlexGrid::setTopRow(int row) {
    checkRow(row);
    // A valid row too far down is not an error: it is reduced to the last useful top row, so the
    // grid does not scroll past its end.
    const int top = std::clamp(row, m_fixedRows, std::max(m_fixedRows, maxTopRow()));
    if (top == m_topRow) return;
    m_topRow = top;
    update();
    // Raised only for a real change, so calls that end at the same top row stay silent.
    m_listener.scrolled();
}

int FlexGrid::pageRows() const {
    const int avail = bodyHeightPx();
    int n = 0, used = 0;
    // Counts rows that fit completely from the current top row; with uneven heights the result
    // changes as the grid scrolls.
    for (int r = m_topRow; r < m_rows && used + rowPx(r) <= avail; ++r, ++n) used += rowPx(r);
    // At least 1, so the page keys still move when the first row is taller than the body.
    return std::max(1, n);
}

void FlexGrid::ensureVisible(int row) {
    // Fixed rows do not scroll, so there is nothing to bring into view.
    if (row < m_fixedRows || row >= m_rows) return;
    // A row above the view becomes the top row; one below it is scrolled up just far enough to
    // fit.
    if (row < m_topRow) {
        setTopRow(row);
        return;
    }
    const int avail = bodyHeightPx();
    int used = 0;
    for (int r = m_topRow; r <= row; ++r) used += rowPx(r);
    // The row already fits completely, so the view stays still.
    if (used <= avail) return;
    // The smallest top row from which `row` fits.
    int top = row;
    // With 16 px rows, a 64 px body, top row 1 and target row 7, this adds rows 6, 5 and 4 and
    // stops at top = 4. A row taller than the body becomes the top row itself.
    used = rowPx(row);
    while (top > m_fixedRows && used + rowPx(top - 1) <= avail) used += rowPx(--top);
    setTopRow(top);
}

// --- geometry --------------------------------------------------------------------------------

int FlexGrid::colPx(int col) const {
    // No range check, unlike colWidth: callers pass indexes they have already bounded.
    const int w = m_colWidth[static_cast<std::size_t>(col)];
    return toPx(w < 0 ? kDefaultColWidth : w);
}

int FlexGrid::rowPx(int row) const {
    const int h = m_rowHeight[static_cast<std::size_t>(row)];
    return toPx(h < 0 ? kDefaultRowHeight : h);
}

int FlexGrid::fixedHeightPx() const {
    int h = 0;
    for (int r = 0; r < m_fixedRows; ++r) h += rowPx(r);
    return h;
}

forms::Rect FlexGrid::clientRect() const {
    // Without a site the size counts as zero, and a control smaller than its border gives an empty
    // area, not a negative one.
    const forms::Size s = site() ? site()->sizePixels() : forms::Size{};
    return {kBorder, kBorder, std::max(0, s.width - 2 * kBorder), std::max(0, s.height - 2 * kBorder)};
}

int FlexGrid::bodyHeightPx() const { return std::max(0, clientRect().height - fixedHeightPx()); }

bool FlexGrid::hasScrollBar() const {
    // Measured from the first scrolling row and not from m_topRow, so scrolling cannot make the
    // bar appear or vanish.
    const int avail = bodyHeightPx();
    int used = 0;
    for (int r = m_fixedRows; r < m_rows; ++r) {
        used += rowPx(r);
        if (used > avail) return true;
    }
    return false;
}

int FlexGrid::colX(int col) const {
    int x = 0;
    // Columns do not scroll, so the position is a plain sum. Passing m_cols gives the total width,
    // which mouseDown uses.
    for (int c = 0; c < col; ++c) x += colPx(c);
    return x;
}

int FlexGrid::rowY(int row) const {
    if (row < m_fixedRows) {
        int y = 0;
        for (int r = 0; r < row; ++r) y += rowPx(r);
        return y;
    }
    int y = fixedHeightPx();
    if (row >= m_topRow) {
        for (int r = m_topRow; r < row; ++r) y += rowPx(r);
    } else {
        // Rows scrolled out above the view get positions above the body: with one 16 px fixed row
        // and top row 5, row 3 is at 16 - 32 = -16.
        for (int r = row; r < m_topRow; ++r) y -= rowPx(r);
    }
    return y;
}

forms::Rect FlexGrid::cellRect(int row, int col) const {
    checkRow(row);
    checkCol(col);
    // In pixels relative to the area inside the border, and not clipped: the cell may be partly or
    // wholly out of view.
    return {colX(col), rowY(row), colPx(col), rowPx(row)};
}

forms::Point FlexGrid::toClientPx(float xTwips, float yTwips) const {
    const float tpp = twipsPerPixel();
    // floor keeps points just outside negative: at 15 twips per pixel, -5 twips becomes -1, where
    // a plain cast would give 0 and count as inside.
    return {static_cast<int>(std::floor(xTwips / tpp)) - kBorder, static_cast<int>(std::floor(yTwips / tpp)) - kBorder};
}

void FlexGrid::hitTest(forms::Point p, int& row, int& col) const {
    // Finds the nearest cell, not just a hit: points past the last row or column give the last
    // one, and an empty grid gives 0, 0. Callers that need a real hit must test the bounds
    // themselves.
    row = std::max(0, m_rows - 1);
    int y = 0;
    bool inFixed = false;
    // Fixed rows are tried first because they stay at the top whatever m_topRow is.
    for (int r = 0; r < m_fixedRows && !inFixed; ++r) {
        if (p.y < y + rowPx(r)) {
            row = r;
            inFixed = true;
        } else {
            y += rowPx(r);
        }
    }
    if (!inFixed) {
        const int bottom = clientRect().height;
        for (int r = m_topRow; r < m_rows && y < bottom; ++r) {
            // Assigned before the test, so a point below everything ends on the last row that
            // begins inside the client area.
            row = r;
            if (p.y < y + rowPx(r)) break;
            y += rowPx(r);
        }
    }
    col = std::max(0, m_cols - 1);
    int x = 0;
    for (int c = 0; c < m_cols; ++c) {
        // Hidden columns are passed over, so a point left of the grid gives the first shown
        // column.
        if (colPx(c) > 0 && p.x < x + colPx(c)) { col = c; break; }
        x += colPx(c);
    }
}

// --- painting --------------------------------------------------------------------------------

void FlexGrid::paintRow(forms::Painter& p, int row, int y, int clientWidth) const {
    const forms::Rect client = clientRect();
    const int h = rowPx(row);
    const forms::Font font = site() ? site()->font() : forms::Font{};
    int x = 0;
    for (int c = 0; c < m_cols && x < clientWidth; ++c) {
        const int w = colPx(c);
        if (w == 0) continue;
        // Indexes m_cells directly, without the checks in cell(); paint only passes rows that
        // exist.
        const Cell& cl = m_cells[static_cast<std::size_t>(row) * m_cols + c];
        const bool fixed = row < m_fixedRows || c < m_fixedCols;
        // The last column may be cut by the edge or the scroll bar; fills stop there, while x
        // still advances by the full width.
        const int visibleWidth = std::min(w, clientWidth - x);
        const forms::Rect r{client.left + x, client.top + y, visibleWidth, h};
        p.fillRect(r, backColor(row, c));
        // Grid lines on the right and bottom edge of each cell.
        const forms::Color line = fixed ? kFixedLine : kGridLine;
        // A column that is cut off has no right edge in view, so no line is drawn for it.
        if (x + w <= clientWidth) p.fillRect({r.left + w - 1, r.top, 1, h}, line);
        p.fillRect({r.left, r.top + h - 1, visibleWidth, 1}, line);
        // White top and left edges give fixed cells a raised look.
        if (fixed) {
            p.fillRect({r.left, r.top, visibleWidth, 1}, kWhite);
            p.fillRect({r.left, r.top, 1, h - 1}, kWhite);
        }
        if (!cl.text.empty() && w > 4) {
            int align = m_colAlign[static_cast<std::size_t>(c)];
            if (align == static_cast<int>(Alignment::General))
                // General alignment: what reads as a number (the runtime's own test) goes right.
                align = IsNumeric(Variant(cl.text)) ? static_cast<int>(Alignment::RightCenter) : static_cast<int>(Alignment::LeftCenter);
            // An alignment is horizontal * 3 + vertical: 7 gives 7 / 3 = 2, Right, and 7 % 3 = 1,
            // VCenter.
            static constexpr int kH[] = {forms::TextFlag::Left, forms::TextFlag::HCenter, forms::TextFlag::Right};
            static constexpr int kV[] = {forms::TextFlag::Top, forms::TextFlag::VCenter, forms::TextFlag::Bottom};
            const forms::Rect textRect{client.left + x + 3, client.top + y + 1, w - 7, h - 3};
            // Text never runs into the neighbouring cell: a value wider than its
            // column is cut at the column's edge. A column cut by the grid's edge
            // keeps its padding there, so right-aligned text stays clear of the frame.
            const forms::Rect clip{textRect.left, textRect.top, std::min(textRect.width, clientWidth - x - 7), textRect.height};
            // The 7 pixels of padding can use up a narrow column entirely, in which case its text
            // is skipped.
            if (clip.width > 0)
                p.drawText(clip, cl.text, font, cl.fore == kDefaultColor ? forms::Color(0) : cl.fore,
                           kH[align / 3] | kV[align % 3]);
        }
        // Drawn after the background and text so the frame stays on top; it is thicker and black
        // while the grid has the focus.
        if (row == m_row && c == m_col && !fixed) {
            p.drawRect({r.left, r.top, visibleWidth - 1, h - 1}, m_focused ? kFocus : kShadow, m_focused ? 2 : 1);
        }
        x += w;
    }
}

// The one source of the bar's layout for painting, pressing and dragging, so these cannot
// disagree. Its rectangles include the border offset, unlike the points hitTest takes.
FlexGrid::ScrollBarParts FlexGrid::scrollBarParts() const {
    const forms::Rect client = clientRect();
    ScrollBarParts s;
    s.bar = {client.right() - kScrollBar, client.top, kScrollBar, client.height};
    // In a very low grid the two arrow buttons share the height and do not overlap.
    s.up = {s.bar.left, s.bar.top, kScrollBar, std::min(kScrollBar, client.height / 2)};
    s.down = {s.bar.left, s.bar.bottom() - s.up.height, kScrollBar, s.up.height};
    const int track = std::max(0, s.bar.height - 2 * s.up.height);
    const int range = std::max(0, maxTopRow() - m_fixedRows);
    const int page = pageRows();
    // The thumb's share of the track is the page's share of the rows: track 100, page 5 and range
    // 15 give 100 * 5 / 20 = 25. It is kept at 12 pixels or more where the track allows.
    const int len = range == 0 ? track : std::max(std::min(12, track), track * page / (range + page));
    // The thumb travels only the track left over by its own length: with 75 pixels free, range 15
    // and 6 rows scrolled, it sits at 75 * 6 / 15 = 30.
    const int pos = range == 0 ? 0 : (track - len) * (m_topRow - m_fixedRows) / range;
    s.thumb = {s.bar.left, s.up.bottom() + pos, kScrollBar, len};
    return s;
}

void FlexGrid::paintScrollBar(forms::Painter& p) const {
    const ScrollBarParts s = scrollBarParts();
    p.fillRect(s.bar, kTrack);
    // Light top and left edges with dark bottom and right ones make the part look raised.
    auto button = [&](const forms::Rect& r) {
        p.fillRect(r, forms::SystemColor::ButtonFace);
        p.fillRect({r.left, r.top, r.width, 1}, kWhite);
        p.fillRect({r.left, r.top, 1, r.height}, kWhite);
        p.fillRect({r.left, r.bottom() - 1, r.width, 1}, kDarkShadow);
        p.fillRect({r.right() - 1, r.top, 1, r.height}, kDarkShadow);
    };
    button(s.up);
    button(s.down);
    button(s.thumb);
    // Arrows: small triangles drawn line by line.
    const int cx = s.bar.left + kScrollBar / 2;
    // Line i is 2 * i + 1 pixels wide (1, 3, 5, 7); the up arrow grows downwards from its tip and
    // the down arrow upwards.
    for (int i = 0; i < 4; ++i) {
        p.fillRect({cx - i, s.up.top + s.up.height / 2 - 2 + i, 2 * i + 1, 1}, 0);
        p.fillRect({cx - i, s.down.top + s.down.height / 2 + 1 - i, 2 * i + 1, 1}, 0);
    }
}

void FlexGrid::paint(forms::Painter& p) {
    const int W = p.width(), H = p.height();
    const forms::Rect client = clientRect();
    // Fills everything first; whatever the rows do not cover later keeps this colour.
    p.fillRect({0, 0, W, H}, kEmptyArea);
    // The sunken border.
    p.fillRect({0, 0, W, 1}, kShadow);
    p.fillRect({0, 0, 1, H}, kShadow);
    p.fillRect({1, 1, W - 2, 1}, kDarkShadow);
    p.fillRect({1, 1, 1, H - 2}, kDarkShadow);
    p.fillRect({0, H - 1, W, 1}, kWhite);
    p.fillRect({W - 1, 0, 1, H}, kWhite);
    p.fillRect({1, H - 2, W - 2, 1}, kLight);
    p.fillRect({W - 2, 1, 1, H - 2}, kLight);

    const bool bar = hasScrollBar();
    // Rows are painted only up to the scroll bar, so the bar never hides the end of a cell's text.
    const int clientWidth = client.width - (bar ? kScrollBar : 0);
    // Counts the rows drawn by this paint, fixed ones included; rows out of view are not visited.
    m_paintedRows = 0;
    int y = 0;
    for (int r = 0; r < m_fixedRows && y < client.height; ++r, ++m_paintedRows) {
        paintRow(p, r, y, clientWidth);
        y += rowPx(r);
    }
    // Continues at the y reached by the fixed rows, which puts m_topRow directly below them.
    for (int r = m_topRow; r < m_rows && y < client.height; ++r, ++m_paintedRows) {
        paintRow(p, r, y, clientWidth);
        y += rowPx(r);
    }
    if (bar) paintScrollBar(p);
}

// --- input -----------------------------------------------------------------------------------

void FlexGrid::mouseDown(const forms::MouseEvent& e) {
    const forms::Point pt = toClientPx(e.x, e.y);
    // Stored before the listener is called, so a handler can ask which cell is under the pointer.
    hitTest(pt, m_mouseRow, m_mouseCol);
    if (hasScrollBar() && scrollBarParts().bar.contains({pt.x + kBorder, pt.y + kBorder})) {
        const ScrollBarParts s = scrollBarParts();
        // The bar's rectangles are in control pixels, so the border taken off by toClientPx is
        // added back.
        const forms::Point q{pt.x + kBorder, pt.y + kBorder};
        // The arrows move one row, a press on the track one page, and a press on the thumb only
        // records the grab point. The row limits keep the argument valid for checkRow in
        // setTopRow.
        if (s.up.contains(q)) setTopRow(std::max(m_fixedRows, m_topRow - 1));
        else if (s.down.contains(q)) setTopRow(std::min(m_rows - 1, m_topRow + 1));
        else if (s.thumb.contains(q)) m_thumbGrab = q.y - s.thumb.top;
        else if (q.y < s.thumb.top) setTopRow(std::max(m_fixedRows, m_topRow - pageRows()));
        else setTopRow(std::min(m_rows - 1, m_topRow + pageRows()));
        // Presses on the scroll bar are the grid's own business and are not passed to the
        // listener.
        return;
    }
    // Comes before the move, so the handler still sees the old current cell while the mouse cell
    // is already the new one.
    m_listener.mouseDown(e);
    if (e.button == forms::MouseButton::Left && m_rows > m_fixedRows && m_cols > m_fixedCols) {
        const forms::Rect cl = clientRect();
        // hitTest also returns a cell for points in the empty area, so the point is tested against
        // the real extent of the cells before the current cell moves.
        const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < colX(m_cols) && pt.y < rowY(m_mouseRow) + rowPx(m_mouseRow) &&
                            pt.x < cl.width && pt.y < cl.height;
        // A press on a fixed row or column leaves the current cell where it is.
        if (inside && m_mouseRow >= m_fixedRows && m_mouseCol >= m_fixedCols) moveTo(m_mouseRow, m_mouseCol);
    }
}

void FlexGrid::mouseMove(const forms::MouseEvent& e) {
    const forms::Point pt = toClientPx(e.x, e.y);
    // A value of 0 or more means the thumb is being dragged; it is the distance from the thumb's
    // top to the pointer, which keeps the thumb from jumping under it.
    if (m_thumbGrab >= 0) {
        const ScrollBarParts s = scrollBarParts();
        const int track = s.down.top - s.up.bottom() - s.thumb.height;
        const int range = maxTopRow() - m_fixedRows;
        if (track > 0 && range > 0) {
            // Clamped so that dragging beyond either end holds the grid at its first or last
            // position.
            const int pos = std::clamp(pt.y + kBorder - m_thumbGrab - s.up.bottom(), 0, track);
            // The reverse of the thumb position in scrollBarParts: at pixel 32 of 75 with range
            // 15, 32 * 15 / 75 = 6.4 rounds to 6 rows below the first.
            setTopRow(m_fixedRows + static_cast<int>(std::lround(double(pos) * range / track)));
        }
        return;
    }
    hitTest(pt, m_mouseRow, m_mouseCol);
    m_listener.mouseMove(e);
}

void FlexGrid::mouseUp(const forms::MouseEvent& e) {
    if (m_thumbGrab >= 0) {
        // -1 ends the drag; the release belongs to the scroll bar and is not reported.
        m_thumbGrab = -1;
        return;
    }
    m_listener.mouseUp(e);
}

void FlexGrid::click() { m_listener.clicked(); }

void FlexGrid::dblClick() { m_listener.dblClicked(); }

void FlexGrid::mouseWheel(const forms::MouseWheelEvent& e) {
    // Three rows per 120 units, upwards for a positive delta: 120 gives -3 and 40 gives -1.
    // Integer division drops small movements, so 30 gives 0.
    const int steps = -e.delta * 3 / 120;
    // The clamp keeps the row valid for checkRow; setTopRow then applies the tighter limit of
    // maxTopRow.
    if (steps != 0 && m_rows > m_fixedRows) setTopRow(std::clamp(m_topRow + steps, m_fixedRows, std::max(m_fixedRows, m_rows - 1)));
}

void FlexGrid::keyDown(forms::KeyEvent& e) {
    int code = e.keyCode, shift = e.shift;
    // The listener goes first and may replace the key or set it to 0 to cancel it; the result is
    // handed back through the event.
    m_listener.keyDown(code, shift);
    e.keyCode = code;
    if (code == 0 || m_rows <= m_fixedRows || m_cols <= m_fixedCols) return;
    // Columns of width 0 are hidden: the keys step over them.
    auto shownCol = [&](int from, int step) {
        for (int c = from; c >= m_fixedCols && c < m_cols; c += step)
            if (colPx(c) > 0) return c;
        // No shown column in that direction; the callers then keep the current column.
        return -1;
    };
    // The current cell may lie in the fixed part, so movement starts from the first scrolling cell
    // at the earliest.
    int row = std::max(m_row, m_fixedRows), col = std::max(m_col, m_fixedCols);
    const bool ctrl = (shift & forms::ShiftState::Ctrl) != 0;
    switch (code) {
    case forms::KeyCode::Up: row = std::max(m_fixedRows, row - 1); break;
    case forms::KeyCode::Down: row = std::min(m_rows - 1, row + 1); break;
    case forms::KeyCode::PageUp: row = std::max(m_fixedRows, row - pageRows()); break;
    case forms::KeyCode::PageDown: row = std::min(m_rows - 1, row + pageRows()); break;
    case forms::KeyCode::Left: if (int c = shownCol(col - 1, -1); c >= 0) col = c; break;
    case forms::KeyCode::Right: if (int c = shownCol(col + 1, 1); c >= 0) col = c; break;
    case forms::KeyCode::Home:
        // Home and End change only the column; with Ctrl they also go to the first or last row.
        if (ctrl) row = m_fixedRows;
        if (int c = shownCol(m_fixedCols, 1); c >= 0) col = c;
        break;
    case forms::KeyCode::End:
        if (ctrl) row = m_rows - 1;
        if (int c = shownCol(m_cols - 1, -1); c >= 0) col = c;
        break;
    // Other keys leave both the current cell and the scroll position alone.
    default: return;
    }
    moveTo(row, col);
    // Uses m_row, not row, because handlers called by moveTo may have changed the position. It
    // also runs when the cell did not move, so a cursor key brings a cell scrolled away by the
    // wheel back into view.
    ensureVisible(m_row);
}

// Passed by reference, so the listener can change the character.
void FlexGrid::keyPress(int& ascii) { m_listener.keyPress(ascii); }

void FlexGrid::keyUp(forms::KeyEvent& e) {
    int code = e.keyCode, shift = e.shift;
    m_listener.keyUp(code, shift);
    e.keyCode = code;
}

void FlexGrid::focusChanged(bool gained) {
    m_focused = gained;
    // The current cell's frame depends on the focus, so it has to be redrawn.
    update();
    m_listener.focusChanged(gained);
}

}  // namespace kt::grid
