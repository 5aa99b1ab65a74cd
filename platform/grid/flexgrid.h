// FlexGrid: the grid's model and its painted face (a SiteView), without any toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/color.h"
#include "platform/forms/events.h"
#include "platform/forms/geometry.h"
#include "platform/forms/site.h"

namespace kt::grid {

/// What the grid tells its owner (the automation class) while the user works in it.
/// Every call runs synchronously; keyDown/keyPress may change their arguments (a
/// KeyCode or KeyAscii of 0 stops the grid's own handling).
class GridListener {
public:
    virtual ~GridListener() = default;
    virtual void leaveCell() {}
    virtual void enterCell() {}
    virtual void rowColChange() {}
    virtual void scrolled() {}
    virtual void clicked() {}
    virtual void dblClicked() {}
    virtual void keyDown(int& /*keyCode*/, int& /*shift*/) {}
    virtual void keyPress(int& /*keyAscii*/) {}
    virtual void keyUp(int& /*keyCode*/, int& /*shift*/) {}
    virtual void mouseDown(const forms::MouseEvent&) {}
    virtual void mouseMove(const forms::MouseEvent&) {}
    virtual void mouseUp(const forms::MouseEvent&) {}
    virtual void focusChanged(bool /*gained*/) {}
};

/// Alignment of a column's text (ColAlignment), by its script number.
enum class Alignment : int {
    LeftTop = 0, LeftCenter = 1, LeftBottom = 2,
    CenterTop = 3, CenterCenter = 4, CenterBottom = 5,
    RightTop = 6, RightCenter = 7, RightBottom = 8,
    General = 9,  ///< left, numbers right; vertically centred
};

/// A grid of text cells with fixed rows at the top and fixed columns at the left,
/// the current cell, column widths and row heights in twips, per-cell colours, and a
/// vertical scroll position (TopRow, the first non-fixed row in view).
///
/// Geometry: the grid has a sunken border of kBorder pixels; cell positions
/// (cellRect, CellLeft/CellTop of the automation class) are measured from the client
/// origin inside that border. A column or row takes round(twips / twips per pixel)
/// pixels, its grid lines (right and bottom) included; a width of 0 hides it. When
/// the rows do not fit, a vertical scroll bar of kScrollBar pixels takes the right
/// edge of the client area. Painting draws the fixed rows and then only the rows from
/// TopRow that fit, so the cost of a paint does not grow with the number of rows.
///
/// Indexes outside the grid throw kt::ComError (error 381 "无效的行值" / "无效的列值");
/// impossible sizes (negative counts or widths, more fixed rows than rows) error 380.
class FlexGrid : public forms::SiteView {
public:
    static constexpr forms::Color kDefaultColor = 0xFFFFFFFFu;  ///< "the grid's default"
    static constexpr int kBorder = 2;
    static constexpr int kScrollBar = 16;
    static constexpr int kDefaultColWidth = 960;  // twips
    static constexpr int kDefaultRowHeight = 285;

    explicit FlexGrid(GridListener& listener);

    // --- shape -------------------------------------------------------------------
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    /// Keeps the cells that stay; new cells are empty.
    void setRows(int rows);
    void setCols(int cols);
    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }
    void setFixedRows(int n);
    void setFixedCols(int n);
    /// Empties every cell's text and colours; rows, columns and sizes stay.
    void clear();

    // --- cells -------------------------------------------------------------------
    const std::string& text(int row, int col) const;
    void setText(int row, int col, std::string text);
    forms::Color foreColor(int row, int col) const;
    void setForeColor(int row, int col, forms::Color color);
    forms::Color backColor(int row, int col) const;
    void setBackColor(int row, int col, forms::Color color);

    /// Twips; setting -1 returns to the default.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    Alignment colAlignment(int col) const;
    void setColAlignment(int col, int alignment);

    // --- current cell and scrolling ----------------------------------------------------
    int row() const { return m_row; }
    int col() const { return m_col; }
    /// Makes the cell current; when it changes: leaveCell, the move, enterCell,
    /// rowColChange. Any row or column of the grid (fixed ones too) may be set.
    void setRow(int row);
    void setCol(int col);
    int topRow() const { return m_topRow; }
    /// Scrolls so that `row` is the first non-fixed row in view, as far as the rows
    /// below allow; raises scrolled when it moved.
    void setTopRow(int row);
    /// Scrolls the least amount that brings `row` fully into view.
    void ensureVisible(int row);
    /// The row and column under the pointer at the last mouse event; past the last
    /// row or column, the last one.
    int mouseRow() const { return m_mouseRow; }
    int mouseCol() const { return m_mouseCol; }

    // --- geometry (pixels of the site) --------------------------------------------------
    /// The cell's rectangle relative to the client origin (inside the border), as it
    /// is painted now; a row scrolled out of view lies outside the client area.
    forms::Rect cellRect(int row, int col) const;
    /// The client area inside the border, relative to the site.
    forms::Rect clientRect() const;
    /// Whether the scroll bar is shown at the current size.
    bool hasScrollBar() const;
    /// Rows painted by the last paint (fixed ones included).
    int paintedRows() const { return m_paintedRows; }

    // --- SiteView ----------------------------------------------------------------------------
    void paint(forms::Painter& painter) override;
    void mouseDown(const forms::MouseEvent& e) override;
    void mouseMove(const forms::MouseEvent& e) override;
    void mouseUp(const forms::MouseEvent& e) override;
    void click() override;
    void dblClick() override;
    void mouseWheel(const forms::MouseWheelEvent& e) override;
    void keyDown(forms::KeyEvent& e) override;
    void keyPress(int& ascii) override;
    void keyUp(forms::KeyEvent& e) override;
    void focusChanged(bool gained) override;

private:
    struct Cell {
        std::string text;
        forms::Color fore = kDefaultColor;
        forms::Color back = kDefaultColor;
    };
    Cell& cell(int row, int col);
    const Cell& cell(int row, int col) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    void resize(int rows, int cols);
    void moveTo(int row, int col);
    void update();

    int colPx(int col) const;
    int rowPx(int row) const;
    int fixedHeightPx() const;
    /// Height in pixels left for the non-fixed rows.
    int bodyHeightPx() const;
    int maxTopRow() const;
    /// Non-fixed rows that fit from TopRow.
    int pageRows() const;
    int colX(int col) const;
    int rowY(int row) const;
    void hitTest(forms::Point clientPx, int& row, int& col) const;
    forms::Point toClientPx(float xTwips, float yTwips) const;

    struct ScrollBarParts {
        forms::Rect bar, up, down, thumb;
    };
    ScrollBarParts scrollBarParts() const;
    void paintScrollBar(forms::Painter& p) const;
    void paintRow(forms::Painter& p, int row, int y, int clientWidth) const;

    GridListener& m_listener;
    int m_rows = 2;
    int m_cols = 2;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    std::vector<Cell> m_cells;
    std::vector<int> m_colWidth;  // twips, -1 default
    std::vector<int> m_rowHeight;
    std::vector<int> m_colAlign;
    int m_row = 1;
    int m_col = 1;
    int m_topRow = 1;
    int m_mouseRow = 0;
    int m_mouseCol = 0;
    int m_paintedRows = 0;
    bool m_focused = false;
    int m_thumbGrab = -1;  // pointer offset into the thumb while it is dragged
};

}  // namespace kt::grid
