// ImgScan: the scan control ("ScanLibCtl.ImgScan").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "scandevice.h"

namespace kt::forms {
class UserControl;
}

namespace kt::scan {

/// Scans paper into multi-page TIFF documents for the scan controls, which call
/// it by dispatch id. A control of the framework without a face of its own: it
/// shows a progress window while it scans and the scanner selection on request.
///
/// StartScan (102) reads the sheets from the chosen device (member 40, else
/// KT_SCANNER, else the feeder of the sample sheets) and places them into the
/// file of member 1 as member 6 says: 2 after the last page, 3 at the page of
/// member 5 (that page and the ones behind it move back), 4 in place of the page
/// of member 5. A file that does not exist yet becomes a new document of the
/// scanned pages. Pages that are not replaced keep their compressed data bit for
/// bit; the file is replaced atomically once every sheet has been read.
///
/// StartScan returns when the scan has ended and the file has been written. It
/// does not raise for a failed scan: the status (member 8) is 0 exactly when the
/// scan succeeded, else a ScanStatus number, and member 44 holds the reason in
/// Chinese. Whatever fails (Cancel, a jam, an empty feeder, an open cover, an I/O
/// error, a device that disappears, a bad page number, a missing folder), the
/// document keeps its old pages. In a window the reason is also shown in a
/// message box (caption "扫描"); a cancelled scan shows none.
///
/// Scan settings: 9 file type (1 TIFF, the only type written), 13 multi-page
/// (true: every sheet in the feeder, false: one sheet), 14 destination (1: the
/// file of member 1, where every scan goes), 16 ask for the scanner's settings
/// (source, mode, resolution) before scanning, in a window. Events: ScanStarted,
/// PageDone(page) after each sheet read, ScanDone(status).
class ImgScan : public Dispatch, public forms::ControlSurface {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    enum Member : DispId {
        kImage = 1,
        kDestImageControl = 2,
        kPage = 5,
        kPageOption = 6,
        kStatusCode = 8,
        kFileType = 9,
        kMultiPage = 13,
        kScanTo = 14,
        kShowSetupBeforeScan = 16,
        kScanner = 40,       ///< device name ("" for the default)
        kPaperSource = 41,   ///< PaperSource
        kColorMode = 42,     ///< ColorMode
        kResolution = 43,    ///< dots per inch
        kStatusText = 44,    ///< read: why the last scan failed, "" after success
        kPageCount = 45,     ///< read: sheets placed by the last scan
        kMaxSheets = 46,     ///< at most this many sheets per scan, 0 for no limit
        kStartScan = 102,
        kShowSelectScanner = 105,
    };
    enum Event : DispId { kEvScanStarted = 1, kEvPageDone = 2, kEvScanDone = 3 };

    ImgScan();
    ~ImgScan() override;
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }

    /// Scans; see the class comment.
    void StartScan();
    /// Shows the scanner selection with the current device selected; the device
    /// chosen becomes member 40. Cancel changes nothing.
    void ShowSelectScanner();

    std::string scannerName() const { return m_scanner.empty() ? defaultDeviceName() : m_scanner; }

private:
    void scan();
    std::shared_ptr<forms::UserControl> m_surface;
    std::string m_image, m_destImageControl, m_scanner, m_statusText;
    std::int32_t m_page = 1, m_pageOption = 2, m_fileType = 1, m_scanTo = 1, m_pageCount = 0;
    bool m_multiPage = true, m_showSetup = false;
    std::int16_t m_status = 0;
    ScanSettings m_settings;
};

}  // namespace kt::scan
