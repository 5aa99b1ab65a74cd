// Test support: a grid placed on a host form, driven through automation calls and
// the framework's input simulation, with its events written down.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/convert.h"
#include "common/testing/automation.h"
#include "common/dispatch.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/grid/msflexgrid.h"

namespace kt::grid::testing {

using kt::test::getProp;
using kt::test::putProp;

/// The grid's events by name, with the key code or button: "KeyDown 40", "MouseDown 1".
inline Ref<kt::test::EventLog> gridEventLog() {
    Ref<kt::test::EventLog> log(new kt::test::EventLog(MSFlexGrid::info()));
    log->detail = [](DispId id, Args args) {
        if (id == MSFlexGrid::kEvKeyDown || id == MSFlexGrid::kEvKeyPress || id == MSFlexGrid::kEvMouseDown)
            return std::to_string(changeType(args[0].deref(), VT_I4).i4());
        return std::string();
    };
    return log;
}

inline std::int32_t getI4(Dispatch& d, const char* name, std::vector<Variant> index = {}) {
    return changeType(getProp(d, name, std::move(index)), VT_I4).i4();
}

/// A grid of `rows` × 6 on a form in twips, 6000 × 3000 twips at (300, 200), a
/// recorder advised; row r column c holds "r<r>c<c>" when filled.
class GridFixture {
public:
    void setUpGrid(int rows = 12, bool fill = true) {
        form = forms::Form::create("frmHost");
        grid = Ref<MSFlexGrid>(new MSFlexGrid);
        form->adopt(grid->userControl());
        grid->userControl()->move(300, 200, 6000, 3000);
        putProp(*grid, "Cols", {Variant(6)});
        putProp(*grid, "Rows", {Variant(rows)});
        if (fill)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < 6; ++c)
                    putProp(*grid, "TextMatrix", {Variant(r), Variant(c), Variant("r" + std::to_string(r) + "c" + std::to_string(c))});
        recorder = gridEventLog();
        grid->advise(recorder);
        form->move(0, 0, 7000, 4000);
        form->show();
    }
    void tearDownGrid() {
        form.reset();
        grid = nullptr;
    }
    std::string sitePath() const { return grid->userControl()->name() + ".Grid"; }
    static float tpp() { return forms::app().screen().twipsPerPixelX(); }
    /// The centre of a cell as painted, in twips of the grid's site.
    forms::PointF centreOf(int row, int col) const {
        const forms::Rect r = grid->grid().cellRect(row, col);
        return {(FlexGrid::kBorder + r.left + r.width / 2.0f) * tpp(), (FlexGrid::kBorder + r.top + r.height / 2.0f) * tpp()};
    }
    void clickCell(int row, int col) {
        forms::Ui ui(*form);
        ui.mouseDown(sitePath(), centreOf(row, col));
        ui.mouseUp(sitePath(), centreOf(row, col));
    }

    std::shared_ptr<forms::Form> form;
    Ref<MSFlexGrid> grid;
    Ref<kt::test::EventLog> recorder;
};

}  // namespace kt::grid::testing
