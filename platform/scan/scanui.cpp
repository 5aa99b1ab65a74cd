/*
 * Shows a running scan in a small modeless window and lets the user pick a scanner and edit its
 * settings. While sheets are read, repeated update() calls refresh the caption, run pending events
 * and return false once Cancel or the close box has set the shared flag. Picking and editing go
 * through callbacks kept in one process-wide record, installed by setScanFaces(). Without them, or
 * on a backend other than "qt", the choice falls back to a popup menu and the settings are
 * accepted unchanged.
 */
#include "scanui.h"

#include <cmath>

#include "platform/forms/application.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/menu.h"

namespace kt::scan {

namespace {

ScanFaces& faces() {
    static ScanFaces f;
    return f;
}

std::string sheetText(int sheet, int percent) {
    std::string text = "正在扫描第 " + std::to_string(sheet) + " 页";
    if (percent >= 0) text += "（" + std::to_string(percent) + "%）";
    return text + "……";
}

}  // namespace

// --- ProgressWindow ---------------------------------------------------------------------

ProgressWindow::ProgressWindow(const std::string& device, forms::Control* owner)
    : m_form(forms::Form::create(kFormName)) {
    using namespace kt::forms;
    Form& f = *m_form;
    f.setCaption("扫描");
    f.setBorderStyle(BorderStyle::FixedDialog);
    f.setMinButton(false);
    f.setMaxButton(false);
    f.move(3000, 3000, 5400, 1800);
    Label& dev = f.add<Label>("lblDevice");
    dev.setCaption("扫描仪：" + device);
    dev.setWordWrap(false);
    dev.move(240, 180, 4920, 300);
    m_sheet = &f.add<Label>("lblSheet");
    m_sheet->setCaption("正在准备扫描仪……");
    m_sheet->move(240, 570, 4920, 300);
    CommandButton& cancel = f.add<CommandButton>("cmdCancel");
    cancel.setCaption("取消");
    cancel.setCancel(true);
    cancel.move(3960, 1140, 1200, 420);
    cancel.onClick.connect([this] { m_cancelled = true; });
    f.onQueryUnload.connect([this](bool& keep, UnloadMode) {
        // The close box stops the scan; the window goes when the scan has ended.
        m_cancelled = true;
        keep = true;
    });
    f.show(ShowMode::Modeless, owner && owner->form() ? owner : nullptr);
    processEvents();
}

ProgressWindow::~ProgressWindow() {
    try {
        m_form->hide();
        // The close handler vetoes every unload by setting keep, so it must be disconnected before
        // unload() or the form would stay.
        m_form->onQueryUnload.disconnectAll();
        m_form->controlAs<forms::CommandButton>("cmdCancel").onClick.disconnectAll();
        m_form->unload();
    } catch (...) {
        // Closing a window must not turn a finished scan into a failure.
    }
}

bool ProgressWindow::update(int sheet, double fraction) {
    // Only fractions strictly between 0 and 1 give a percentage; otherwise -1 makes sheetText()
    // leave it out.
    const int percent = fraction > 0 && fraction < 1 ? static_cast<int>(std::lround(fraction * 100)) : -1;
    // The caption changes only with the sheet or the tenth: 34 to 37 keeps it, 40 redraws. Since
    // -1 / 10 is 0, -1 shares a tenth with 0 to 9.
    if (sheet != m_shownSheet || percent / 10 != m_shownPercent / 10) {
        m_shownSheet = sheet;
        m_shownPercent = percent;
        m_sheet->setCaption(sheetText(sheet, percent));
    }
    const auto now = std::chrono::steady_clock::now();
    // Events run at most every 50 ms, and before the flag is read, so a click handled here cancels
    // in this same call.
    if (now - m_lastEvents >= std::chrono::milliseconds(50)) processEvents();
    return !m_cancelled;
}

void ProgressWindow::processEvents() {
    m_lastEvents = std::chrono::steady_clock::now();
    forms::app().doEvents();
}

// --- faces -----------------------------------------------------------------------------

void setScanFaces(ScanFaces f) { faces() = std::move(f); }

bool windowFacesActive() { return forms::app().backend().name() == "qt" && faces().chooseScanner; }

std::optional<std::string> chooseScanner(forms::Control* owner, const std::vector<DeviceEntry>& devices,
                                         const std::string& current) {
    // Falls back to the first entry when the current name is not listed.
    int index = 0;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == current) index = static_cast<int>(i);
    if (windowFacesActive()) {
        std::optional<int> chosen = faces().chooseScanner(owner, devices, index);
        // The range check also rejects every index when the list is empty.
        if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(devices.size())) return std::nullopt;
        return devices[static_cast<std::size_t>(*chosen)].name;
    }
    auto menu = forms::Menu::create("mnuScanners", "选择扫描仪");
    for (const DeviceEntry& d : devices) {
        // The device name doubles as the item's name, which is what the chosen item hands back
        // below.
        forms::Menu& item = menu->addItem(d.name, d.name + "  " + d.description);
        item.setChecked(d.name == current);
    }
    forms::PopupRequest request;
    request.owner = owner;
    request.menu = menu.get();
    forms::Menu* chosen = forms::app().backend().popupMenu(request);
    if (!chosen) return std::nullopt;
    return chosen->name();
}

bool editSettings(forms::Control* owner, const std::string& device, ScanSettings& settings) {
    // True means go on, here with the settings untouched.
    if (!windowFacesActive() || !faces().editSettings) return true;
    return faces().editSettings(owner, device, settings);
}

}  // namespace kt::scan
