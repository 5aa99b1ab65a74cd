// The scan-and-recognise control ("KtOCR.KtOCRCtl") on a host page: the page hands
// it a scanned document in a temporary folder, a permission level, and calls
// InitData; the control shows the first page with the thumbnail strip, and the
// user pages through it with the toolbar, the page box, the strip or the wheel,
// scans more pages in, straightens a skewed page, edits and prints.
// Headless the page does what a user would by itself (the wheel on the page view, a
// click on the strip, a view-only load in index view; then a scan from the feeder of
// sample sheets, the deskew of its skewed sheet along a line drawn on the page, and
// page 1 printed; then the title of the notice recognised as a field in form-open
// mode, and the whole document recognised and exported as text and rich text),
// checks that no error was reported and ends; in a window the control stays shown
// for the user.
//
//   build/bin/kthost [--headless] examples/scanctl/scanctl.js [FOLDER [SAMPLE.tif]]
//
// FOLDER (default C:\scanctl-example) is the temporary folder the control works
// in: the sample (default: sample.tif beside this page, six A4 pages at 200 dpi,
// CCITT G4) is copied there as scan.tif, and the control keeps its backup copy
// there. For a folder given as a POSIX path the headless run also writes
// screenshots of what it showed: page1.png, paged.png, strip.png, index.png,
// scanned.png, deskew-line.png, deskewed.png. The deskewed document stays in FOLDER
// as "~KT….tif" beside scan.tif, the sample loaded again at the end, and its text
// as scan.txt and scan.rtf.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = host.args.length > 0 ? host.args[0] : "C:\\scanctl-example";
function besideThisPage(name) {
    try { throw new Error(); } catch (e) {
        var page = decodeURIComponent(String(e.fileName).replace(/^file:(\/\/)?/, ""));
        return page.substring(0, page.lastIndexOf("/") + 1) + name;
    }
}
var sample = host.args.length > 1 ? host.args[1] : besideThisPage("sample.tif");
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var sep = dir.indexOf("/") >= 0 ? "/" : "\\";
fso.CopyFile(sample, dir + sep + "scan.tif", true);

host.caption = "KtOCR 扫描识别";
var ocr = host.createControl("KtOCR.KtOCRCtl", 0, 0, 960, 640);
var changes = 0;
ocr.attachEvent("OnChange", function () { changes++; });

// What a form page does: the temporary folder, the document, the permission level
// (3: view, edit and recognise), then InitData.
function load(right) {
    ocr.strTempFolder = dir;
    ocr.strOcrFile = "scan.tif";
    ocr.right = right;
    ocr.InitData();
}
load(3);
check(ocr.strOcrFile, "scan.tif", "the document the control shows");
check(ocr.HaveResult, false, "no recognition result yet");

if (host.headless) {
    var ui = host.ui(ocr);
    var shots = sep === "/";
    function shot(name) { if (shots) host.screenshot(ocr, dir + "/" + name); }
    shot("page1.png");

    // The wheel on the page view scrolls the page and, at its bottom, turns to the
    // next one.
    ui.setFocus("KtImgView");
    for (var i = 0; i < 60; i++) ui.wheel(-1);
    shot("paged.png");

    // A click on the strip shows the page under the pointer.
    var strip = ui.control("KtImgIndex");
    ui.mouseDown("KtImgIndex", strip.width / 2, 4000);
    ui.mouseUp("KtImgIndex", strip.width / 2, 4000);
    shot("strip.png");

    // Scan: the feeder's three sample sheets go after the last page, and the first
    // of them is shown.
    ui.click("KttbrControl.btnInstScan");
    check(changes, 1, "document changes after the scan");
    check(ocr.strOcrFile, "scan.tif", "the document scanned into");
    shot("scanned.png");

    // The last sheet lies 1.3° askew: the deskew tool, then a line drawn along a line
    // of its text (display pixels, 15 twips each) turns it straight.
    ui.click("KttbrControl.btnNextPage");
    ui.click("KttbrControl.btnNextPage");
    ui.click("KttbrControl.btnReLean");
    var tpp = 15, x1 = 284, y1 = 513, x2 = 724, y2 = 523;  // just below "会议名称：档案数字化"
    ui.mouseDown("KtImgView", x1 * tpp, y1 * tpp);
    ui.mouseMove("KtImgView", x2 * tpp, y2 * tpp);
    shot("deskew-line.png");
    ui.mouseUp("KtImgView", x2 * tpp, y2 * tpp);
    check(changes, 2, "document changes after the deskew");
    check(ocr.strOcrFile.substring(0, 3), "~KT", "the deskewed document's name");
    shot("deskewed.png");

    // Page 1 on the current printer.
    for (var p = 0; p < 8; p++) ui.click("KttbrControl.btnPrevPage");
    ui.click("KttbrControl.btnPrintCurPage");
    check(host.messages.length, 0, "message boxes after scanning, deskew and printing");
    var deskewed = ocr.strOcrFile;

    // View only, on the sample again: the control comes up in index view, without
    // the scanning and editing tools (which stay hidden from then on).
    fso.CopyFile(sample, dir + sep + "scan.tif", true);
    load(1);
    check(ui.control("KtImgView").visible, false, "the page view in index view");
    check(ui.control("KtImgIndex").visible, true, "the strip in index view");
    shot("index.png");
    load(3);
    check(ui.control("KtImgView").visible, true, "the page view in mixed view");
    check(host.messages.length, 0, "message boxes (DisplayError reports)");
    check(changes, 2, "document changes: the scan and the deskew");

    // Recognition. In form-open mode a rectangle dragged over a field of the page is
    // read and handed to the page in AreaRecog: here the notice's title, at 50 %
    // (display pixels, 15 twips each).
    var areas = [];
    var before = 0;
    ocr.attachEvent("PreAreaRecog", function () { before++; });
    ocr.attachEvent("AreaRecog", function (text) { areas.push(text.value); });
    ui.click("KttbrControl.btnzoomout");
    ocr.FormOpen = true;
    ui.mouseDown("KtImgView", 200 * tpp, 80 * tpp);
    ui.mouseMove("KtImgView", 610 * tpp, 122 * tpp);
    ui.mouseUp("KtImgView", 610 * tpp, 122 * tpp);
    ocr.FormOpen = false;
    check(before, 1, "PreAreaRecog raised");
    check(areas.length, 1, "AreaRecog raised");
    if (areas[0].indexOf("通知") < 0) throw new Error("the title read as \"" + areas[0] + "\"");
    print("AreaRecog: " + areas[0]);

    // The whole document, read and exported next to it as text and as rich text;
    // each run ends with the box "正文识别结束！" (answered OK).
    host.answers.push(1);
    var txt = ocr.SaveToTxt();
    host.answers.push(1);
    var rtf = ocr.SaveToWord();
    check(txt, dir + sep + "scan.txt", "the text export");
    check(rtf, dir + sep + "scan.rtf", "the rich-text export");
    check(ocr.HaveResult, true, "recognition results waiting");
    check(host.messages.length, 2, "message boxes after recognition");
    check(host.messages[1].text, "正文识别结束！", "the closing message");
    print("paged through " + ocr.strOcrFile + ", scanned, deskewed into " + deskewed + ", printed, recognised into " +
          txt + " and " + rtf + ", in " + dir);
    correctAndSubmit();
}


