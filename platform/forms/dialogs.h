// Message boxes and the open, save, colour, folder and printer dialogs: the numbers
// that describe them, the requests a backend answers, and the calls that show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color.h"
#include "geometry.h"

namespace kt::forms {

class Control;

/// Message box style bits (the Buttons argument of MsgBox): one button set, one
/// icon and one default button added together, e.g. 21 = RetryCancel + Critical.
namespace MsgBoxStyle {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton1 = 0;
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;
inline constexpr int ApplicationModal = 0;
inline constexpr int SystemModal = 4096;
}  // namespace MsgBoxStyle

/// What MsgBox returns: the button pressed.
namespace MsgBoxResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace MsgBoxResult

enum class MsgBoxIcon { None, Critical, Question, Exclamation, Information };

/// The results of the buttons of `style`, in the order they are shown (left to
/// right). Throws FormsError for a button set other than 0 … 5.
std::vector<int> msgBoxButtons(int style);
/// The result of the button that has the focus when the box opens; a default button
/// beyond the last button falls back to the first, as the system does.
int msgBoxDefaultResult(int style);
/// The result Esc or the close box gives: Cancel when the box has it, OK for an OK
/// box, 0 when the box cannot be dismissed that way (Yes/No, Abort/Retry/Ignore).
int msgBoxEscapeResult(int style);
MsgBoxIcon msgBoxIcon(int style);
/// The system's caption text of a button result ("确定", "取消", "重试(&R)", ...).
std::string msgBoxButtonText(int result);

struct MessageBoxRequest {
    const Control* owner = nullptr;  // the box is modal to this control's window
    std::string text;
    std::string caption;  // resolved: never the "no caption" case
    int style = 0;
};

/// One entry of a Windows filter string: "Tiff Image Files |*.tif" gives the
/// description "Tiff Image Files " and the patterns {"*.tif"}.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

/// Splits a filter in the Windows syntax, description|patterns pairs separated by
/// "|" with patterns separated by ";" ("Tiff Image Files |*.tif|TIFF Files
/// (*.tif)|*.tif|"). A trailing "|" is allowed; a description without patterns is an
/// error (FormsError), as the system's dialog rejects it. An empty filter gives none.
std::vector<FileFilter> parseFileFilter(std::string_view filter);

/// Flags of the open and save dialogs (the Flags property, cdlOFN values).
namespace FileDialogFlags {
inline constexpr int ReadOnly = 0x1;
inline constexpr int OverwritePrompt = 0x2;
inline constexpr int HideReadOnly = 0x4;
inline constexpr int NoChangeDir = 0x8;
inline constexpr int ShowHelp = 0x10;
inline constexpr int NoValidate = 0x100;
inline constexpr int AllowMultiselect = 0x200;
inline constexpr int ExtensionDifferent = 0x400;
inline constexpr int PathMustExist = 0x800;
inline constexpr int FileMustExist = 0x1000;
inline constexpr int CreatePrompt = 0x2000;
inline constexpr int ShareAware = 0x4000;
inline constexpr int NoReadOnlyReturn = 0x8000;
inline constexpr int Explorer = 0x80000;
inline constexpr int NoDereferenceLinks = 0x100000;
inline constexpr int LongNames = 0x200000;
}  // namespace FileDialogFlags

/// Flags of the printer dialog (cdlPD values).
namespace PrintDialogFlags {
inline constexpr int AllPages = 0x0;
inline constexpr int Selection = 0x1;
inline constexpr int PageNums = 0x2;
inline constexpr int NoSelection = 0x4;
inline constexpr int NoPageNums = 0x8;
inline constexpr int Collate = 0x10;
inline constexpr int PrintToFile = 0x20;
inline constexpr int PrintSetup = 0x40;
inline constexpr int ReturnDefault = 0x400;
}  // namespace PrintDialogFlags

enum class FileDialogKind { Open, Save };

/// How chosen paths come back. AsGiven: Windows paths ("C:\\scans\\a.tif", through the
/// drive mapping) when the caller named its folder or file Windows-style, else as the
/// backend found them (local paths from Qt's dialogs). Windows: always Windows paths,
/// as the system's dialogs hand them out.
enum class PathStyle { AsGiven, Windows };

struct FileDialogRequest {
    const Control* owner = nullptr;
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;  // empty: the system's own ("打开", "另存为")
    std::vector<FileFilter> filters;
    int filterIndex = 1;  // 1-based; out of range means the first
    std::string initialDir;
    std::string fileName;  // proposed name, may include a folder
    std::string defaultExt;  // without the dot; added to a typed name without extension
    int flags = 0;
    PathStyle pathStyle = PathStyle::AsGiven;
};

struct FileDialogResult {
    std::vector<std::string> files;  // full paths, at least one
    int filterIndex = 1;  // the filter chosen last, 1-based
    bool readOnly = false;  // the open dialog's read-only box was ticked
};

struct ColorDialogRequest {
    const Control* owner = nullptr;
    Color initial = 0;
    int flags = 0;
};

struct FolderDialogRequest {
    const Control* owner = nullptr;
    std::string prompt;
    std::string initialDir;
    PathStyle pathStyle = PathStyle::AsGiven;
};

struct PrintDialogRequest {
    const Control* owner = nullptr;
    int flags = 0;
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    int minPage = 0;
    int maxPage = 0;
    /// The printers to choose from (device names) and the one proposed; with none
    /// listed a backend offers the printers it knows itself.
    std::vector<std::string> printers;
    std::string printer;
};

struct PrintDialogResult {
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    int flags = 0;  // PrintDialogFlags of the range the user chose (AllPages, PageNums, Selection)
    std::string printerName;
};

/// Shows a message box modal to `owner`'s window and returns the button pressed
/// (MsgBoxResult). Without a caption the box carries the owner's library name
/// (Control::libraryName). Fails as the backend does: headless, with FormsError when
/// no answer is queued or the answer is not a button of `style`.
int msgBox(const Control* owner, std::string_view text, int style = MsgBoxStyle::OkOnly,
           std::optional<std::string> caption = std::nullopt);

/// The dialogs; each returns nothing when the user cancels. Paths come back in the
/// request's PathStyle.
std::optional<FileDialogResult> showFileDialog(const FileDialogRequest& request);
std::optional<Color> showColorDialog(const ColorDialogRequest& request);
std::optional<std::string> showFolderDialog(const FolderDialogRequest& request);
std::optional<PrintDialogResult> showPrintDialog(const PrintDialogRequest& request);

}  // namespace kt::forms
