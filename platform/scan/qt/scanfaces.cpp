/*
 * Provides the two Qt dialogs of the scan component and registers them as callbacks.
 * registerQtFaces hands setScanFaces two functions that open a dialog over the owner's window,
 * wait for it to close and pass back the choice. Both dialogs depend on positions: a list row is
 * an index into the devices, and a combo box index is the number of its enum value.
 */
#include "scanfaces.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/forms/application.h"
#include "platform/forms/control.h"
#include "platform/qt/qtbackend.h"
#include "scanui.h"

namespace kt::scan {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The box is a child of the dialog, so Qt deletes it with the dialog. Its signals end exec() with
// Accepted or Rejected, the result that registerQtFaces tests.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Returns the top-level window around the owner's widget, so that the dialog belongs to the whole
// window. Without an owner, a Qt backend or a widget it returns null and the dialog has no parent.
QWidget* parentFor(const forms::Control* owner) {
    auto* qt = dynamic_cast<kt::qt::QtBackend*>(&forms::app().backend());
    if (!qt || !owner) return nullptr;
    QWidget* w = qt->widgetOf(*owner);
    return w ? w->window() : nullptr;
}

}  // namespace

ScannerDialog::ScannerDialog(const std::vector<DeviceEntry>& devices, int current, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("选择扫描仪"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("扫描仪："), this));
    for (const DeviceEntry& d : devices) {
        // Passing m_list as parent appends the item, so its row equals its index in devices;
        // chosen() depends on this, and sorting the list would break it.
        auto* item = new QListWidgetItem(qs(d.description) + QStringLiteral("\n") + qs(d.name), m_list);
        item->setToolTip(qs(d.name));
        // Two lines of the tallest script shown (Chinese falls back to another font).
        item->setSizeHint(QSize(0, 2 * QFontMetrics(m_list->font()).lineSpacing() * 6 / 5 + 6));
    }
    m_list->setCurrentRow(current);
    m_list->setMinimumSize(460, 200);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setWordWrap(true);
    m_list->setSpacing(2);
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this));
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int ScannerDialog::chosen() const { return m_list->currentRow(); }

SettingsDialog::SettingsDialog(const std::string& device, const ScanSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_source(new QComboBox(this)), m_mode(new QComboBox(this)),
      m_dpi(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("扫描设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("扫描仪："), new QLabel(qs(device), this));
    // The order must follow the numbers of PaperSource, as the index is cast from and to that
    // enum; the colour list below follows ColorMode likewise.
    m_source->addItems({QStringLiteral("自动"), QStringLiteral("平板"), QStringLiteral("自动送纸器"),
                        QStringLiteral("双面")});
    m_source->setCurrentIndex(static_cast<int>(settings.source));
    form->addRow(QStringLiteral("纸张来源："), m_source);
    m_mode->addItems({QStringLiteral("黑白"), QStringLiteral("灰度"), QStringLiteral("彩色")});
    m_mode->setCurrentIndex(static_cast<int>(settings.mode));
    form->addRow(QStringLiteral("颜色："), m_mode);
    // The range must be set before the value: a new spin box ends at 99 and would cut 300 down to
    // that.
    m_dpi->setRange(50, 1200);
    m_dpi->setSingleStep(50);
    m_dpi->setSuffix(QStringLiteral(" dpi"));
    m_dpi->setValue(settings.dpi);
    form->addRow(QStringLiteral("分辨率："), m_dpi);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

ScanSettings SettingsDialog::settings() const {
    // Starting from the settings passed in keeps the fields the dialog does not show, such as
    // allSheets and maxSheets.
    ScanSettings s = m_settings;
    s.source = static_cast<PaperSource>(m_source->currentIndex());
    s.mode = static_cast<ColorMode>(m_mode->currentIndex());
    s.dpi = m_dpi->value();
    return s;
}

void registerQtFaces() {
    ScanFaces f;
    f.chooseScanner = [](const forms::Control* owner, const std::vector<DeviceEntry>& devices,
                         int current) -> std::optional<int> {
        ScannerDialog dialog(devices, current, parentFor(owner));
        // Nothing is returned on Cancel, while OK without a selected row returns -1; the receiver
        // has to tell these apart.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    f.editSettings = [](const forms::Control* owner, const std::string& device, ScanSettings& settings) {
        SettingsDialog dialog(device, settings, parentFor(owner));
        if (dialog.exec() != QDialog::Accepted) return false;
        // The caller's settings are written only after OK, so a rejected dialog leaves them as
        // they were.
        settings = dialog.settings();
        return true;
    };
    setScanFaces(std::move(f));
}

}  // namespace kt::scan
