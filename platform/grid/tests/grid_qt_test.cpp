// The grid with the Qt backend, off-screen: input through the framework, colours and
// cell geometry checked on the pixels Qt shows, an editor placed over a cell, and
// screenshots of a field grid (in build/screenshots).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <filesystem>

#include "platform/forms/textbox.h"
#include "platform/qt/qtbackend.h"
#include "support.h"

namespace kt::grid::testing {
namespace {

std::filesystem::path shotDir() {
    std::filesystem::path dir = std::filesystem::path(KT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

class GridQtTest : public ::testing::Test, public GridFixture {
protected:
    void SetUp() override {
        backend = &kt::qt::QtBackend::install();
        setUpGrid(40);
        backend->processEvents();
    }
    void TearDown() override {
        tearDownGrid();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QImage shot(const std::string& name) {
        const std::string file = (shotDir() / name).string();
        backend->screenshot(*grid->userControl(), file);
        return QImage(QString::fromStdString(file));
    }
    /// A field grid as a clerk sees it: row numbers in the fixed column, headers in
    /// the fixed row, values, and one invalid value in red.
    void fillFields() {
        const char* headers[] = {"", "名称", "类型", "长度", "原值", "OCR结果"};
        const int widths[] = {450, 1500, 800, 600, 1300, 1300};
        for (int c = 0; c < 6; ++c) {
            putProp(*grid, "TextMatrix", {Variant(0), Variant(c), Variant(headers[c])});
            putProp(*grid, "ColWidth", {Variant(c), Variant(widths[c])});
        }
        const char* types[] = {"字符型", "数值型", "日期型"};
        for (int r = 1; r < 40; ++r) {
            const std::string value = r % 3 == 1 ? "京财发[2005]" + std::to_string(r) + "号" : r % 3 == 2 ? std::to_string(r * 125) : "2005-3-" + std::to_string(r % 28 + 1);
            const std::vector<std::string> row = {std::to_string(r), "字段" + std::to_string(r), types[(r - 1) % 3], "20", value, value};
            for (int c = 0; c < 6; ++c) putProp(*grid, "TextMatrix", {Variant(r), Variant(c), Variant(row[static_cast<std::size_t>(c)])});
        }
        putProp(*grid, "ColAlignment", {Variant(0), Variant(std::int16_t(4))});
        putProp(*grid, "TextMatrix", {Variant(5), Variant(5), Variant("12O5O")});
        putProp(*grid, "Row", {Variant(5)});
        putProp(*grid, "Col", {Variant(5)});
        putProp(*grid, "CellForeColor", {Variant(255)});
    }

    kt::qt::QtBackend* backend = nullptr;
};

TEST_F(GridQtTest, ClickAndKeysThroughTheQtFace) {
    ASSERT_NE(backend->widgetOf(grid->site()), nullptr);
    clickCell(3, 2);
    EXPECT_EQ(grid->grid().row(), 3);
    EXPECT_EQ(grid->grid().col(), 2);
    forms::Ui ui(*form);
    ui.pressKey(forms::KeyCode::Down);
    ui.pressKey(forms::KeyCode::Right);
    EXPECT_EQ(grid->grid().row(), 4);
    EXPECT_EQ(grid->grid().col(), 3);
    EXPECT_EQ(recorder->only({"RowColChange"}).size(), 3u);
}

TEST_F(GridQtTest, ARedCellShowsRedWhereItsGeometrySaysAlsoAfterScrolling) {
    fillFields();
    for (int top : {1, 20}) {
        putProp(*grid, "TopRow", {Variant(top)});
        const int row = top + 4;
        putProp(*grid, "Row", {Variant(row)});
        putProp(*grid, "Col", {Variant(4)});
        putProp(*grid, "CellBackColor", {Variant(255)});
        const int left = getI4(*grid, "CellLeft") / 15 + FlexGrid::kBorder;
        const int cellTop = getI4(*grid, "CellTop") / 15 + FlexGrid::kBorder;
        const int w = getI4(*grid, "CellWidth") / 15, h = getI4(*grid, "CellHeight") / 15;
        const QImage img = shot("grid_geometry.png");
        ASSERT_FALSE(img.isNull());
        // Red just inside every corner of the cell (inside the current cell's frame and
        // its grid lines), and not red just outside its left and top edges.
        for (QPoint p : {QPoint(left + 3, cellTop + 3), QPoint(left + w - 4, cellTop + 3), QPoint(left + 3, cellTop + h - 4),
                         QPoint(left + w - 4, cellTop + h - 4)})
            EXPECT_EQ(img.pixelColor(p), QColor(255, 0, 0)) << "top " << top << " at " << p.x() << "," << p.y();
        EXPECT_NE(img.pixelColor(left - 2, cellTop + h / 2), QColor(255, 0, 0)) << top;
        EXPECT_NE(img.pixelColor(left + w / 2, cellTop - 2), QColor(255, 0, 0)) << top;
        putProp(*grid, "CellBackColor", {Variant(0xFFFFFF)});

        // An editor placed at the cell's geometry covers exactly the cell.
        auto& editor = form->add<forms::TextBox>("txtEditValue" + std::to_string(top));
        const forms::RectF g = grid->userControl()->boundsTwips();
        editor.move(g.left + FlexGrid::kBorder * 15 + getI4(*grid, "CellLeft"), g.top + FlexGrid::kBorder * 15 + getI4(*grid, "CellTop"),
                    static_cast<float>(getI4(*grid, "CellWidth")), static_cast<float>(getI4(*grid, "CellHeight")));
        const forms::Rect cell = grid->grid().cellRect(row, 4);
        const forms::Rect gridPx = grid->userControl()->boundsPixels();
        EXPECT_EQ(editor.boundsPixels().left, gridPx.left + FlexGrid::kBorder + cell.left);
        EXPECT_EQ(editor.boundsPixels().top, gridPx.top + FlexGrid::kBorder + cell.top);
        EXPECT_EQ(editor.boundsPixels().width, cell.width);
        EXPECT_EQ(editor.boundsPixels().height, cell.height);
        editor.setVisible(false);
    }
}

TEST_F(GridQtTest, ScreenshotsOfAFieldGrid) {
    grid->userControl()->move(300, 200, 6300, 3300);
    fillFields();
    putProp(*grid, "Row", {Variant(2)});
    grid->site().setFocus();
    QImage img = shot("grid_fields.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 420);
    // The scroll bar is there: 40 rows do not fit.
    EXPECT_TRUE(grid->grid().hasScrollBar());
    putProp(*grid, "TopRow", {Variant(25)});
    putProp(*grid, "Row", {Variant(27)});
    putProp(*grid, "Col", {Variant(5)});
    putProp(*grid, "CellForeColor", {Variant(255)});
    img = shot("grid_scrolled.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(grid->grid().topRow(), 25);
}

}  // namespace
}  // namespace kt::grid::testing
