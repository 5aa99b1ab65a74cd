// The scan component on a page: a new document scanned from the feeder, its pages
// listed, one more sheet appended, and a scan cancelled from the progress window.
// The scanner is KT_SCANNER, else the built-in feeder with the sample sheets; the
// document goes to C:\scan-example ($KT_ROOT/drive_c/scan-example).
//
//   build/bin/kthost --headless examples/scan/scan.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = "C:\\scan-example";
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);

var scan = host.createControl("ScanLibCtl.ImgScan", 8, 8, 32, 32);
print("扫描仪:", scan.Scanner);
scan.attachEvent("PageDone", function (page) { print("  已扫描第", page, "页"); });

// A new document, with the members the scan control's ScanNewFile gives.
var admin = new ActiveXObject("AdminLibCtl.ImgAdmin");
var name = admin.GetUniqueName(new host.Ref(dir), "~KT", "tif");
var path = dir + "\\" + name;
scan.ScanTo = 1;
scan.MultiPage = true;
scan.FileType = 1;
scan.Image = path;
scan.StartScan();
check(scan.StatusCode, 0, "new document: " + scan.StatusText);
scan.DestImageControl = "KtImgView";

function listPages(file) {
    var doc = new ActiveXObject("KtImaging.ImgProcess");
    doc.Open(file);
    var types = { 1: "黑白", 2: "灰度", 3: "灰度", 4: "调色板", 5: "调色板", 6: "彩色" };
    for (var i = 0; i < doc.PageCount; i++) {
        doc.Page = i;
        print("  第 " + (i + 1) + " 页: " + doc.Width + " x " + doc.Height + " " + types[doc.ImageType]);
    }
    var n = doc.PageCount;
    doc.Close();
    return n;
}
print(name + ":");
var pages = listPages(path);
check(pages, scan.PageCount, "every sheet scanned is a page");

// One more sheet after the last page, as the scan tool does on a loaded document.
scan.MultiPage = false;
scan.Page = 1;
scan.PageOption = 2;
scan.StartScan();
check(scan.StatusCode, 0, "append: " + scan.StatusText);
check(listPages(path), pages + 1, "one page more");

// The user presses 取消 in the progress window while the first sheet is read:
// the scan ends with a status other than 0 and the document keeps its pages.
function cancelNow() {
    host.ui("frmScanProgress").click("cmdCancel");
}
scan.attachEvent("PageDone", cancelNow);
scan.MultiPage = true;
scan.StartScan();
scan.detachEvent("PageDone", cancelNow);
check(scan.StatusCode, 2, "cancelled");
print("取消后:", scan.StatusText);
check(listPages(path), pages + 1, "the document is as it was");
