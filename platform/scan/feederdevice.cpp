// The folder feeder and the choice of devices by name.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "common/comerror.h"
#include "common/paths.h"
#include "imaging/tiffdocument.h"
#include "scandevice.h"

namespace kt::scan {

namespace {

// The extension alone decides, compared in lower case: "Scan.TIF" passes and a file without an
// extension is left out. The content is first looked at when the sheet is fed.
bool isSheetFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".tif" || ext == ".tiff" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp";
}

// These extensions must stay among those of isSheetFile, which filters first. Files matched here
// go through the page loop in scan; the others are read as one image each.
bool isTiff(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".tif" || ext == ".tiff";
}

imaging::PageType pageTypeFor(ColorMode mode) {
    switch (mode) {
    case ColorMode::BlackWhite: return imaging::PageType::BlackWhite;
    case ColorMode::Gray: return imaging::PageType::Gray8;
    case ColorMode::Color: return imaging::PageType::Rgb24;
    }
    return imaging::PageType::BlackWhite;
}

/// Feeds the image files of a folder as sheets, in name order. The paper is put
/// back after every scan: each scan starts again at the first file.
class FeederDevice : public ScanDevice {
public:
    explicit FeederDevice(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    std::string name() const override { return kFeederPrefix + m_folder.string(); }

    // Of the settings only mode, allSheets and maxSheets are used; a sheet keeps the resolution of
    // its file. The sheet number counts pages, not files: a three-page a.tif followed by b.png
    // gives sheets 1 to 4. Each sheet is reported with 0 before it is read and with 1 once it is
    // ready, then handed to sheetDone.
    void scan(const ScanSettings& settings, const ScanProgress& progress,
              const std::function<void(imaging::Image)>& sheetDone) override {
        std::error_code ec;
        if (!std::filesystem::is_directory(m_folder, ec))
            throw ScanError(ScanStatus::IoError, "扫描仪已断开（找不到送纸文件夹“" + m_folder.string() + "”）");
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(m_folder, ec))
            if (e.is_regular_file(ec) && isSheetFile(e.path())) files.push_back(e.path());
        // Names are compared as text, so "10.png" is fed before "2.png"; numbered files need
        // leading zeros to come in number order.
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
        int sheet = 0;
        auto deliver = [&](imaging::Image image) {
            if (image.type() != pageTypeFor(settings.mode)) {
                // The resolution is read before the conversion and set again on the result, so it
                // survives whatever the conversion does with it.
                const imaging::Resolution dpi = image.dpi();
                image = image.convertedTo(pageTypeFor(settings.mode));
                image.setDpi(dpi);
            }
            // This second check lets a cancel that arrived during decoding stop the scan before
            // the sheet is handed over.
            if (!progress(sheet, 1)) throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
            sheetDone(std::move(image));
        };
        for (const auto& file : files) {
            try {
                if (isTiff(file)) {
                    auto doc = imaging::TiffDocument::open(file);
                    for (int i = 0; i < doc->pageCount(); ++i) {
                        if (!progress(++sheet, 0))
                            throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
                        deliver(doc->decode(i));
                        // A maxSheets of 0 sets no limit because sheet is at least 1 here. With
                        // allSheets off the first page ends the scan, even inside a longer TIFF.
                        if (!settings.allSheets || sheet == settings.maxSheets) return;
                    }
                } else {
                    if (!progress(++sheet, 0)) throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
                    deliver(imaging::Image::readFile(file));
                    if (!settings.allSheets || sheet == settings.maxSheets) return;
                }
            } catch (const imaging::ImagingError& e) {
                // Asked first because a folder that has gone makes reads fail too; that case is
                // reported as a lost device, not as a jam.
                if (!std::filesystem::is_directory(m_folder, ec))
                    throw ScanError(ScanStatus::IoError, "扫描仪已断开（送纸文件夹“" + m_folder.string() + "”已不存在）");
                // A sheet that cannot be read stops the feeder as a jam would.
                throw ScanError(ScanStatus::Jammed, "扫描仪卡纸：无法读取纸张“" + file.filename().string() + "”（" +
                                                        e.what() + "）");
            }
        }
        if (sheet == 0) throw ScanError(ScanStatus::NoPaper, statusText(ScanStatus::NoPaper));
    }

private:
    std::filesystem::path m_folder;
};

}  // namespace

// KT_SCAN_SHEETS wins. Otherwise the folder is derived from the binary that holds this function:
// /opt/kt/lib/ktscan.so gives /opt/kt after two parent steps, hence /opt/kt/share/scan-sheets. The
// relative path at the end serves when dladdr finds nothing.
std::filesystem::path sampleSheetsFolder() {
    if (const char* dir = std::getenv("KT_SCAN_SHEETS"); dir && *dir) return dir;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sampleSheetsFolder), &info) && info.dli_fname) {
        std::filesystem::path self = info.dli_fname;
        std::error_code ec;
        // The main program is named as it was started; its real place is the link.
        if (!self.is_absolute()) self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return self.parent_path().parent_path() / "share" / "scan-sheets";
    }
    return "share/scan-sheets";
}

std::string defaultDeviceName() {
    if (const char* s = std::getenv("KT_SCANNER"); s && *s) return s;
    return kFeederPrefix + sampleSheetsFolder().string();
}

std::unique_ptr<ScanDevice> openFeeder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw ScanError(ScanStatus::NoDevice, "找不到扫描仪：送纸文件夹“" + folder.string() + "”不存在");
    return std::make_unique<FeederDevice>(folder);
}

std::unique_ptr<ScanDevice> openDevice(const std::string& name) {
    // rfind from position 0 tests for the prefix at the start of the name. The prefix alone means
    // the sample sheets. A folder behind it goes through mapPath, whose ComError becomes a
    // ScanError so that callers see a missing device.
    if (name.rfind(kFeederPrefix, 0) == 0) {
        const std::string folder = name.substr(std::string(kFeederPrefix).size());
        if (folder.empty()) return openFeeder(sampleSheetsFolder());
        try {
            return openFeeder(mapPath(folder));
        } catch (const ComError& e) {
            throw ScanError(ScanStatus::NoDevice, "找不到扫描仪：" + e.description);
        }
    }
    if (name.empty()) throw ScanError(ScanStatus::NoDevice, "没有选择扫描仪");
    return openSaneDevice(name);
}

std::vector<DeviceEntry> listDevices() {
    std::vector<DeviceEntry> list;
    try {
        list = listSaneDevices();
    } catch (const ScanError&) {
        // Without SANE the feeders remain.
    }
    list.push_back({kFeederPrefix + sampleSheetsFolder().string(), "送纸文件夹（示例纸张）"});
    const std::string chosen = defaultDeviceName();
    // A feeder set through KT_SCANNER joins the list so that the selection can show it as current.
    // It is not added twice, and a SANE name absent from the list is not added at all.
    if (std::none_of(list.begin(), list.end(), [&](const DeviceEntry& d) { return d.name == chosen; }) &&
        chosen.rfind(kFeederPrefix, 0) == 0)
        list.push_back({chosen, "送纸文件夹"});
    return list;
}

}  // namespace kt::scan
