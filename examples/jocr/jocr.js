// The OCR component on a page: two sheets scanned from the feeder, recognised
// page by page as the result window does it, one line read as an area, and the
// text exported in the four formats into C:\jocr-example
// ($KT_ROOT/drive_c/jocr-example). The languages are KT_OCR_LANG, else chi_sim.
//
//   build/bin/kthost --headless examples/jocr/jocr.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = "C:\\jocr-example";
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);

// Two sheets from the scanner (the built-in feeder unless KT_SCANNER says otherwise).
var scan = host.createControl("ScanLibCtl.ImgScan", 8, 8, 32, 32);
var tif = dir + "\\scanned.tif";
if (fso.FileExists(tif)) fso.DeleteFile(tif);
scan.MaxSheets = 2;
scan.Image = tif;
scan.StartScan();
check(scan.StatusCode, 0, "scan: " + scan.StatusText);

// Each page as its own bitmap, as the result window hands pages over; and one
// line of the first page as an area, as a drag over a field cuts it.
var doc = new ActiveXObject("KtImaging.ImgProcess");
doc.Open(tif);
var pages = doc.PageCount;
var bitmaps = [];
for (var i = 0; i < pages; i++) {
    doc.Page = i;
    bitmaps.push(dir + "\\page-" + (i + 1) + ".bmp");
    doc.SaveAreaAsBmp(0, 0, doc.Width, doc.Height, bitmaps[i]);
}
doc.Page = 0;
var area = dir + "\\area.bmp";
doc.SaveAreaAsBmp(200, 570, 2100, 75, area);
doc.Close();

// Whole pages, in the order of the result window: new job, page count, then
// picture, region and recognition page by page.
var ocr = host.createControl("FujitsuTWI.JOcrCtrl.1", 5000, 5000, 1, 1);
ocr.NewJob();
ocr.PageCount = pages;
for (var p = 1; p <= ocr.PageCount; p++) {
    ocr.SetPicture(p, bitmaps[p - 1]);
    ocr.SetRegion(0, 0, ocr.ImageWidth - 3, ocr.ImageHeight - 3, 0, 5103, 1);
    var started = Date.now();
    ocr.Recognize();
    check(ocr.CurrentPage, p, "page in work");
    var text = ocr.GetText(0);
    print("第 " + p + " 页（" + (Date.now() - started) + " ms）:");
    print(text.split("\r\n").slice(0, 4).join("\n") + "\n…");
    if (text.length < 50) throw new Error("page " + p + " read as: " + text);
}

// Export in every format.
var names = ["result.txt", "result.csv", "result.rtf", "result.htm"];
for (var f = 0; f < 4; f++) {
    ocr.ExportFormat = f;
    if (f === 2) { ocr.RtfFontSize = 0; ocr.RtfPageLayout = 0; }
    ocr.ExportPath = dir + "\\" + names[f];
    ocr.Export();
    check(fso.FileExists(dir + "\\" + names[f]), true, names[f] + " written");
}
print("已导出:", names.join(", "));

// One line as an area, on an engine of its own as the field paths do it.
var field = host.createControl("FujitsuTWI.JOcrCtrl.1", 5000, 5000, 1, 1);
field.NewJob();
field.PageCount = 1;
field.SetPicture(1, area);
field.SetRegion(0, 0, field.ImageWidth, field.ImageHeight, 0, 5103, 0);
field.Recognize();
var line = field.GetText(1);
print("区域识别结果:", line);
check(line.indexOf("\r\n"), -1, "one line");
field.PageCount = 0;

// A blank page cannot be read: the error the result window reports per page.
var blank = dir + "\\blank.bmp";
doc = new ActiveXObject("KtImaging.ImgProcess");
doc.Open(tif);
doc.SaveAreaAsBmp(0, 3300, 600, 200, blank);
doc.Close();
field.PageCount = 1;
field.SetPicture(1, blank);
var failed = false;
try {
    field.Recognize();
} catch (e) {
    failed = true;
    print("空白页:", e.message);
}
check(failed, true, "a blank page raises an error");