// --- the result window: a date corrected and the results submitted -----------------
// The form's field definitions are handed over, a field is filled by area
// recognition, the whole document is recognised, and in the result window the user
// corrects a date that fails its check and submits: the page receives the field
// result XML and the page texts in OnSendResult and prints them. (Kept apart so that
// the recognition steps of this page stand before it.)
function correctAndSubmit() {
    var fields = new ActiveXObject("MSXML2.DOMDocument");
    fields.loadXML("<props>" +
        "<prop><id>1</id><name>文件标题</name><type>1</type><len>40</len><value/></prop>" +
        "<prop><id>2</id><name>发文日期</name><type>3</type><len>10</len><value>2005-3-7</value></prop>" +
        "<prop><id>3</id><name>份数</name><type>2</type><len>4</len><value/></prop></props>");
    ocr.xmlEditOnlyField = fields;
    fso.CopyFile(sample, dir + sep + "scan.tif", true);
    load(3);
    var ui = host.ui(ocr);
    var before = host.messages.length;

    // The notice's title (at 50 %, as the page left the view), dragged over and
    // given to "文件标题" from the field menu.
    host.answers.push("文件标题");
    ui.drag("KtImgView", 200 * 15, 80 * 15, 610 * 15, 122 * 15);
    // The whole document, recognised page by page and exported as text (the tool
    // stays hidden since the view-only load; "正文识别结束！" answered).
    host.answers.push(1);
    var exported = ocr.SaveToTxt();
    check(fso.FileExists(exported), true, "the exported text " + exported);

    var sent = null;
    ocr.attachEvent("OnSendResult", function (xml, text) { sent = {xml: xml.value, text: text.value}; });
    // Cell positions in twips of the tab control: the grid at 90, 360 inside it, its
    // border of two pixels, rows of 285 and the result column after 8075.
    function cell(row) { return {x: 90 + 30 + 8075 + 1200, y: 360 + 30 + 285 * row + 140}; }
    function retype(w, row, text) {
        var c = cell(row);
        w.dblClick("stbResult", c.x, c.y);
        var keys = "{END}";
        for (var i = 0; i < 16; i++) keys += "{BS}";
        w.sendKeys(keys + text + "{ENTER}");
    }
    host.whenShown("frmResult", function (w) {
        w.mouseDown("stbResult", 1500, 160);  // the tab "表头属性"
        w.mouseUp("stbResult", 1500, 160);
        retype(w, 2, "2005/3/7");             // as another locale writes it: red
        host.answers.push(1);                 // "还有值未通过检验，请修改后再发送！"
        w.click("cmdSend");
        check(sent, null, "a submission with a red value");
        retype(w, 2, "2005-3-17");
        w.click("cmdSend");
        w.click("cmdClose");
    });
    ocr.ShowResult();

    var shown = host.messages;
    check(shown.length - before, 2, "message boxes: the end of the run, the blocked submission");
    check(shown[shown.length - 1].text, "还有值未通过检验，请修改后再发送！", "the blocked submission");
    if (sent === null) throw new Error("no OnSendResult");
    var result = new ActiveXObject("MSXML2.DOMDocument");
    check(result.loadXML(sent.xml), true, "the field result XML");
    check(result.selectSingleNode("/props/prop[name='发文日期']/value").text, "2005-3-17", "the corrected date");
    check(result.selectSingleNode("/props/prop[name='份数']/value").text, "0", "an empty number");
    if (result.selectSingleNode("/props/prop[name='文件标题']/value").text.indexOf("通知") < 0)
        throw new Error("the title field: " + sent.xml);
    print("submitted fields: " + sent.xml);
    print("submitted text (" + sent.text.length + " characters):");
    print(sent.text);
    check(ocr.HaveResult, false, "the results sent");
}
