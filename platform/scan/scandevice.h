// Scanners: the settings of a scan, a device that delivers sheets, the list of
// devices and opening one by name (SANE devices and the folder feeder).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "scanerror.h"

namespace kt::scan {

/// Where the paper comes from.
enum class PaperSource {
    Automatic = 0,  ///< the feeder when the device has one, else the flatbed
    Flatbed = 1,
    Feeder = 2,
    Duplex = 3,     ///< both sides of each sheet from the feeder
};

/// How pages are scanned.
enum class ColorMode {
    BlackWhite = 0,  ///< lineart, 1 bit; a device without it scans gray
    Gray = 1,        ///< 8-bit gray
    Color = 2,       ///< 24-bit colour
};

struct ScanSettings {
    PaperSource source = PaperSource::Automatic;
    ColorMode mode = ColorMode::BlackWhite;
    int dpi = 300;
    /// Every sheet the feeder holds (true) or a single sheet.
    bool allSheets = true;
    /// At most this many sheets (0: no limit).
    int maxSheets = 0;
};

/// Called while a sheet is read: `sheet` is 1-based, `fraction` 0..1 of it.
/// Returns false to cancel the scan.
using ScanProgress = std::function<bool(int sheet, double fraction)>;

/// One open scanner. scan() feeds sheets one by one: every sheet read is given
/// to `sheetDone` as soon as it is complete. An empty feeder after at least one
/// sheet ends the scan normally; before the first sheet it is ScanError(NoPaper).
/// Failures throw ScanError with the device's status mapped (Jammed, CoverOpen,
/// IoError, Cancelled when progress returned false, ...).
class ScanDevice {
public:
    virtual ~ScanDevice() = default;
    /// The name KT_SCANNER and the selection dialog use ("test:0", "feeder:/x").
    virtual std::string name() const = 0;
    virtual void scan(const ScanSettings& settings, const ScanProgress& progress,
                      const std::function<void(imaging::Image)>& sheetDone) = 0;
};

/// A device as the selection dialog lists it.
struct DeviceEntry {
    std::string name;         ///< what KT_SCANNER takes
    std::string description;  ///< vendor and model, or the feeder's folder
};

/// The prefix of the folder feeder's device names.
inline constexpr const char* kFeederPrefix = "feeder:";

/// The folder of the sample sheets shipped with the component, for the default
/// feeder: KT_SCAN_SHEETS if set, else "share/scan-sheets" beside the folder the
/// component's library lies in.
std::filesystem::path sampleSheetsFolder();
/// The device used when none has been chosen: KT_SCANNER, else the feeder of the
/// sample sheets.
std::string defaultDeviceName();

/// The SANE devices (the built-in `test` scanners among them) and the default
/// feeder. Listing SANE devices probes every backend and may take seconds.
std::vector<DeviceEntry> listDevices();

/// Opens a device by name. Throws ScanError(NoDevice) for an unknown name, a
/// feeder folder that does not exist, or a SANE device that cannot be opened
/// (Busy, AccessDenied where SANE says so).
std::unique_ptr<ScanDevice> openDevice(const std::string& name);

/// The folder feeder: the image files of `folder` (TIFF pages, PNG, JPEG, BMP)
/// in name order, one sheet each (every page of a multi-page TIFF is a sheet).
std::unique_ptr<ScanDevice> openFeeder(const std::filesystem::path& folder);
/// A SANE device. The first use of SANE in the process points SANE_CONFIG_DIR at
/// a private folder whose dll.conf enables the `test` backend next to the
/// system's backends.
std::unique_ptr<ScanDevice> openSaneDevice(const std::string& name);
std::vector<DeviceEntry> listSaneDevices();

}  // namespace kt::scan
