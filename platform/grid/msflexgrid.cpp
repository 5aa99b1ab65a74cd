// MSFlexGrid: member table, the surface with its one site, events.
#include "msflexgrid.h"

#include "common/convert.h"
#include "guids.h"
#include "platform/forms/application.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"

namespace kt::grid {

namespace {

/// Each grid's surface gets its own name, as the instances on a form are
/// MSFlexGrid1, MSFlexGrid2, ...
std::string nextSurfaceName() {
    // The count is shared by the whole process and never goes back, so the number of a destroyed
    // grid is not given out again. It is raised before use: the first grid is "MSFlexGrid1".
    static int count = 0;
    return "MSFlexGrid" + std::to_string(++count);
}

// Wraps an int for the getters declared VT_I4 in the member table.
Variant i4(int v) { return Variant(static_cast<std::int32_t>(v)); }

}  // namespace

// Maps each script member to a lambda that gets the instance as `s`. The lambdas hold no checks of
// their own: FlexGrid rejects bad indexes and sizes. In an indexed put the indexes come first and
// the new value last, so TextMatrix(2, 5) = "7" arrives as a[0] = 2, a[1] = 5, a[2] = "7".
const TypeInfo& MSFlexGrid::info() {
    using G = MSFlexGrid;
    // Built on the first call and shared by all grids, so the lambdas must not capture an
    // instance.
    static const TypeInfo t =
        Members<G>("IMSFlexGrid", kIidMSFlexGrid)
            .help("Grid control")
            .prop("Rows", kRows, VT_I4, [](G& s) { return i4(s.m_grid.rows()); },
                  [](G& s, Variant& v) { s.m_grid.setRows(v.i4()); })
            .prop("Cols", kCols, VT_I4, [](G& s) { return i4(s.m_grid.cols()); },
                  [](G& s, Variant& v) { s.m_grid.setCols(v.i4()); })
            .prop("FixedRows", kFixedRows, VT_I4, [](G& s) { return i4(s.m_grid.fixedRows()); },
                  [](G& s, Variant& v) { s.m_grid.setFixedRows(v.i4()); })
            .prop("FixedCols", kFixedCols, VT_I4, [](G& s) { return i4(s.m_grid.fixedCols()); },
                  [](G& s, Variant& v) { s.m_grid.setFixedCols(v.i4()); })
            .prop("Row", kRow, VT_I4, [](G& s) { return i4(s.m_grid.row()); },
                  [](G& s, Variant& v) { s.m_grid.setRow(v.i4()); })
            .prop("Col", kCol, VT_I4, [](G& s) { return i4(s.m_grid.col()); },
                  [](G& s, Variant& v) { s.m_grid.setCol(v.i4()); })
            .prop("Text", kText, VT_BSTR, [](G& s) { return Variant(s.m_grid.text(s.m_grid.row(), s.m_grid.col())); },
                  [](G& s, Variant& v) { s.m_grid.setText(s.m_grid.row(), s.m_grid.col(), v.bstr().utf8()); })
            .getIndexed("TextMatrix", kTextMatrix, {in("Row", VT_I4), in("Col", VT_I4)}, VT_BSTR,
                        [](G& s, Args a) { return Variant(s.m_grid.text(a[0].i4(), a[1].i4())); })
            .putIndexed("TextMatrix", kTextMatrix, {in("Row", VT_I4), in("Col", VT_I4)}, VT_BSTR,
                        [](G& s, Args a) { s.m_grid.setText(a[0].i4(), a[1].i4(), a[2].bstr().utf8()); })
            .getIndexed("ColWidth", kColWidth, {in("Index", VT_I4)}, VT_I4,
                        [](G& s, Args a) { return i4(s.m_grid.colWidth(a[0].i4())); })
            .putIndexed("ColWidth", kColWidth, {in("Index", VT_I4)}, VT_I4,
                        [](G& s, Args a) { s.m_grid.setColWidth(a[0].i4(), a[1].i4()); })
            .getIndexed("RowHeight", kRowHeight, {in("Index", VT_I4)}, VT_I4,
                        [](G& s, Args a) { return i4(s.m_grid.rowHeight(a[0].i4())); })
            .putIndexed("RowHeight", kRowHeight, {in("Index", VT_I4)}, VT_I4,
                        [](G& s, Args a) { s.m_grid.setRowHeight(a[0].i4(), a[1].i4()); })
            .getIndexed("ColAlignment", kColAlignment, {in("Index", VT_I4)}, VT_I2,
                        [](G& s, Args a) { return Variant(static_cast<std::int16_t>(s.m_grid.colAlignment(a[0].i4()))); })
            .putIndexed("ColAlignment", kColAlignment, {in("Index", VT_I4)}, VT_I2,
                        [](G& s, Args a) { s.m_grid.setColAlignment(a[0].i4(), a[1].i2()); })
            .prop("CellForeColor", kCellForeColor, VT_I4,
                  [](G& s) { return i4(static_cast<int>(s.m_grid.foreColor(s.m_grid.row(), s.m_grid.col()))); },
                  [](G& s, Variant& v) {
                      // Scripts pass colours as signed 32-bit numbers, and the cast keeps the
                      // bits: -2147483643 becomes the system colour 0x80000005, and -1 becomes
                      // FlexGrid::kDefaultColor.
                      s.m_grid.setForeColor(s.m_grid.row(), s.m_grid.col(), static_cast<forms::Color>(v.i4()));
                  })
            .prop("CellBackColor", kCellBackColor, VT_I4,
                  [](G& s) { return i4(static_cast<int>(s.m_grid.backColor(s.m_grid.row(), s.m_grid.col()))); },
                  [](G& s, Variant& v) {
                      // Red is in the low byte, as in every OLE_COLOR: 65535 (0x00FFFF) is red
                      // plus green, which paints yellow.
                      s.m_grid.setBackColor(s.m_grid.row(), s.m_grid.col(), static_cast<forms::Color>(v.i4()));
                  })
            .get("CellLeft", kCellLeft, VT_I4, [](G& s) { return i4(static_cast<int>(s.currentCellTwips().left)); })
            .get("CellTop", kCellTop, VT_I4, [](G& s) { return i4(static_cast<int>(s.currentCellTwips().top)); })
            .get("CellWidth", kCellWidth, VT_I4, [](G& s) { return i4(static_cast<int>(s.currentCellTwips().width)); })
            .get("CellHeight", kCellHeight, VT_I4, [](G& s) { return i4(static_cast<int>(s.currentCellTwips().height)); })
            .get("MouseRow", kMouseRow, VT_I4, [](G& s) { return i4(s.m_grid.mouseRow()); })
            .get("MouseCol", kMouseCol, VT_I4, [](G& s) { return i4(s.m_grid.mouseCol()); })
            .prop("TopRow", kTopRow, VT_I4, [](G& s) { return i4(s.m_grid.topRow()); },
                  [](G& s, Variant& v) { s.m_grid.setTopRow(v.i4()); })
            .prop("ToolTipText", kToolTipText, VT_BSTR, [](G& s) { return Variant(s.toolTipText()); },
                  [](G& s, Variant& v) { s.setToolTipText(v.bstr().utf8()); })
            .sub("Clear", kClear, {}, [](G& s, Args) { s.m_grid.clear(); })
            .sub("SetFocus", kSetFocus, {}, [](G& s, Args) { s.m_site->setFocus(); })
            .get("Width", kWidth, VT_I4, [](G& s) { return i4(static_cast<int>(s.m_surface->boundsTwips().width)); })
            .get("Height", kHeight, VT_I4, [](G& s) { return i4(static_cast<int>(s.m_surface->boundsTwips().height)); })
            .events("DMSFlexGridEvents", kIidMSFlexGridEvents,
                    {{"Click", kEvClick, {}},
                     {"DblClick", kEvDblClick, {}},
                     {"KeyDown", kEvKeyDown, {ref("KeyCode", VT_I2), ref("Shift", VT_I2)}},
                     {"KeyPress", kEvKeyPress, {ref("KeyAscii", VT_I2)}},
                     {"KeyUp", kEvKeyUp, {ref("KeyCode", VT_I2), ref("Shift", VT_I2)}},
                     {"MouseDown", kEvMouseDown, {in("Button", VT_I2), in("Shift", VT_I2), in("X", VT_R4), in("Y", VT_R4)}},
                     {"MouseMove", kEvMouseMove, {in("Button", VT_I2), in("Shift", VT_I2), in("X", VT_R4), in("Y", VT_R4)}},
                     {"MouseUp", kEvMouseUp, {in("Button", VT_I2), in("Shift", VT_I2), in("X", VT_R4), in("Y", VT_R4)}},
                     {"RowColChange", kEvRowColChange, {}},
                     {"EnterCell", kEvEnterCell, {}},
                     {"LeaveCell", kEvLeaveCell, {}},
                     {"Scroll", kEvScroll, {}},
                     {"GotFocus", kEvGotFocus, {}},
                     {"LostFocus", kEvLostFocus, {}}})
            .build();
    return t;
}

// The grid gets this object as its listener, so its notifications come back as the private
// overrides that fire events. The site has to exist before the resize handler is connected,
// because layout() uses it.
MSFlexGrid::MSFlexGrid() : m_grid(*this), m_surface(forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("MSFlexGridLib");
    // A borrowed pointer: the site belongs to the surface, which m_surface keeps alive.
    m_site = &m_surface->add<forms::Site>("Grid");
    m_site->setView(&m_grid);
    // The lambda holds a bare `this`; the id is kept so that the destructor can disconnect it.
    m_resizeId = m_surface->onResize.connect([this] { layout(); });
}

// Cuts both links from the surface back to this object. userControl() shares the surface, so a
// later resize would otherwise call layout() on a destroyed control.
MSFlexGrid::~MSFlexGrid() {
    // The host's form may hold the surface longer than the control lives.
    m_surface->onResize.disconnect(m_resizeId);
    // The view is the member m_grid, which dies with this object. Detaching happens in the body,
    // while m_surface still keeps the site alive.
    m_site->setView(nullptr);
}

// The site fills the whole surface without a margin, since the grid's border lies inside the site.
void MSFlexGrid::layout() { m_site->move(0, 0, m_surface->scaleWidth(), m_surface->scaleHeight()); }

// Not const, because reading a position may scroll the grid and so raise Scroll.
forms::RectF MSFlexGrid::currentCellTwips() {
    // Must come before cellRect, which reports the cell at the present scroll position. A Scroll
    // handler runs inside this call and may move the current cell, so row and column are read
    // afresh below.
    m_grid.ensureVisible(m_grid.row());
    const forms::Rect r = m_grid.cellRect(m_grid.row(), m_grid.col());
    const float tx = forms::app().screen().twipsPerPixelX(), ty = forms::app().screen().twipsPerPixelY();
    // Whole pixels turned back into twips, so the result can differ from the width that was set:
    // at 15 twips per pixel, a column of 100 twips takes 7 pixels and reads 105.
    return {r.left * tx, r.top * ty, r.width * tx, r.height * ty};
}

void MSFlexGrid::setToolTipText(std::string text) { m_site->setToolTipText(std::move(text)); }

const std::string& MSFlexGrid::toolTipText() const { return m_site->toolTipText(); }

// Lets the script replace or swallow the character: what the handler leaves in KeyAscii is written
// back for the grid, and 0 stops its own handling.
void MSFlexGrid::keyPress(int& keyAscii) {
    // A handler may drop the last outside reference to the control; this one keeps it alive until
    // the result is read back.
    Ref<MSFlexGrid> keep(this);
    Variant code(static_cast<std::int16_t>(keyAscii));
    // Points at the local `code`, which therefore has to outlive the fire call.
    Variant args[1] = {Variant::byRef(&code)};
    fire(kEvKeyPress, Args(args));
    // A handler may leave a value of another type in the argument, hence the conversion before
    // i4().
    keyAscii = changeType(code, VT_I4).i4();
}

// Serves KeyDown and KeyUp, whose arguments are both by reference. If a KeyDown handler sets
// KeyCode from 40 (Down) to 0, keyCode returns as 0 and the current cell stays.
void MSFlexGrid::fireKey(DispId id, int& keyCode, int& shift) {
    Ref<MSFlexGrid> keep(this);
    Variant code(static_cast<std::int16_t>(keyCode));
    Variant sh(static_cast<std::int16_t>(shift));
    // The order must match the event table: KeyCode, then Shift.
    Variant args[2] = {Variant::byRef(&code), Variant::byRef(&sh)};
    fire(id, Args(args));
    keyCode = changeType(code, VT_I4).i4();
    shift = changeType(sh, VT_I4).i4();
}

// Mouse arguments go by value, so nothing is read back and a handler cannot alter what the grid
// does with the event.
void MSFlexGrid::fireMouse(DispId id, const forms::MouseEvent& e) {
    Ref<MSFlexGrid> keep(this);
    // Types and order follow the event table: button and shift as VT_I2, then the float position
    // as VT_R4.
    Variant args[4] = {Variant(static_cast<std::int16_t>(e.button)), Variant(static_cast<std::int16_t>(e.shift)),
                       Variant(e.x), Variant(e.y)};
    fire(id, Args(args));
}

}  // namespace kt::grid
