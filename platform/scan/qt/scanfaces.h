// The Qt faces of the scan component's dialogs: the scanner selection and the
// settings asked before a scan.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "scandevice.h"

class QComboBox;
class QListWidget;
class QSpinBox;

namespace kt::scan {

/// Registers the faces with setScanFaces (scanui.h).
void registerQtFaces();

/// "选择扫描仪": the devices in a list, the current one selected, 确定 and 取消.
class ScannerDialog : public QDialog {
public:
    ScannerDialog(const std::vector<DeviceEntry>& devices, int current, QWidget* parent = nullptr);
    /// The row chosen, -1 when none.
    int chosen() const;

private:
    QListWidget* m_list;
};

/// "扫描设置": paper source, colour mode and resolution for one device.
class SettingsDialog : public QDialog {
public:
    SettingsDialog(const std::string& device, const ScanSettings& settings, QWidget* parent = nullptr);
    /// The settings as the dialog shows them.
    ScanSettings settings() const;

private:
    ScanSettings m_settings;
    QComboBox* m_source;
    QComboBox* m_mode;
    QSpinBox* m_dpi;
};

}  // namespace kt::scan
