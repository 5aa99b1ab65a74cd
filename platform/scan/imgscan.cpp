// ImgScan: member table, the scan with its progress window and status, the
// scanner selection.
#include "imgscan.h"

#include "common/comerror.h"
#include "common/paths.h"
#include "guids.h"
#include "imaging/imagingerror.h"
#include "placement.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/usercontrol.h"
#include "scanui.h"

namespace kt::scan {

namespace {

// The counter lives as long as the process, so each control gets its own surface name: "ImgScan1",
// then "ImgScan2".
std::string nextSurfaceName() {
    static int count = 0;
    return "ImgScan" + std::to_string(++count);
}

// The enum is widened to 32 bits because these properties are declared as VT_I4.
template <class E>
Variant enumValue(E e) {
    return Variant(static_cast<std::int32_t>(e));
}

}  // namespace

// The table is built on the first call and shared by later ones. The setters for source, mode,
// resolution and sheet limit check a number before storing it; Page, PageOption and FileType are
// stored as given and left to the checks made when a scan starts.
const TypeInfo& ImgScan::info() {
    static const TypeInfo t =
        Members<ImgScan>("_DImgScan", kIidImgScan)
            .help("Scan control")
            .prop("Image", kImage, VT_BSTR, [](ImgScan& s) { return Variant(s.m_image); },
                  [](ImgScan& s, Variant& v) { s.m_image = v.bstr().utf8(); })
            .prop("DestImageControl", kDestImageControl, VT_BSTR, [](ImgScan& s) { return Variant(s.m_destImageControl); },
                  [](ImgScan& s, Variant& v) { s.m_destImageControl = v.bstr().utf8(); })
            .prop("Page", kPage, VT_I4, [](ImgScan& s) { return Variant(s.m_page); },
                  [](ImgScan& s, Variant& v) { s.m_page = v.i4(); })
            .prop("PageOption", kPageOption, VT_I4, [](ImgScan& s) { return Variant(s.m_pageOption); },
                  [](ImgScan& s, Variant& v) { s.m_pageOption = v.i4(); })
            .get("StatusCode", kStatusCode, VT_I2, [](ImgScan& s) { return Variant(s.m_status); })
            .prop("FileType", kFileType, VT_I4, [](ImgScan& s) { return Variant(s.m_fileType); },
                  [](ImgScan& s, Variant& v) { s.m_fileType = v.i4(); })
            .prop("MultiPage", kMultiPage, VT_BOOL, [](ImgScan& s) { return Variant(s.m_multiPage); },
                  [](ImgScan& s, Variant& v) { s.m_multiPage = v.boolValue(); })
            .prop("ScanTo", kScanTo, VT_I4, [](ImgScan& s) { return Variant(s.m_scanTo); },
                  [](ImgScan& s, Variant& v) { s.m_scanTo = v.i4(); })
            .prop("ShowSetupBeforeScan", kShowSetupBeforeScan, VT_BOOL, [](ImgScan& s) { return Variant(s.m_showSetup); },
                  [](ImgScan& s, Variant& v) { s.m_showSetup = v.boolValue(); })
            .prop("Scanner", kScanner, VT_BSTR, [](ImgScan& s) { return Variant(s.scannerName()); },
                  [](ImgScan& s, Variant& v) { s.m_scanner = v.bstr().utf8(); })
            .prop("PaperSource", kPaperSource, VT_I4, [](ImgScan& s) { return enumValue(s.m_settings.source); },
                  [](ImgScan& s, Variant& v) {
                      // The check comes before the cast so that the enum holds one of its four
                      // numbers, which the settings dialog also uses as list positions. A refused
                      // value leaves the old one in place; this relies on raiseVb not returning.
                      const std::int32_t n = v.i4();
                      if (n < 0 || n > 3) raiseVb(vberr::InvalidPropertyValue, {}, "ImgScan");
                      s.m_settings.source = static_cast<PaperSource>(n);
                  })
            .prop("ColorMode", kColorMode, VT_I4, [](ImgScan& s) { return enumValue(s.m_settings.mode); },
                  [](ImgScan& s, Variant& v) {
                      const std::int32_t n = v.i4();
                      if (n < 0 || n > 2) raiseVb(vberr::InvalidPropertyValue, {}, "ImgScan");
                      s.m_settings.mode = static_cast<ColorMode>(n);
                  })
            .prop("Resolution", kResolution, VT_I4, [](ImgScan& s) { return Variant(std::int32_t(s.m_settings.dpi)); },
                  [](ImgScan& s, Variant& v) {
                      const std::int32_t n = v.i4();
                      // The same limits as the resolution box of the settings dialog, which would
                      // otherwise pull a stored value into its own range when it opens.
                      if (n < 50 || n > 1200) raiseVb(vberr::InvalidPropertyValue, {}, "ImgScan");
                      s.m_settings.dpi = n;
                  })
            .get("StatusText", kStatusText, VT_BSTR, [](ImgScan& s) { return Variant(s.m_statusText); })
            .prop("MaxSheets", kMaxSheets, VT_I4, [](ImgScan& s) { return Variant(std::int32_t(s.m_settings.maxSheets)); },
                  [](ImgScan& s, Variant& v) {
                      const std::int32_t n = v.i4();
                      // Devices stop when the sheet number equals this limit. A negative limit
                      // would match no sheet and act like 0, so it is refused.
                      if (n < 0) raiseVb(vberr::InvalidPropertyValue, {}, "ImgScan");
                      s.m_settings.maxSheets = n;
                  })
            .get("PageCount", kPageCount, VT_I4, [](ImgScan& s) { return Variant(s.m_pageCount); })
            .sub("StartScan", kStartScan, {}, [](ImgScan& s, Args) { s.StartScan(); })
            .sub("ShowSelectScanner", kShowSelectScanner, {}, [](ImgScan& s, Args) { s.ShowSelectScanner(); })
            .events("_DImgScanEvents", kIidImgScanEvents,
                    {{"ScanStarted", kEvScanStarted, {}},
                     {"PageDone", kEvPageDone, {in("PageNumber", VT_I4)}},
                     {"ScanDone", kEvScanDone, {in("Status", VT_I2)}}})
            .build();
    return t;
}

ImgScan::ImgScan() : m_surface(forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("ImgScan");
}

ImgScan::~ImgScan() = default;

// Clears the result of the last scan, runs scan() and turns its exceptions into status and text.
// ScanDone is fired last, after success as well as after a failure that is only reported through
// the status.
void ImgScan::StartScan() {
    m_status = 0;
    m_statusText.clear();
    m_pageCount = 0;
    try {
        scan();
    } catch (const ScanError& e) {
        m_status = static_cast<std::int16_t>(e.status());
        m_statusText = e.what();
    } catch (const imaging::ImagingError& e) {
        // TooLarge is reported as lack of memory, other imaging errors as I/O errors; the error's
        // own text follows in brackets.
        const bool memory = e.code() == imaging::ErrorCode::TooLarge;
        m_status = static_cast<std::int16_t>(memory ? ScanStatus::NoMemory : ScanStatus::IoError);
        m_statusText = statusText(memory ? ScanStatus::NoMemory : ScanStatus::IoError) + "（" + e.what() + "）";
    } catch (const ComError& e) {
        // A handler of our events failed, or a path did not map: the scan stops,
        // the document is untouched and the error reaches the caller.
        m_status = static_cast<std::int16_t>(ScanStatus::Cancelled);
        m_statusText = "扫描已中断（" + e.description + "）";
        // Rethrowing skips both the message box and ScanDone: the caller learns of this failure
        // from the error itself.
        throw;
    }
    // The box comes before ScanDone, so a handler of that event runs after the reason has been
    // shown.
    if (m_status != 0 && static_cast<ScanStatus>(m_status) != ScanStatus::Cancelled &&
        !forms::app().headless()) {
        forms::msgBox(m_surface.get(), m_statusText, forms::MsgBoxStyle::Exclamation, std::string("扫描"));
    }
    Variant args[1] = {Variant(m_status)};
    fire(kEvScanDone, Args(args));
}

// The order protects the document: parameters, target and device are checked first, then all
// sheets are collected in memory, and the file is written last. An exception at an earlier step
// leaves the file alone, and m_pageCount stays at the 0 set by StartScan.
void ImgScan::scan() {
    if (m_fileType != 1)
        throw ScanError(ScanStatus::InvalidSetting, "不支持的文件类型 " + std::to_string(m_fileType) + "，只能扫描为 TIFF 文件");
    if (m_image.empty()) throw ScanError(ScanStatus::FileError, "没有指定扫描文件");
    std::filesystem::path path;
    try {
        // The ComError is converted here because StartScan would otherwise take it for a failed
        // event handler, report a cancelled scan and raise it to the caller.
        path = mapPath(m_image);
    } catch (const ComError& e) {
        throw ScanError(ScanStatus::FileError, "无法写入扫描文件“" + m_image + "”（" + e.description + "）");
    }
    // Everything that can be checked is checked before any paper moves.
    const TargetDocument target(path, m_pageOption, m_page);
    std::unique_ptr<ScanDevice> device = openDevice(scannerName());
    // Work happens on a copy, so leaving the dialog with Cancel keeps the stored settings. Whether
    // all sheets are read comes from MultiPage on each scan.
    ScanSettings settings = m_settings;
    settings.allSheets = m_multiPage;
    if (m_showSetup) {
        if (!editSettings(m_surface.get(), device->name(), settings))
            throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
        m_settings = settings;
        // The copy carries this scan's MultiPage choice, which does not belong in the stored
        // settings; the next scan sets the flag again anyway.
        m_settings.allSheets = true;
    }

    std::vector<std::shared_ptr<const imaging::Image>> sheets;
    {
        // The braces end the window's life before the document is written, and also when a sheet
        // or an event handler fails.
        ProgressWindow window(device->name(), m_surface.get());
        fire(kEvScanStarted, {});
        device->scan(
            settings, [&](int sheet, double fraction) { return window.update(sheet, fraction); },
            [&](imaging::Image image) {
                sheets.push_back(std::make_shared<const imaging::Image>(std::move(image)));
                // The number counts the sheets of this scan, not the pages of the document: when
                // inserting at page 5, the first sheet is still reported as 1.
                Variant n(static_cast<std::int32_t>(sheets.size()));
                Variant args[1] = {n};
                fire(kEvPageDone, Args(args));
                window.processEvents();
            });
        // Cancel pressed after the last sheet still cancels.
        if (window.cancelled()) throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
    }
    // Taken before the move, which hands the sheets over; stored only after write has returned
    // without an error.
    const auto count = static_cast<std::int32_t>(sheets.size());
    target.write(std::move(sheets));
    m_pageCount = count;
}

void ImgScan::ShowSelectScanner() {
    const std::vector<DeviceEntry> devices = listDevices();
    // The result is a device name, not a row, so it can be stored directly. It is first opened at
    // the next scan.
    std::optional<std::string> chosen = chooseScanner(m_surface.get(), devices, scannerName());
    if (chosen) m_scanner = *chosen;
}

}  // namespace kt::scan
