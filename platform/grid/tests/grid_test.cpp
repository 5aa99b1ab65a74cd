// The grid control headless, painted by the framework's software painter:
//   cells        - TextMatrix and Text read back and shown in their cells, Clear
//   current cell - moved by click and by keys, with the events in order; MouseRow/Col
//   painting     - cell colours, the geometry of the current cell after scrolling,
//                  10,000 rows of which only those in view are painted
//   scrolling    - wheel, scroll bar and TopRow
//   errors       - bad rows, columns and sizes: automation errors, nothing changed
#include <gtest/gtest.h>

#include <algorithm>

#include "common/comerror.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/softwarepainter.h"
#include "support.h"

namespace kt::grid::testing {
namespace {

class GridTest : public ::testing::Test, public GridFixture {
protected:
    void SetUp() override {
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        setUpGrid();
    }
    void TearDown() override { tearDownGrid(); }

    /// Paints the site as the backend would and returns what was drawn.
    forms::SoftwarePainter& paint() {
        const forms::Size s = grid->site().sizePixels();
        image = forms::Image(s.width, s.height);
        painter = std::make_unique<forms::SoftwarePainter>(image);
        grid->site().paintContent(*painter);
        return *painter;
    }
    const forms::SoftwarePainter::DrawnText* drawn(const std::string& text) {
        for (const auto& t : painter->texts())
            if (t.text == text) return &t;
        return nullptr;
    }

