// The image edit control ("ImgeditLibCtl.ImgEdit") on a page: a multi-page scanned
// document opened, paged through, one page turned and saved, the document printed to
// the PDF printer, a deskew-style line drawn with the mouse, and the first page shown
// at the width of the view in gray levels. Headless it checks itself and ends; in a
// window the control stays shown.
//
//   build/bin/kthost --headless examples/imgedit/imgedit.js [OUTPUT-FOLDER [SAMPLE.tif]]
//
// The sample document (default: sample.tif beside this page) has four A4 pages at
// 200 dpi, CCITT G4.
// The output folder (default C:\imgedit-example) receives scan.tif, the working copy
// of the sample, and, for a folder given as a POSIX path, imgedit.png (a screenshot of
// the control). The PDF goes to the printer of KT_PRINTER (default
// $KT_ROOT/printed).
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = host.args.length > 0 ? host.args[0] : "C:\\imgedit-example";
// The sample lies beside this page (the file name that an error of the page carries).
function besideThisPage(name) {
    try { throw new Error(); } catch (e) {
        var page = decodeURIComponent(String(e.fileName).replace(/^file:\/\//, ""));
        return page.substring(0, page.lastIndexOf("/") + 1) + name;
    }
}
var sample = host.args.length > 1 ? host.args[1] : besideThisPage("sample.tif");
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var sep = dir.indexOf("/") >= 0 ? "/" : "\\";
var work = dir + sep + "scan.tif";
fso.CopyFile(sample, work, true);

var view = host.createControl("ImgeditLibCtl.ImgEdit", 0, 0, 600, 760);
var scrolls = 0, presses = [];
view.attachEvent("Scroll", function () { scrolls++; });
view.attachEvent("MouseDown", function (button, shift, x, y) { presses.push([button, x, y]); });
view.attachEvent("MouseUp", function (button, shift, x, y) { presses.push([button, x, y]); });

// --- open and page through, as the scan control's page display does ------------------
view.Image = work;
check(view.StatusCode, 0, "opening the document");
var count = view.PageCount;
check(count, 4, "pages");
for (var p = 1; p <= count; p++) {
    view.Page = p;
    view.DisplayScaleAlgorithm = view.ImageType === 1 ? 2 : 0;   // scale-to-gray for black and white
    view.Display();
    check(view.StatusCode, 0, "showing page " + p);
    print("page " + p + "/" + count + ": " + view.ImageWidth + " x " + view.ImageHeight + ", type " + view.ImageType);
}

// --- turn page 2 to the right and save it into the file ------------------------------
view.Page = 2;
view.Display();
view.RotateRight();
check(view.ImageModified, true, "the turn is held");
view.Save();
check(view.ImageModified, false, "the turn is saved");
check(view.ImageWidth, 2339, "page 2 lies on its side");

// --- print every page to the PDF printer ----------------------------------------------
view.PrintImage(1, count, host.missing, host.missing, "Kt PDF", "PDF", "");
check(view.StatusCode, 0, "printing");
print("printed " + count + " pages");

// --- page 1 at the width of the view, a line drawn with the straight-line tool ---------
view.Page = 1;
view.FitTo(1);
view.Display();
print("zoom at the width of the view: " + view.Zoom.toFixed(2) + "%");
if (host.headless) {
    view.AnnotationLineColor = 255;
    view.AnnotationLineWidth = 1;
    view.AnnotationType = 1;
    host.ui(view).drag("View", 100 * 15, 300 * 15, 400 * 15, 320 * 15, 1, 0, 4);
    check(presses.length, 2, "mouse down and up");
    check(presses[0][1], 1500, "press x in twips of the view");
    check(presses[1][2], 4800, "release y in twips of the view");
    view.AnnotationType = 0;
    host.ui(view).setFocus("View");
    host.ui(view).pressKey(34);   // Page Down
    check(scrolls > 0, true, "scrolling is reported");
    view.ScrollPositionY = 0;
}
if (sep === "/") host.screenshot(view, dir + "/imgedit.png");
