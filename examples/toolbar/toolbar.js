// The toolbar control on a page: a band of tools built from a table, a drop-down band
// of view modes, a page-number box and a zoom combo, each reacting as a viewer's
// commands would. Headless the page drives the bar as a user does and checks what
// happened; in a window the bar stays shown and prints what the user does.
//
//   build/bin/kthost [--headless] examples/toolbar/toolbar.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var BUTTON = 0, DROPDOWN = 1, TEXT = 2, COMBO = 3, SEPARATOR = 4;
var bands = [
    {key: "tbrMain", caption: "工具栏", type: 0, tools: [
        ["btnOpen", BUTTON, "打开", "打开图片", "open"],
        ["btnSaveAs", BUTTON, "另存", "将原件另存为", "save"],
        ["btnPrint", BUTTON, "打印", "打印原件", "print"],
        ["", SEPARATOR],
        ["btnView", DROPDOWN, "视图", "视图", "view", 0, "tbrViewChild"],
        ["btnRotateLeft", BUTTON, "左旋90度", "左旋90度", "rotateleft"],
        ["btnRotateRight", BUTTON, "右旋90度", "右旋90度", "rotateright"],
        ["", SEPARATOR],
        ["btnPrevPage", BUTTON, "前一页", "前一页", "previous"],
        ["txtPageNumber", TEXT, "页", "", "", 40],
        ["btnNextPage", BUTTON, "后一页", "后一页", "next"],
        ["", SEPARATOR],
        ["cboZoom", COMBO, "缩放", "缩放", "", 50],
        ["btnzoomin", BUTTON, "放大", "放大", "zoomin"],
        ["btnzoomout", BUTTON, "缩小", "缩小", "zoomout"]]},
    {key: "tbrViewChild", caption: "选择视图", type: 1, tools: [
        ["btnPageView", BUTTON, "页面视图", "单页查看", "pageview"],
        ["btnIndexView", BUTTON, "索引视图", "缩略图查看", "indexview"],
        ["btnMixView", BUTTON, "混合视图", "页面和缩略图示图", "mixview"]]}];

var bar = host.createControl("ActiveBar2LibraryCtl.ActiveBar2", 0, 0, 640, 25);
var id = 0;
bands.forEach(function (b) {
    var band = bar.Bands.Add(b.key);
    band.Caption = b.caption;
    band.Type = b.type;
    b.tools.forEach(function (row) {
        var tool = band.Tools.Add(++id, row[0]);
        tool.ControlType = row[1];
        if (row[1] === SEPARATOR) return;
        tool.Caption = row[2];
        tool.ToolTipText = row[3];
        tool.Icon = row[4];
        if (row[5]) tool.Width = row[5];
        if (row[6]) tool.SubBand = row[6];
    });
});

// A document of 12 pages shown at 100 %, as a viewer keeps it.
var page = 1, pages = 12, zoom = 100, mode = 3, log = [];
var tools = bar.Tools;
function showPage() {
    tools("txtPageNumber").Text = page + "/" + pages;
    tools("btnPrevPage").Enabled = page > 1;
    tools("btnNextPage").Enabled = page < pages;
}
function showZoom() { tools("cboZoom").Text = zoom + "%"; }
showPage();
showZoom();

