// The compact viewer ("KtOCRMin.KtOCRMinCtl") on a host page: it shows a document
// that the scan-and-recognise control produced (the scan example's sample), for
// looking through, zooming and printing, without scanning or editing tools. The
// viewer keeps its view state (view mode and zoom) in a one-line file; a second
// viewer on the page opens in the state the first one saved.
//
//   build/bin/kthost [--headless] examples/viewctl/viewctl.js [FOLDER [SAMPLE.tif]]
//
// FOLDER (default C:\viewctl-example) is the temporary folder the viewers show the
// document from: the sample (default: ../scanctl/sample.tif beside this page, six A4
// pages) is copied there as scan.tif. Headless the page works the first viewer's
// tools as a user would (zoom out, page view, save the state into "C:\OCRParm.p"),
// opens a second viewer, which comes up in that state, and, when FOLDER is given,
// prints from it page 2 with the print-page tool and pages 1 to 6 through the
// printer dialog (answered by the page) to the printer of KT_PRINTER; for a POSIX
// folder it also writes screenshots: viewer.png (first viewer), restored.png
// (second viewer). In a window both viewers stay shown for the user.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = host.args.length > 0 ? host.args[0] : "C:\\viewctl-example";
function besideThisPage(name) {
    try { throw new Error(); } catch (e) {
        var page = decodeURIComponent(String(e.fileName).replace(/^file:(\/\/)?/, ""));
        return page.substring(0, page.lastIndexOf("/") + 1) + name;
    }
}
var sample = host.args.length > 1 ? host.args[1] : besideThisPage("../scanctl/sample.tif");
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var sep = dir.indexOf("/") >= 0 ? "/" : "\\";
fso.CopyFile(sample, dir + sep + "scan.tif", true);
host.caption = "KtOCRMin 扫描件查看";
function viewer(left) {
    var v = host.createControl("KtOCRMin.KtOCRMinCtl", left, 0, 960, 640);
    v.strTempFolder = dir;
    v.strOcrFile = "scan.tif";
    v.Right = 1;   // view only
    return v;
}

// The first viewer: the page hands it the document and shows page 1.
var first = viewer(0);
first.InitData();
check(first.strOcrFile, "scan.tif", "the document the viewer shows");
check(first.HaveResult, false, "the viewer has no recognition result");

if (host.headless) {
    var shots = sep === "/";
    var ui = host.ui(first);
    check(ui.control("KtImgView").visible, true, "the page view after InitData");
    check(first.CurrZoom, 100, "the page view's own zoom");
    // Half size, the page view alone, saved for next time: the user's clicks.
    ui.click("KttbrControl.btnzoomout");
    check(first.CurrZoom, 50, "the zoom after zooming out");
    ui.click("KttbrControl.btnView");
    check(ui.control("KtImgIndex").visible, false, "the strip in page view");
    if (shots) host.screenshot(first, dir + "/viewer.png");
    ui.click("KttbrControl.btnSaveState");
    check(String(fso.OpenTextFile("C:\\OCRParm.p").ReadLine()), "1,50", "the saved view state");

    // A second viewer reads the state as it is created and opens in it.
    var second = viewer(960);
    second.InitData();
    check(second.CurrZoom, 50, "the restored zoom");
    var ui2 = host.ui(second);
    check(ui2.control("KtImgIndex").visible, false, "the strip in the restored page view");
    check(ui2.control("KtImgView").visible, true, "the restored page view");
    if (shots) host.screenshot(second, dir + "/restored.png");

    if (host.args.length > 0) {
        // Page 2 with the print-page tool, then the whole document through the printer
        // dialog, answered here.
        ui2.click("KttbrControl.btnNextPage");
        ui2.click("KttbrControl.btnPrintCurPage");
        host.answers.push({copies: 1, fromPage: 1, toPage: 6, printer: ""});
        second.printTiff();
        check(host.answers.length, 0, "the printer dialog took its answer");
    }
    check(host.messages.length, 0, "message boxes (DisplayError reports)");
    print("viewed " + second.strOcrFile + " in " + dir + " at " + second.CurrZoom + "%");
}
