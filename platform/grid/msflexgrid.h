// MSFlexGrid: the grid control ("MSFlexGridLib.MSFlexGrid").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "flexgrid.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class Site;
class UserControl;
}  // namespace kt::forms

namespace kt::grid {

/// The grid of text cells that forms place in a site and drive by dispatch id
/// (FlexGrid holds the model and paints it). Sizes and positions are twips; colours
/// are OLE_COLOR values. The "current cell" members (Text, CellForeColor,
/// CellBackColor, CellLeft/Top/Width/Height) work on Row and Col. Reading the current
/// cell's geometry first scrolls its row into view, so that an editor placed there
/// covers the cell; CellLeft and CellTop are measured from the grid's client origin,
/// which lies FlexGrid::kBorder pixels inside the control's edge.
///
/// Errors are automation errors: a row or column outside the grid 381 ("无效的行值",
/// "无效的列值"), an impossible size or alignment 380 ("无效属性值").
class MSFlexGrid : public Dispatch, public forms::ControlSurface, private GridListener {
public:
    enum Member : DispId {
        kRows = 1, kCols = 2, kFixedRows = 3, kFixedCols = 4,
        kRow = 5, kCol = 6, kText = 7, kTextMatrix = 8,
        kColWidth = 9, kRowHeight = 10, kColAlignment = 11,
        kCellForeColor = 12, kCellBackColor = 13,
        kCellLeft = 14, kCellTop = 15, kCellWidth = 16, kCellHeight = 17,
        kMouseRow = 18, kMouseCol = 19, kTopRow = 20, kToolTipText = 21,
        kClear = 22, kSetFocus = 23, kWidth = 24, kHeight = 25,
    };
    enum Event : DispId {
        kEvClick = -600, kEvDblClick = -601, kEvKeyDown = -602, kEvKeyPress = -603, kEvKeyUp = -604,
        kEvMouseDown = -605, kEvMouseMove = -606, kEvMouseUp = -607,
        kEvRowColChange = 1, kEvEnterCell = 2, kEvLeaveCell = 3, kEvScroll = 4, kEvGotFocus = 5, kEvLostFocus = 6,
    };

    MSFlexGrid();
    ~MSFlexGrid() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }

    FlexGrid& grid() { return m_grid; }
    forms::Site& site() { return *m_site; }

    /// The current cell's rectangle in twips (CellLeft, CellTop, CellWidth,
    /// CellHeight), after scrolling its row into view.
    forms::RectF currentCellTwips();
    void setToolTipText(std::string text);
    const std::string& toolTipText() const;

private:
    void layout();
    void leaveCell() override { fire(kEvLeaveCell); }
    void enterCell() override { fire(kEvEnterCell); }
    void rowColChange() override { fire(kEvRowColChange); }
    void scrolled() override { fire(kEvScroll); }
    void clicked() override { fire(kEvClick); }
    void dblClicked() override { fire(kEvDblClick); }
    void keyDown(int& keyCode, int& shift) override { fireKey(kEvKeyDown, keyCode, shift); }
    void keyUp(int& keyCode, int& shift) override { fireKey(kEvKeyUp, keyCode, shift); }
    void keyPress(int& keyAscii) override;
    void mouseDown(const forms::MouseEvent& e) override { fireMouse(kEvMouseDown, e); }
    void mouseMove(const forms::MouseEvent& e) override { fireMouse(kEvMouseMove, e); }
    void mouseUp(const forms::MouseEvent& e) override { fireMouse(kEvMouseUp, e); }
    void focusChanged(bool gained) override { fire(gained ? kEvGotFocus : kEvLostFocus); }
    void fireKey(DispId id, int& keyCode, int& shift);
    void fireMouse(DispId id, const forms::MouseEvent& e);

    FlexGrid m_grid;
    std::shared_ptr<forms::UserControl> m_surface;
    forms::Site* m_site = nullptr;
    std::uint64_t m_resizeId = 0;
};

}  // namespace kt::grid
