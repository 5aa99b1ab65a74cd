// The common dialog object: open, save, colour and printer dialogs driven by
// properties, with the system's FileName conventions and CancelError.
#pragma once

#include <string>
#include <vector>

#include "color.h"
#include "dialogs.h"

namespace kt::forms {

class Control;

/// The state and the four dialogs of a common dialog component, as its hosts use
/// it: set Filter, FilterIndex, Flags, FileName, InitDir, DialogTitle, DefaultExt,
/// CancelError, then call a show method and read the results back from the same
/// properties.
///
/// After an open or save dialog FileName is the full path chosen; with
/// FileDialogFlags::AllowMultiselect and several files it is the folder followed by
/// the names, separated by blanks, or by NUL characters with FileDialogFlags::Explorer.
/// FileTitle is the name of the (first) file. FilterIndex is the filter chosen last.
///
/// Cancelling leaves FileName and the other results as they were; with CancelError
/// set it throws kt::ComError instead: the VB error 32755 (cdlCancel, HRESULT
/// 0x800A7FF3) with the system's description, which the caller's error trap sees.
class CommonDialog {
public:
    explicit CommonDialog(const Control* owner = nullptr) : m_owner(owner) {}
    void setOwner(const Control* owner) { m_owner = owner; }

    std::string fileName;
    std::string fileTitle;
    std::string filter;
    int filterIndex = 0;
    int flags = 0;
    std::string initDir;
    std::string dialogTitle;
    std::string defaultExt;
    bool cancelError = false;
    Color color = 0;
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    int min = 0;
    int max = 0;
    /// The printer dialog's choice: the printers offered (device names) and the one
    /// chosen, proposed on the way in.
    std::vector<std::string> printers;
    std::string printer;
    PathStyle pathStyle = PathStyle::AsGiven;

    /// Each returns true when the user accepted, false when they cancelled (or throws,
    /// see above). A malformed Filter throws FormsError before anything
    /// is shown.
    bool showOpen();
    bool showSave();
    bool showColor();
    bool showPrinter();

private:
    bool showFile(FileDialogKind kind);
    bool cancelled();

    const Control* m_owner;
};

}  // namespace kt::forms