    forms::Image image;
    std::unique_ptr<forms::SoftwarePainter> painter;
};

TEST_F(GridTest, CellsFilledByTextMatrixReadBackAndShowInTheirCells) {
    EXPECT_EQ(getI4(*grid, "Rows"), 12);
    EXPECT_EQ(getI4(*grid, "Cols"), 6);
    EXPECT_EQ(getProp(*grid, "TextMatrix", {Variant(3), Variant(4)}).bstr().utf8(), "r3c4");
    putProp(*grid, "TextMatrix", {Variant(2), Variant(5), Variant("数值型")});
    EXPECT_EQ(getProp(*grid, "TextMatrix", {Variant(2), Variant(5)}).bstr().utf8(), "数值型");
    // Text is the current cell's.
    putProp(*grid, "Row", {Variant(2)});
    putProp(*grid, "Col", {Variant(5)});
    EXPECT_EQ(getProp(*grid, "Text").bstr().utf8(), "数值型");
    putProp(*grid, "Text", {Variant("7")});
    EXPECT_EQ(grid->grid().text(2, 5), "7");
    // Shrinking keeps the cells that stay; growing adds empty ones.
    putProp(*grid, "Rows", {Variant(3)});
    putProp(*grid, "Rows", {Variant(5)});
    EXPECT_EQ(grid->grid().text(2, 4), "r2c4");
    EXPECT_EQ(grid->grid().text(4, 4), "");
    grid->call("Clear");
    EXPECT_EQ(grid->grid().text(2, 4), "");
    EXPECT_EQ(getI4(*grid, "Rows"), 5);

    setUpGrid();
    paint();
    const auto* t = drawn("r3c4");
    ASSERT_TRUE(t);
    const forms::Rect cell = grid->grid().cellRect(3, 4);
    EXPECT_GE(t->rect.left, FlexGrid::kBorder + cell.left);
    EXPECT_LE(t->rect.right(), FlexGrid::kBorder + cell.right());
    EXPECT_GE(t->rect.top, FlexGrid::kBorder + cell.top);
    EXPECT_LE(t->rect.bottom(), FlexGrid::kBorder + cell.bottom());
}

TEST_F(GridTest, ClickMovesTheCurrentCellWithItsEvents) {
    clickCell(4, 3);
    EXPECT_EQ(getI4(*grid, "Row"), 4);
    EXPECT_EQ(getI4(*grid, "Col"), 3);
    EXPECT_EQ(getI4(*grid, "MouseRow"), 4);
    EXPECT_EQ(getI4(*grid, "MouseCol"), 3);
    EXPECT_EQ(recorder->only({"Mouse", "LeaveCell", "EnterCell", "RowColChange", "Click"}),
              (std::vector<std::string>{"MouseDown 1", "LeaveCell", "EnterCell", "RowColChange", "MouseUp", "Click"}));
    // A click on the fixed row or column, or on the current cell, leaves the cell where it is.
    recorder->log.clear();
    clickCell(0, 2);
    clickCell(2, 0);
    clickCell(4, 3);
    EXPECT_EQ(getI4(*grid, "Row"), 4);
    EXPECT_EQ(getI4(*grid, "Col"), 3);
    EXPECT_TRUE(recorder->only({"LeaveCell", "RowColChange"}).empty()) << ::testing::PrintToString(recorder->log);
    forms::Ui(*form).dblClick(sitePath());
    EXPECT_EQ(recorder->only({"DblClick"}).size(), 1u);
}

TEST_F(GridTest, ArrowKeysMoveTheCurrentCellWithinTheGrid) {
    forms::Ui ui(*form);
    ui.setFocus(sitePath());
    EXPECT_EQ(recorder->only({"GotFocus"}).size(), 1u);
    putProp(*grid, "ColWidth", {Variant(3), Variant(0)});  // hidden: the keys step over it
    recorder->log.clear();
    ui.pressKey(forms::KeyCode::Down);
    EXPECT_EQ(getI4(*grid, "Row"), 2);
    EXPECT_EQ(recorder->only({"Key", "LeaveCell", "EnterCell", "RowColChange"}),
              (std::vector<std::string>{"KeyDown 40", "LeaveCell", "EnterCell", "RowColChange", "KeyUp"}));
    struct Step { int key; int shift; int row; int col; };
    const Step steps[] = {
        {forms::KeyCode::Up, 0, 1, 1},     {forms::KeyCode::Up, 0, 1, 1},     // not into the fixed row
        {forms::KeyCode::Left, 0, 1, 1},                                      // nor the fixed column
        {forms::KeyCode::Right, 0, 1, 2},  {forms::KeyCode::Right, 0, 1, 4},  // over the hidden column
        {forms::KeyCode::End, 0, 1, 5},    {forms::KeyCode::Right, 0, 1, 5},
        {forms::KeyCode::Home, 0, 1, 1},   {forms::KeyCode::End, forms::ShiftState::Ctrl, 11, 5},
        {forms::KeyCode::Down, 0, 11, 5},  {forms::KeyCode::Home, forms::ShiftState::Ctrl, 1, 1},
    };
    for (const Step& s : steps) {
        ui.pressKey(s.key, s.shift);
        EXPECT_EQ(grid->grid().row(), s.row) << "key " << s.key;
        EXPECT_EQ(grid->grid().col(), s.col) << "key " << s.key;
    }
    // A KeyDown handler that swallows the key keeps the cell.
    recorder->onEvent = [](DispId id, Args a) {
        if (id == MSFlexGrid::kEvKeyDown) a[0].deref() = Variant(std::int16_t(0));
    };
    ui.pressKey(forms::KeyCode::Down);
    EXPECT_EQ(grid->grid().row(), 1);
}

TEST_F(GridTest, CellColoursShowAsPainted) {
    putProp(*grid, "Row", {Variant(3)});
    putProp(*grid, "Col", {Variant(5)});
    putProp(*grid, "CellForeColor", {Variant(255)});
    EXPECT_EQ(getI4(*grid, "CellForeColor"), 255);
    putProp(*grid, "Row", {Variant(4)});
    EXPECT_EQ(getI4(*grid, "CellForeColor"), 0);  // the default reads black
    putProp(*grid, "CellBackColor", {Variant(0x00FFFF)});
    paint();
    ASSERT_TRUE(drawn("r3c5"));
    EXPECT_EQ(drawn("r3c5")->color, 255u);
    EXPECT_EQ(drawn("r2c5")->color, 0u);
    const forms::Rect cell = grid->grid().cellRect(4, 5);
    EXPECT_EQ(image.pixel(FlexGrid::kBorder + cell.left + 5, FlexGrid::kBorder + cell.top + cell.height / 2), 0xFFFFFF00u);
    putProp(*grid, "CellForeColor", {Variant(0)});
    grid->call("Clear");
    putProp(*grid, "Row", {Variant(3)});
    EXPECT_EQ(getI4(*grid, "CellForeColor"), 0);
}

TEST_F(GridTest, CellGeometryIsWhereTheCellIsPaintedAlsoAfterScrolling) {
    setUpGrid(100);
    putProp(*grid, "ColWidth", {Variant(0), Variant(0)});
    putProp(*grid, "ColWidth", {Variant(1), Variant(1200)});
    putProp(*grid, "RowHeight", {Variant(7), Variant(600)});
    for (int row : {7, 3, 60, 99, 2}) {
        putProp(*grid, "Row", {Variant(row)});
        putProp(*grid, "Col", {Variant(2)});
        const int left = getI4(*grid, "CellLeft"), top = getI4(*grid, "CellTop");
        const int width = getI4(*grid, "CellWidth"), height = getI4(*grid, "CellHeight");
        paint();
        const auto* t = drawn("r" + std::to_string(row) + "c2");
        ASSERT_TRUE(t) << "row " << row << " is not in view after reading its geometry";
        // The text sits 3 pixels right of the cell's left edge and 1 below its top.
        EXPECT_EQ(t->rect.left, FlexGrid::kBorder + left / 15 + 3) << row;
        EXPECT_EQ(t->rect.top, FlexGrid::kBorder + top / 15 + 1) << row;
        EXPECT_EQ(width, grid->grid().colWidth(2));
        EXPECT_EQ(height, row == 7 ? 600 : 285) << row;
        EXPECT_EQ(left, 1200);  // columns 0 (hidden) and 1
        EXPECT_EQ(left % 15, 0);
    }
    EXPECT_FALSE(recorder->only({"Scroll"}).empty());
}

TEST_F(GridTest, ScrollingByWheelBarAndTopRow) {
    setUpGrid(100);
    forms::Ui ui(*form);
    ui.setFocus(sitePath());
    ASSERT_TRUE(grid->grid().hasScrollBar());
    ui.wheel(-2);
    EXPECT_EQ(getI4(*grid, "TopRow"), 7);
    EXPECT_EQ(recorder->only({"Scroll"}).size(), 2u);
    ui.wheel(5);
    EXPECT_EQ(getI4(*grid, "TopRow"), 1);
    // The scroll bar's down arrow, then a press below the thumb (a page).
    const forms::Rect client = grid->grid().clientRect();
    const float x = (client.right() - FlexGrid::kScrollBar / 2) * tpp();
    ui.mouseDown(sitePath(), {x, (client.bottom() - 4) * tpp()});
    ui.mouseUp(sitePath(), {x, (client.bottom() - 4) * tpp()});
    EXPECT_EQ(getI4(*grid, "TopRow"), 2);
    ui.mouseDown(sitePath(), {x, (client.bottom() - 30) * tpp()});
    ui.mouseUp(sitePath(), {x, (client.bottom() - 30) * tpp()});
    EXPECT_GT(getI4(*grid, "TopRow"), 2);
    EXPECT_EQ(getI4(*grid, "Row"), 1);  // scrolling does not move the current cell
    putProp(*grid, "TopRow", {Variant(99)});
    const int top = getI4(*grid, "TopRow");
    EXPECT_LT(top, 99);  // as far as the last rows allow
    paint();
    EXPECT_TRUE(drawn("r99c1"));
    EXPECT_FALSE(drawn("r" + std::to_string(top - 1) + "c1"));
    EXPECT_TRUE(drawn("r0c1"));  // the fixed row stays
}

TEST_F(GridTest, ManyRowsPaintOnlyTheRowsInView) {
    setUpGrid(10000);
    paint();
    // 3000 twips less the border: 196 pixels, 10 full rows of 19 and a part.
    EXPECT_EQ(grid->grid().paintedRows(), 11);
    EXPECT_LE(painter->texts().size(), 11u * 6u);
    putProp(*grid, "TopRow", {Variant(5000)});
    paint();
    EXPECT_EQ(grid->grid().paintedRows(), 11);
    EXPECT_TRUE(drawn("r5000c1"));
    EXPECT_TRUE(drawn("r5009c1"));
    EXPECT_FALSE(drawn("r5010c1"));
    EXPECT_FALSE(drawn("r4999c1"));
}

TEST_F(GridTest, MouseRowAndColPastTheLastOneAreTheLastOne) {
    setUpGrid(3);
    forms::Ui ui(*form);
    ui.mouseMove(sitePath(), {5900, 2900});
    EXPECT_EQ(getI4(*grid, "MouseRow"), 2);
    EXPECT_EQ(getI4(*grid, "MouseCol"), 5);
    ui.mouseMove(sitePath(), centreOf(1, 2));
    EXPECT_EQ(getI4(*grid, "MouseRow"), 1);
    EXPECT_EQ(getI4(*grid, "MouseCol"), 2);
    putProp(*grid, "ToolTipText", {Variant("r1c2")});
    EXPECT_EQ(grid->site().toolTipText(), "r1c2");
}

TEST_F(GridTest, BadInputIsAnAutomationErrorWithAChineseDescription) {
    struct Case { const char* what; std::function<void()> call; int number; const char* desc; };
    const Case cases[] = {
        {"TextMatrix row -1", [&] { getProp(*grid, "TextMatrix", {Variant(-1), Variant(0)}); }, 381, "无效的行值"},
        {"TextMatrix row = Rows", [&] { putProp(*grid, "TextMatrix", {Variant(12), Variant(0), Variant("x")}); }, 381, "无效的行值"},
        {"TextMatrix col = Cols", [&] { getProp(*grid, "TextMatrix", {Variant(0), Variant(6)}); }, 381, "无效的列值"},
        {"Row = Rows", [&] { putProp(*grid, "Row", {Variant(12)}); }, 381, "无效的行值"},
        {"Col -1", [&] { putProp(*grid, "Col", {Variant(-1)}); }, 381, "无效的列值"},
        {"ColWidth(99)", [&] { putProp(*grid, "ColWidth", {Variant(99), Variant(100)}); }, 381, "无效的列值"},
        {"RowHeight(-5)", [&] { getProp(*grid, "RowHeight", {Variant(-5)}); }, 381, "无效的行值"},
        {"TopRow = Rows", [&] { putProp(*grid, "TopRow", {Variant(12)}); }, 381, "无效的行值"},
        {"Rows -1", [&] { putProp(*grid, "Rows", {Variant(-1)}); }, 380, "无效属性值"},
        {"FixedRows > Rows", [&] { putProp(*grid, "FixedRows", {Variant(13)}); }, 380, "无效属性值"},
        {"ColWidth -2", [&] { putProp(*grid, "ColWidth", {Variant(1), Variant(-2)}); }, 380, "无效属性值"},
        {"ColAlignment 10", [&] { putProp(*grid, "ColAlignment", {Variant(1), Variant(std::int16_t(10))}); }, 380, "无效属性值"},
    };
    for (const Case& c : cases) {
        const kt::test::Failure f = kt::test::failureOf(c.call);
        EXPECT_EQ(f.number, c.number) << c.what;
        EXPECT_EQ(f.description, c.desc) << c.what;
    }
    // Nothing changed on the way.
    EXPECT_EQ(getI4(*grid, "Rows"), 12);
    EXPECT_EQ(grid->grid().text(11, 0), "r11c0");
    // A grid without rows below its fixed row ignores clicks and keys.
    putProp(*grid, "Rows", {Variant(1)});
    forms::Ui ui(*form);
    ui.setFocus(sitePath());
    ui.pressKey(forms::KeyCode::Down);
    ui.wheel(-1);
    clickCell(0, 1);
    paint();
    EXPECT_EQ(getI4(*grid, "Row"), 0);
    // Nor does one without any row.
    putProp(*grid, "FixedRows", {Variant(0)});
    putProp(*grid, "Rows", {Variant(0)});
    ui.pressKey(forms::KeyCode::Down);
    ui.wheel(-1);
    forms::Ui(*form).click(sitePath());
    paint();
    EXPECT_EQ(grid->grid().paintedRows(), 0);
    EXPECT_EQ(kt::test::failureOf([&] { getI4(*grid, "CellLeft"); }).number, 381);
}

}  // namespace
}  // namespace kt::grid::testing
