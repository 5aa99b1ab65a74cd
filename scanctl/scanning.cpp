// KtOCRCtl: scanning into the working document (scan, append scan, rescan, a new
// document) through the scan component KtImgScan, and the scanner selection.
#include "common/convert.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "common/server.h"
#include "ktocrctl.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/picturebox.h"
#include "scancore/componentids.h"

namespace kt::scanctl {

using namespace kt::scancore;

namespace {

constexpr const char* kLogFile = "C:\\KtOCRLog.log";

// Fixes the Variant's integer type at 32 bits: currentPage() is stored as a std::int16_t
// elsewhere, and passing it through here widens it before it reaches a component property.
Variant i4(std::int32_t v) { return Variant(v); }

}  // namespace

// The member is assigned only once createObject has returned, so after a failed creation it is
// still empty and the next call tries again.
Dispatch& KtOCRCtl::imgScan() {
    if (!m_imgScan) m_imgScan = createObject(kProgIdScan);
    return *m_imgScan;
}

// Callers set the scanner's properties first. Failure takes two routes: an exception from the
// component passes on to the caller's trap, while a nonzero status code shows the message box and
// returns false. Callers skip their refresh and backup steps in both cases.
bool KtOCRCtl::scanBracket() {
    Dispatch& scanner = imgScan();
    const ModuleSettings& s = settings();
    // Writes three lines per call, so a scan that returns a status logs seven in all. The settings
    // are read at the time of the call; in ScanNewFile ocrFile still holds the previous name at
    // that point.
    auto logState = [&](const char* when) {
        writeLogLine(kLogFile, when);
        writeLogLine(kLogFile, "临时文件存放目录：" + s.tempFolder);
        writeLogLine(kLogFile, "临时文件名：" + tempPath(s.ocrFile));
    };
    picToolBar().setEnabled(false);
    logState("扫描前： ");
    // The surface comes back also when the scan component fails.
    try {
        callById(scanner, scan::kStartScan);
    } catch (...) {
        picToolBar().setEnabled(true);
        throw;
    }
    picToolBar().setEnabled(true);
    const std::int32_t status = CLng(getById(scanner, scan::kStatusCode));
    logState("扫描后：");
    writeLogLine(kLogFile, "扫描仪扫描返回代码：" + std::to_string(status));
    picToolBar().setEnabled(true);
    if (status != 0) {
        ShowMsgBox("扫描失败！", forms::MsgBoxStyle::Critical, "扫描");
        return false;
    }
    return true;
}

// The page view must already show the new document, because both the copy and the page records are
// taken from it. If CopyToTemp fails it returns "", and the next call then has no old backup to
// delete.
void KtOCRCtl::renewBackup() {
    if (!m_backupName.empty()) DelTempFile(m_backupName);
    m_backupName = CopyToTemp(CStr(getById(imgView(), view::kImage)));
    initBakData();
}

void KtOCRCtl::scanIntoDocument(std::int32_t pageOption) {
    Dispatch& scanner = imgScan();
    Dispatch& v = imgView();
    // A turn the page view still holds goes into the file before the scan rewrites it.
    saveHeldChanges();
    putById(scanner, scan::kScanTo, i4(1));
    putById(scanner, scan::kMultiPage, Variant(true));
    putById(scanner, scan::kImage, getById(v, view::kImage));
    putById(scanner, scan::kPage, i4(currentPage()));
    putById(scanner, scan::kPageOption, i4(pageOption));
    // Counted before the scan, because the comparison below needs the old total. Example: 5 pages
    // and two new sheets give before = 5 and a new count of 7, so page 6 is shown.
    const std::int32_t before = CLng(getById(v, view::kPageCount));
    // A failed scan leaves the views, the backup and the page records alone, and no change is
    // reported.
    if (!scanBracket()) return;
    // The page view reads the document as the scan left it.
    const Variant path = getById(v, view::kImage);
    putById(v, view::kImage, path);
    putById(imgIndex(), thumb::kImage, path);
    // After the last page, the first page added is shown.
    if (pageOption == 2 && CLng(getById(v, view::kPageCount)) > before)
        setCurrentPage(static_cast<std::int16_t>(before + 1));
    // With mode 3 the page number stays the same but its content differs: scanning two sheets in
    // at page 3 shows the first new sheet, and the old page 3 becomes page 5.
    putById(v, view::kPage, i4(currentPage()));
    renewBackup();
    EnablePageDisplay(currentPage(), true);
    documentChanged();
}

void KtOCRCtl::btnInstScan_Click() {
    trap("btnInstScan_Click", [&] {
        // Page 0 means that no document is shown. ScanNewFile has a trap of its own, so its errors
        // are reported under its own label.
        if (currentPage() == 0) ScanNewFile();
        else scanIntoDocument(2);
    });
}

void KtOCRCtl::btnAppScan_Click() {
    trap("btnAppScan_Click", [&] {
        if (currentPage() == 0) ScanNewFile();
        else scanIntoDocument(3);
    });
}

void KtOCRCtl::blnReScan_Click() {
    trap("blnReScan_Click", [&] {
        // Returns before imgScan(), so without a document no component is created and nothing is
        // logged.
        if (currentPage() == 0) return;
        Dispatch& scanner = imgScan();
        Dispatch& v = imgView();
        saveHeldChanges();
        putById(scanner, scan::kShowSetupBeforeScan, Variant(true));
        putById(scanner, scan::kScanTo, i4(1));
        // The scanner object is kept between scans, so the value left by a multi-page scan has to
        // be overwritten here.
        putById(scanner, scan::kMultiPage, Variant(false));
        putById(scanner, scan::kImage, getById(v, view::kImage));
        putById(scanner, scan::kPage, i4(currentPage()));
        // Mode 4 puts the scan in place of the page set above: rescanning page 2 of 5 leaves 5
        // pages.
        putById(scanner, scan::kPageOption, i4(4));
        if (!scanBracket()) return;
        callById(v, view::kClearDisplay);
        putById(imgIndex(), thumb::kImage, getById(v, view::kImage));
        putById(v, view::kPage, i4(currentPage()));
        renewBackup();
        EnablePageDisplay(currentPage(), true);
        documentChanged();
    });
}

void KtOCRCtl::ScanNewFile() {
    trap("ScanNewFile", [&] {
        Dispatch& scanner = imgScan();
        ModuleSettings& s = settings();
        putById(scanner, scan::kScanTo, i4(1));
        putById(scanner, scan::kMultiPage, Variant(true));
        putById(scanner, scan::kFileType, i4(1));
        // A named variable, because byRef passes its address to the call.
        Variant folder(s.tempFolder);
        const std::string name =
            CStr(callById(imgAdmin(), admin::kGetUniqueName, {Variant::byRef(&folder), Variant("~KT"), Variant("tif")}));
        putById(scanner, scan::kImage, Variant(tempPath(name)));
        if (!scanBracket()) return;
        putById(scanner, scan::kDestImageControl, Variant("KtImgView"));
        const std::string scanned = CStr(getById(scanner, scan::kImage));
        std::error_code ec;
        // A scan can report status 0 and still leave no file; the previous document then stays in
        // place.
        if (!std::filesystem::exists(mapPath(scanned), ec)) return;
        // The name changes only once the scanned file exists, so a failed scan keeps the old one.
        // It must precede workingPath(), which gives the path of the current document.
        s.ocrFile = name;
        const std::string path = workingPath();
        putById(imgAdmin(), admin::kImage, Variant(path));
        putById(imgIndex(), thumb::kImage, Variant(path));
        putById(imgView(), view::kImage, Variant(path));
        putById(scanner, scan::kImage, Variant(""));
        renewBackup();
        // From here on the page is no longer 0, so the next scan click adds to this document
        // instead of starting another.
        setCurrentPage(1);
        EnablePageDisplay(1, true);
        documentChanged();
    });
}

// Needs no document. The choice is made on the same scanner object that later scans use.
void KtOCRCtl::btnSelScaner_Click() { callById(imgScan(), scan::kShowSelectScanner); }

}  // namespace kt::scanctl
