// The one error type of the scanning back end and the status numbers it reports.
#pragma once

#include <stdexcept>
#include <string>

namespace kt::scan {

/// Why a scan ended without writing the document. The numbers are what the scan
/// component reports as its status (member 8); 0 is success.
enum class ScanStatus : int {
    Ok = 0,
    NoDevice = 1,      ///< the scanner named does not exist or cannot be opened
    Cancelled = 2,     ///< the user pressed Cancel
    Jammed = 3,        ///< paper jam in the feeder
    NoPaper = 4,       ///< the feeder is empty
    CoverOpen = 5,     ///< the scanner's cover is open
    IoError = 6,       ///< the device failed while reading (or disappeared)
    Busy = 7,          ///< the device is in use
    FileError = 8,     ///< the document cannot be read or written
    InvalidSetting = 9,///< a page number, file type or option the scan cannot use
    NoMemory = 10,     ///< a page too large for the memory cap
    AccessDenied = 11, ///< the device refused access
};

/// A scan failure with a complete Chinese sentence for the user.
class ScanError : public std::runtime_error {
public:
    ScanError(ScanStatus status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    ScanStatus status() const noexcept { return m_status; }

private:
    ScanStatus m_status;
};

/// The user's text for a status ("扫描仪卡纸" …), without detail.
std::string statusText(ScanStatus status);

}  // namespace kt::scan
