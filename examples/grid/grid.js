// The grid on a tab, laid out as a result window lays out its field grid: a tab
// control with the tabs "表头属性" and "正文", on the first tab a grid of fields with
// one fixed row and a hidden marker column. Column 5 ("OCR结果") is edited in
// place: a double click or Enter starts editing the current cell, typed characters go
// into it, Enter stores the value and validates it (a numeric field turns red when
// its value is no number), Esc puts the old value back. Headless the page does that
// as a user would and checks the result; in a window the grid stays open to work in.
//
//   build/bin/kthost [--headless] examples/grid/grid.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var RED = 255, BLACK = 0;
var fields = [
    ["文号", "1", "20", "京财发[2005]12号"],
    ["金额", "2", "12", "12500.00"],
    ["发文日期", "3", "10", "2005-3-7"],
    ["份数", "2", "4", "3"],
    ["密级", "1", "4", "秘密"],
    ["备注", "4", "200", ""]];
var typeNames = {"1": "字符型", "2": "数值型", "3": "日期型"};

var tab = host.createControl("TabDlg.SSTab", 4, 3, 780, 346);  // pixels of the page
tab.Tabs = 2;
host.put(tab, "TabCaption", 0, "表头属性");
host.put(tab, "TabCaption", 1, "正文");
tab.Tab = 0;
// On the tab selected now, in twips of the tab control.
var grid = host.createControl("MSFlexGridLib.MSFlexGrid", 90, 360, 11535, 4470, tab);

// --- filling ------------------------------------------------------------------------
grid.Clear();
grid.Cols = 6;
grid.Rows = fields.length + 1;
host.put(grid, "ColWidth", 0, 0);
var headers = ["", "名称", "类型", "长度", "原值", "OCR结果"];
var shares = [0, 0.2, 0.1, 0.1, 0.3, 0.3];
for (var c = 1; c < 6; c++) {
    host.put(grid, "TextMatrix", 0, c, headers[c]);
    host.put(grid, "ColWidth", c, Math.round(grid.Width * shares[c]) - (c === 5 ? 300 : 0));
}
fields.forEach(function (f, i) {
    var r = i + 1;
    for (var c = 1; c <= 4; c++) host.put(grid, "TextMatrix", r, c, f[c - 1]);
    host.put(grid, "TextMatrix", r, 5, f[3]);
    host.put(grid, "TextMatrix", r, 0, "0");
    if (typeNames[f[1]]) host.put(grid, "TextMatrix", r, 2, typeNames[f[1]]);
});

// --- editing in place -------------------------------------------------------------------
var editing = null;  // {row, old}
function validate(row) {
    var type = host.get(grid, "TextMatrix", row, 2);
    var value = host.get(grid, "TextMatrix", row, 5).replace(/^ +| +$/g, "");
    var ok;
    if (type === "数值型") ok = value !== "" && !isNaN(Number(value));
    else if (type === "字符型") ok = value.length <= Number(host.get(grid, "TextMatrix", row, 3));
    else return;
    grid.Row = row;
    grid.Col = 5;
    grid.CellForeColor = ok ? BLACK : RED;
}
function startEditing() {
    if (grid.Col !== 5 || grid.Row < 1) return;
    editing = {row: grid.Row, old: grid.Text};
    grid.Text = "";
}
grid.attachEvent("DblClick", startEditing);
grid.attachEvent("KeyDown", function (keyCode) {
    if (keyCode.value === 13 && !editing) {
        startEditing();
    } else if (keyCode.value === 13) {
        var row = editing.row;
        editing = null;
        validate(row);
    } else if (keyCode.value === 27 && editing) {
        grid.Text = editing.old;
        editing = null;
    } else if (editing && keyCode.value !== 38 && keyCode.value !== 40) {
        keyCode.value = 0;  // the keys stay in the cell while it is edited; Up and Down leave it
    }
});
grid.attachEvent("KeyPress", function (keyAscii) {
    if (!editing || keyAscii.value < 32) return;
    grid.Text = grid.Text + String.fromCharCode(keyAscii.value);
});
grid.attachEvent("LeaveCell", function () {
    if (editing) {
        var row = editing.row;
        editing = null;
        validate(row);
    }
});

if (host.headless) {
    var ui = host.ui(grid);
    // A press in the middle of row 2, column 5, as a user points at it: 30 twips of
    // border, then the cell where the grid says it is.
    grid.Row = 2;
    grid.Col = 5;
    var x = 30 + grid.CellLeft + grid.CellWidth / 2, y = 30 + grid.CellTop + grid.CellHeight / 2;
    grid.Row = 1;
    grid.Col = 1;
    ui.mouseDown("Grid", x, y);
    ui.mouseUp("Grid", x, y);
    check(grid.Row, 2, "row after the press");
    check(grid.Col, 5, "column after the press");

    // Enter, "abc", Enter: the amount is no number and turns red.
    ui.pressKey(13);
    ui.typeText("Grid", "abc");
    ui.pressKey(13);
    check(host.get(grid, "TextMatrix", 2, 5), "abc", "the edited amount");
    grid.Row = 2;
    check(grid.CellForeColor, RED, "colour of an amount that is no number");
    // Esc puts the old value back.
    ui.pressKey(13);
    ui.typeText("Grid", "99");
    ui.pressKey(27);
    check(host.get(grid, "TextMatrix", 2, 5), "abc", "the value after Esc");
    // Enter, "12.5", then Down: leaving the cell stores and validates it.
    ui.pressKey(13);
    ui.typeText("Grid", "12.5");
    ui.pressKey(40);
    check(grid.Row, 3, "row after Down");
    check(host.get(grid, "TextMatrix", 2, 5), "12.5", "the amount after Down");
    grid.Row = 2;
    check(grid.CellForeColor, BLACK, "colour of a valid amount");
    check(host.get(grid, "TextMatrix", 2, 4), "12500.00", "the old value stays");

    // A row outside the grid is an error the page can trap (381, "无效的行值").
    try {
        host.get(grid, "TextMatrix", 99, 1);
        throw new Error("no error for row 99");
    } catch (e) {
        check(e.number, -2146827907, "the error number of a bad row");
    }
    // The body-text tab hides the grid; hiding that tab brings the grid back.
    tab.Tab = 1;
    var pointed = false;
    try { ui.mouseDown("Grid", x, y); pointed = true; } catch (e) { /* not shown: nobody can point at it */ }
    check(pointed, false, "a press on the grid while the body-text tab is selected");
    host.put(tab, "TabVisible", 1, false);
    check(tab.Tab, 0, "the tab selected after hiding the body-text tab");
    print("grid example: all checks passed");
}
