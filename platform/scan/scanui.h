// The windows of the scan component: the progress window with its Cancel button,
// the scanner selection and the settings asked before a scan.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scandevice.h"

namespace kt::forms {
class Control;
class Form;
class Label;
}  // namespace kt::forms

namespace kt::scan {

/// The small window shown while a scan runs: "扫描" with the device, the sheet
/// being read and a Cancel button ("取消"). It is a form of the control framework
/// named "frmScanProgress" (children lblDevice, lblSheet, cmdCancel), so it has a
/// Qt face in a window and can be driven by input simulation headless: a host
/// page clicks cmdCancel from a handler of the component's PageDone event. Its
/// close box cancels as well.
class ProgressWindow {
public:
    static constexpr const char* kFormName = "frmScanProgress";

    ProgressWindow(const std::string& device, forms::Control* owner);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    /// Shows the sheet being read and, at most every 50 ms, lets pending window
    /// events and posted work run, so that a click on Cancel gets through.
    /// Returns false once Cancel has been pressed.
    bool update(int sheet, double fraction);
    /// Lets pending events run now (after each sheet).
    void processEvents();
    bool cancelled() const { return m_cancelled; }
    forms::Form& form() { return *m_form; }

private:
    std::shared_ptr<forms::Form> m_form;
    forms::Label* m_sheet = nullptr;
    bool m_cancelled = false;
    int m_shownSheet = -1;
    int m_shownPercent = -1;
    std::chrono::steady_clock::time_point m_lastEvents{};
};

/// The Qt faces register these; without them (headless) the choices are
/// scripted: the scanner selection is a pop-up choice answered from the host's
/// answer queue by index or by device name, and no settings are asked.
struct ScanFaces {
    /// Shows the selection dialog; returns the index chosen, nothing on Cancel.
    std::function<std::optional<int>(const forms::Control* owner, const std::vector<DeviceEntry>& devices, int current)>
        chooseScanner;
    /// Shows the settings dialog; returns false on Cancel.
    std::function<bool(const forms::Control* owner, const std::string& device, ScanSettings& settings)> editSettings;
};
void setScanFaces(ScanFaces faces);

/// Whether the Qt faces are used now: the application runs the Qt backend and
/// they are registered.
bool windowFacesActive();

/// The scanner selection: the Qt dialog in a window; headless a pop-up choice
/// (menu "mnuScanners", one item per device named by the device, the current one
/// checked). Returns the device chosen, nothing when cancelled.
std::optional<std::string> chooseScanner(forms::Control* owner, const std::vector<DeviceEntry>& devices,
                                         const std::string& current);
/// The settings before a scan: the Qt dialog in a window; headless the settings
/// stay as they are. Returns false when the user cancelled.
bool editSettings(forms::Control* owner, const std::string& device, ScanSettings& settings);

}  // namespace kt::scan
