// The page view and the thumbnail strip together, as the scan controls place them:
// a multi-page scanned document opened in both, paged through by the strip and by
// script, one page turned and saved (its thumbnail rebuilt from the file), and the
// document printed to the PDF printer. Headless it checks itself and ends; in a
// window both stay shown and a click on a thumbnail shows that page.
//
//   build/bin/kthost [--headless] examples/imaging/imaging.js [OUTPUT-FOLDER]
//
// The document is the image edit example's sample (four A4 pages, 200 dpi, G4),
// copied into the output folder (default C:\imaging-example) as scan.tif. For an
// output folder given as a POSIX path the page also writes imaging.png, a screenshot
// of the window with page 1 at the width of the view. The PDF goes to the printer of
// KT_PRINTER (default $KT_ROOT/printed).
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
function besideThisPage(path) {
    try { throw new Error(); } catch (e) {
        var page = decodeURIComponent(String(e.fileName).replace(/^file:(\/\/)?/, ""));
        return page.substring(0, page.lastIndexOf("/") + 1) + path;
    }
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = host.args.length > 0 ? host.args[0] : "C:\\imaging-example";
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var sep = dir.indexOf("/") >= 0 ? "/" : "\\";
var work = dir + sep + "scan.tif";
fso.CopyFile(besideThisPage("../imgedit/sample.tif"), work, true);

host.caption = "扫描件";
// The strip and the view at the scan control's design geometry (mixed view), in pixels.
var strip = host.createControl("ThumbnailLibCtl.ImgThumbnail", 8, 32, 123, 463);
var view = host.createControl("ImgeditLibCtl.ImgEdit", 144, 32, 409, 488);
host.resize(560, 528);

// Showing a page the way the scan controls do: the view's page, its scaling by page
// type, the strip's marking moved along.
function showPage(page) {
    view.Page = page;
    view.DisplayScaleAlgorithm = view.ImageType === 1 ? 2 : 0;   // scale-to-gray for black and white
    view.Display();
    check(view.StatusCode, 0, "showing page " + page);
    host.call(strip, 102);
    host.put(strip, 200, page, true);
    host.call(strip, 108, page, 1);
}
strip.attachEvent("Click", function (page) {
    if (page !== 0) showPage(page);
});

view.Image = work;
check(view.StatusCode, 0, "opening the document in the view");
host.put(strip, 16, work);
host.call(strip, 105);
host.call(strip, 109, 0);
var count = view.PageCount;
check(count, 4, "pages");
check(host.get(strip, 17), count, "thumbnails");
view.FitTo(1);
showPage(1);

// Paging through by script, then turning page 2 and saving it: the strip rebuilds
// the turned page from the file.
for (var p = 2; p <= count; p++) showPage(p);
showPage(2);
view.RotateRight();
view.Save();
check(view.ImageModified, false, "the turn is saved");
host.call(strip, 105);
host.call(strip, 109, 1);

view.PrintImage(1, count, host.missing, host.missing, "Kt PDF", "PDF", "");
check(view.StatusCode, 0, "printing");
print("printed " + count + " pages from " + work);

// The strip follows the page shown.
showPage(3);
check(host.get(strip, 200, 3), true, "the strip marks the page shown");
check(host.get(strip, 200, 1), false, "and no other");

// The screenshot, once the thumbnails on screen have arrived.
showPage(1);
if (sep === "/") {
    var waited = 0;
    var poll = setInterval(function () {
        host.doEvents();
        if (strip.ThumbsDone >= count || ++waited > 200) {
            clearInterval(poll);
            host.screenshot(null, dir + "/imaging.png");
            print("screenshot: " + dir + "/imaging.png");
            if (host.headless) host.quit(0);
        }
    }, 25);
}