bar.attachEvent("Click", function (tool) {
    log.push("Click " + tool.Key);
    switch (tool.Key) {
    case "btnPrevPage": page--; showPage(); break;
    case "btnNextPage": page++; showPage(); break;
    case "btnzoomin": zoom *= 2; showZoom(); break;
    case "btnzoomout": zoom /= 2; showZoom(); break;
    case "btnPageView": mode = 1; break;
    case "btnIndexView": mode = 2; break;
    case "btnMixView": mode = 3; break;
    case "btnView": mode = mode % 3 + 1; break;
    }
    print("clicked", tool.Key, tool.ToolTipText || tool.Caption);
});
bar.attachEvent("ComboDrop", function (tool) {
    tool.Clear();
    ["25%", "50%", "75%", "100%", "200%", "400%"].forEach(function (e) { tool.AddItem(e); });
});
bar.attachEvent("ComboSelChange", function (tool) {
    zoom = parseInt(tool.List(tool.ListIndex), 10);
    log.push("ComboSelChange " + tool.Text);
    print("zoom", zoom + "%");
});
bar.attachEvent("ToolGotFocus", function (tool) {
    if (tool.Key === "txtPageNumber") tool.Text = String(page);
});
bar.attachEvent("ToolLostFocus", function (tool) {
    if (tool.Key === "txtPageNumber") showPage();
});
bar.attachEvent("ToolKeyDown", function (tool, keyCode, shift) {
    if (keyCode.value !== 13) return;
    if (tool.Key === "txtPageNumber") {
        var n = parseInt(tool.Text, 10);
        if (n >= 1 && n <= pages) page = n;
        log.push("page " + tool.Text);
        tool.Text = String(page);
    } else if (tool.Key === "cboZoom") {
        var z = parseInt(tool.Text.replace(/%/g, ""), 10);
        if (z > 1 && z < 6501) zoom = z;
        log.push("zoom " + tool.Text);
        showZoom();
    }
});

if (host.headless) {
    var ui = host.ui(bar);
    var twips = ui.control("Bar").width / 640;  // twips per pixel of the screen
    function at(tool, dx) { return [(tool.Left + dx) * twips, (tool.Top + 11) * twips]; }
    function press(tool, dx) {
        var p = at(tool, dx);
        ui.mouseDown("Bar", p[0], p[1], 1, 0);
        ui.mouseUp("Bar", p[0], p[1], 1, 0);
    }

    press(tools("btnNextPage"), 8);
    press(tools("btnNextPage"), 8);
    press(tools("btnPrevPage"), 8);
    check(page, 2, "page after next, next, previous");
    check(tools("txtPageNumber").Text, "2/12", "the page box");

    // A hidden tool is gone from the bar; a disabled one takes no click.
    tools("btnPrint").Visible = false;
    check(tools("btnPrint").Left, -1, "a hidden tool's place");
    tools("btnSaveAs").Enabled = false;
    press(tools("btnSaveAs"), 8);

    // The view band opens from its drop-down button's arrow; the user picks index view.
    host.answers.push("btnIndexView");
    press(tools("btnView"), 23 + 5);
    check(mode, 2, "view mode chosen from the band");

    // Typing a page number and Enter.
    press(tools("txtPageNumber"), 20);
    ui.sendKeys("{BACKSPACE}9{ENTER}");
    check(page, 9, "page typed");

    // The zoom list opens from the combo's arrow (filled by ComboDrop); then the arrow
    // keys move the choice, and a typed zoom is taken with Enter.
    host.answers.push(5);
    press(tools("btnzoomin"), -8);
    check(zoom, 200, "zoom chosen from the list");
    ui.pressKey(38);
    check(zoom, 100, "zoom after the up arrow");
    ui.sendKeys("{BACKSPACE}{BACKSPACE}{BACKSPACE}{BACKSPACE}150{ENTER}");
    check(zoom, 150, "zoom typed");
    press(tools("btnzoomin"), 8);
    check(tools("cboZoom").Text, "300%", "zoom box after zooming in");

    // A key that no tool has is an automation error the page can trap.
    try {
        tools("btnNoSuchTool");
        throw new Error("no error for a missing tool");
    } catch (e) {
        check(e.number, -2146828279, "the error number of a missing key (9)");
    }

    check(log.join("; "), "Click btnNextPage; Click btnNextPage; Click btnPrevPage; Click btnIndexView; " +
          "page 9; ComboSelChange 200%; ComboSelChange 100%; zoom 150; Click btnzoomin", "what the bar raised");
    print("toolbar example: all checks passed");
}
