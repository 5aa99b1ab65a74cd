// CommonDialogObject: the common dialog component (MSComDlg.CommonDialog).
#pragma once

#include <string>

#include "common/dispatch.h"
#include "platform/forms/commondialog.h"

namespace kt::comdlg {

/// The component's properties and show methods over forms::CommonDialog (whose
/// dialogs are Qt's, or answered from the headless backend's script):
///
/// - ShowOpen, ShowSave (or Action 1, 2): FileName, FileTitle, Filter in the Windows
///   "text|pattern|..." syntax, FilterIndex, DefaultExt, InitDir, DialogTitle and Flags
///   (read-only box, overwrite prompt, file and path must exist, multi-select with the
///   folder and names separated by NULs with cdlOFNExplorer or blanks without, hide
///   read-only). Paths come back Windows-style when FileName or InitDir is.
/// - ShowColor (Action 3): Color.
/// - ShowPrinter (Action 5): Copies, FromPage, ToPage, Min, Max, Flags; the printers
///   offered are those of the printer stand-in (CUPS queues and the PDF printer of
///   KT_PRINTER), the current one proposed. With PrinterDefault (true unless set
///   false) the printer chosen becomes the process's current printer: what the
///   printer stand-in's defaultPrinter() answers from then on.
///
/// Cancelling with CancelError set raises error 32755 (cdlCancel); without it the
/// properties stay as they were. A malformed Filter is error 380 before anything shows.
class CommonDialogObject : public kt::Dispatch {
public:
    CommonDialogObject() = default;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    /// The dialog model, for C++ callers and tests.
    kt::forms::CommonDialog& model() { return m_dialog; }

    void showOpen();
    void showSave();
    void showColor();
    void showPrinter();
    /// Action: 1 open, 2 save, 3 colour, 5 printer; 4 (font) and 6 (help) are not
    /// offered (error 5); other values are error 380.
    void setAction(std::int16_t action);

    bool printerDefault() const { return m_printerDefault; }
    void setPrinterDefault(bool on) { m_printerDefault = on; }

private:
    template <class F>
    void run(F&& show);

    kt::forms::CommonDialog m_dialog;
    bool m_printerDefault = true;
};

}  // namespace kt::comdlg
