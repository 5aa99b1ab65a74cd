/*
 * Turns a print request into a modal dialog and the user's choices back into a result, all in one
 * blocking call. The request's printers, page limits, copies and flags first fill the widgets,
 * then exec runs the dialog, and only after acceptance are the widgets read back. The dialog lives
 * on the stack and owns its child widgets, so everything wanted from them has to be copied into
 * the result before the function returns.
 */
#include "qtprintdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kt::qt {

namespace {

// The size is passed along, so an embedded NUL does not cut the name short.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

std::optional<forms::PrintDialogResult> runPrinterDialog(QWidget* owner, const forms::PrintDialogRequest& request) {
    using namespace forms::PrintDialogFlags;
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("ktPrintDialog"));
    dlg.setWindowTitle(QStringLiteral("打印"));
    auto* layout = new QVBoxLayout(&dlg);

    auto* printerBox = new QGroupBox(QStringLiteral("打印机"), &dlg);
    auto* printerForm = new QFormLayout(printerBox);
    auto* printers = new QComboBox(printerBox);
    printers->setObjectName(QStringLiteral("cboPrinter"));
    for (const auto& name : request.printers) printers->addItem(qs(name));
    const int proposed = printers->findText(qs(request.printer));
    // findText gives -1 for a printer that is not listed, and the first entry is then chosen. With
    // an empty list nothing is selected and the printer name comes back empty.
    printers->setCurrentIndex(proposed >= 0 ? proposed : 0);
    printerForm->addRow(QStringLiteral("名称(&N):"), printers);
    layout->addWidget(printerBox);

    auto* bottom = new QHBoxLayout;
    auto* rangeBox = new QGroupBox(QStringLiteral("打印范围"), &dlg);
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    auto* all = new QRadioButton(QStringLiteral("全部(&A)"), rangeBox);
    auto* pagesRow = new QHBoxLayout;
    auto* pages = new QRadioButton(QStringLiteral("页码(&G)"), rangeBox);
    const int minPage = request.minPage > 0 ? request.minPage : 1;
    // A maximum below the minimum counts as no limit: 0 and 0 give the range 1 to 9999.
    const int maxPage = request.maxPage >= minPage ? request.maxPage : 9999;
    auto* from = new QSpinBox(rangeBox);
    auto* to = new QSpinBox(rangeBox);
    // The range has to come before the values, because setValue clamps to it and a new spin box
    // stops at 99.
    for (QSpinBox* box : {from, to}) box->setRange(minPage, maxPage);
    from->setValue(request.fromPage > 0 ? request.fromPage : minPage);
    to->setValue(request.toPage > 0 ? request.toPage : (request.maxPage > 0 ? maxPage : minPage));
    pagesRow->addWidget(pages);
    auto* fromLabel = new QLabel(QStringLiteral("从(&F):"), rangeBox);
    // The buddy makes the label's mnemonic, Alt+F here, move the focus to the spin box.
    fromLabel->setBuddy(from);
    pagesRow->addWidget(fromLabel);
    pagesRow->addWidget(from);
    auto* toLabel = new QLabel(QStringLiteral("到(&T):"), rangeBox);
    toLabel->setBuddy(to);
    pagesRow->addWidget(toLabel);
    pagesRow->addWidget(to);
    auto* selection = new QRadioButton(QStringLiteral("选定范围(&S)"), rangeBox);
    rangeLayout->addWidget(all);
    rangeLayout->addLayout(pagesRow);
    rangeLayout->addWidget(selection);
    pages->setEnabled(!(request.flags & NoPageNums));
    from->setEnabled(!(request.flags & NoPageNums));
    to->setEnabled(!(request.flags & NoPageNums));
    selection->setEnabled(!(request.flags & NoSelection) && (request.flags & Selection));
    // PageNums wins when Selection is set too. The three buttons exclude each other because they
    // share rangeBox as parent.
    if (request.flags & PageNums)
        pages->setChecked(true);
    else if (request.flags & Selection)
        selection->setChecked(true);
    else
        all->setChecked(true);
    bottom->addWidget(rangeBox);

    auto* copiesBox = new QGroupBox(QStringLiteral("份数"), &dlg);
    auto* copiesForm = new QFormLayout(copiesBox);
    auto* copies = new QSpinBox(copiesBox);
    copies->setRange(1, 9999);
    copies->setValue(request.copies > 0 ? request.copies : 1);
    copiesForm->addRow(QStringLiteral("份数(&C):"), copies);
    bottom->addWidget(copiesBox);
    layout->addLayout(bottom);

    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);

    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    forms::PrintDialogResult result;
    result.copies = copies->value();
    result.printerName = printers->currentText().toStdString();
    if (pages->isChecked()) {
        result.flags = PageNums;
        result.fromPage = from->value();
        // A reversed range collapses to its first page: from 7 to 3 returns 7 to 7.
        result.toPage = std::max(from->value(), to->value());
    } else {
        result.flags = selection->isChecked() ? Selection : AllPages;
        // Without a page range the caller's own page numbers go back untouched, whatever the spin
        // boxes show.
        result.fromPage = request.fromPage;
        result.toPage = request.toPage;
    }
    return result;
}

}  // namespace kt::qt
