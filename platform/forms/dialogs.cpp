// Message boxes and dialogs: style decoding, the filter syntax, the calls that go to
// the backend, and the common dialog object.
#include "dialogs.h"

#include "common/comerror.h"
#include "common/paths.h"

#include "application.h"
#include "commondialog.h"
#include "control.h"
#include "error.h"

namespace kt::forms {

std::vector<int> msgBoxButtons(int style) {
    using namespace MsgBoxResult;
    // The low four bits are one number that picks the set. The order within a set matters, as
    // msgBoxDefaultResult counts along it.
    switch (style & 0xF) {
    case MsgBoxStyle::OkOnly: return {Ok};
    case MsgBoxStyle::OkCancel: return {Ok, Cancel};
    case MsgBoxStyle::AbortRetryIgnore: return {Abort, Retry, Ignore};
    case MsgBoxStyle::YesNoCancel: return {Yes, No, Cancel};
    case MsgBoxStyle::YesNo: return {Yes, No};
    case MsgBoxStyle::RetryCancel: return {Retry, Cancel};
    default:
        throw FormsError("message box style " + std::to_string(style) + " has no button set " +
                         std::to_string(style & 0xF) + " (0 to 5 exist)");
    }
}

int msgBoxDefaultResult(int style) {
    const auto buttons = msgBoxButtons(style);
    // The third hex digit is the zero-based place of the default button. Style 0x104 has the set
    // Yes, No and index 1, giving No; 0x300 has only OK, so index 3 is out of range and the first
    // button is taken.
    const auto index = static_cast<std::size_t>((style & 0xF00) >> 8);
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int msgBoxEscapeResult(int style) {
    const auto buttons = msgBoxButtons(style);
    for (int b : buttons)
        if (b == MsgBoxResult::Cancel)
            return b;
    // Without a Cancel button, Escape can only stand for a lone button. Yes/No and
    // Abort/Retry/Ignore give 0, meaning that Escape has no answer there.
    return buttons.size() == 1 ? buttons.front() : 0;
}

MsgBoxIcon msgBoxIcon(int style) {
    // These bits are compared as one number, not tested as separate flags; a value outside the
    // four cases shows no icon.
    switch (style & 0xF0) {
    case MsgBoxStyle::Critical: return MsgBoxIcon::Critical;
    case MsgBoxStyle::Question: return MsgBoxIcon::Question;
    case MsgBoxStyle::Exclamation: return MsgBoxIcon::Exclamation;
    case MsgBoxStyle::Information: return MsgBoxIcon::Information;
    default: return MsgBoxIcon::None;
    }
}

std::string msgBoxButtonText(int result) {
    // The & marks the letter after it as the access key. An unknown result gives an empty text.
    switch (result) {
    case MsgBoxResult::Ok: return "确定";
    case MsgBoxResult::Cancel: return "取消";
    case MsgBoxResult::Abort: return "中止(&A)";
    case MsgBoxResult::Retry: return "重试(&R)";
    case MsgBoxResult::Ignore: return "忽略(&I)";
    case MsgBoxResult::Yes: return "是(&Y)";
    case MsgBoxResult::No: return "否(&N)";
    default: return {};
    }
}

std::vector<FileFilter> parseFileFilter(std::string_view filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Stopping at the end of the text means a closing bar adds no empty part: "Text|*.txt|" gives
    // two parts, like "Text|*.txt". An empty filter gives no parts and so an empty list.
    while (start < filter.size()) {
        const auto bar = filter.find('|', start);
        if (bar == std::string_view::npos) {
            parts.emplace_back(filter.substr(start));
            break;
        }
        parts.emplace_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    // Parts come in pairs, so the loop below can read parts[i + 1] without a check once the count
    // is even.
    if (parts.size() % 2 != 0)
        throw FormsError("file filter \"" + std::string(filter) + "\" has a description without patterns");
    std::vector<FileFilter> out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        FileFilter f{parts[i], {}};
        std::string_view pats = parts[i + 1];
        std::size_t s = 0;
        // Each pattern list is split at semicolons and trimmed of spaces, so "*.txt; *.log" gives
        // "*.txt" and "*.log". s may equal the size after a closing semicolon; substr then gives
        // an empty piece, which is dropped.
        while (s <= pats.size()) {
            auto semi = pats.find(';', s);
            std::string_view p = pats.substr(s, semi == std::string_view::npos ? std::string_view::npos : semi - s);
            while (!p.empty() && p.front() == ' ')
                p.remove_prefix(1);
            while (!p.empty() && p.back() == ' ')
                p.remove_suffix(1);
            if (!p.empty())
                f.patterns.emplace_back(p);
            if (semi == std::string_view::npos)
                break;
            s = semi + 1;
        }
        // Reached when the list held nothing but semicolons and spaces, or was empty.
        if (f.patterns.empty())
            throw FormsError("file filter \"" + std::string(filter) + "\" has no pattern for \"" + f.description + "\"");
        out.push_back(std::move(f));
    }
    return out;
}

int msgBox(const Control* owner, std::string_view text, int style, std::optional<std::string> caption) {
    msgBoxButtons(style);  // a style without buttons fails before anything shows
    MessageBoxRequest request;
    request.owner = owner;
    request.text = std::string(text);
    // A caption that was passed is used even when it is empty; only a missing one falls back to
    // the library name or the title.
    request.caption = caption ? std::move(*caption) : (owner ? owner->libraryName() : app().title());
    request.style = style;
    // The request carries a bare pointer, so this reference keeps the owner alive while the box
    // waits. Locking the weak pointer gives null for an owner not held by a shared_ptr, where
    // shared_from_this would throw.
    auto keep = owner ? owner->weak_from_this().lock() : nullptr;
    return app().backend().messageBox(request);
}

namespace {

// A caller that passes in a Windows path gets Windows paths back, even when the style does not ask
// for them.
bool wantsWindowsPaths(PathStyle style, std::initializer_list<std::string_view> given) {
    if (style == PathStyle::Windows) return true;
    for (std::string_view g : given)
        if (!g.empty() && kt::isWindowsPath(g)) return true;
    return false;
}

}  // namespace

std::optional<FileDialogResult> showFileDialog(const FileDialogRequest& request) {
    auto result = app().backend().fileDialog(request);
    // A cancelled dialog has no result and passes through unchanged. Otherwise every chosen file
    // is converted in place.
    if (result && wantsWindowsPaths(request.pathStyle, {request.initialDir, request.fileName}))
        for (auto& f : result->files) f = kt::windowsPath(f);
    return result;
}

std::optional<Color> showColorDialog(const ColorDialogRequest& request) { return app().backend().colorDialog(request); }

std::optional<std::string> showFolderDialog(const FolderDialogRequest& request) {
    auto result = app().backend().folderDialog(request);
    if (result && wantsWindowsPaths(request.pathStyle, {request.initialDir})) *result = kt::windowsPath(*result);
    return result;
}

std::optional<PrintDialogResult> showPrintDialog(const PrintDialogRequest& request) {
    return app().backend().printDialog(request);
}

// --- CommonDialog ----------------------------------------------------------------------

bool CommonDialog::showOpen() { return showFile(FileDialogKind::Open); }
bool CommonDialog::showSave() { return showFile(FileDialogKind::Save); }

bool CommonDialog::cancelled() {
    // The show functions return through here on a cancel, before they write any result to the
    // fields, so the earlier choices stay. The caller sees either the CancelError error or false.
    if (cancelError)
        kt::raiseVb(kt::vberr::CancelError);
    return false;
}

bool CommonDialog::showFile(FileDialogKind kind) {
    FileDialogRequest request;
    request.owner = m_owner;
    request.kind = kind;
    request.title = dialogTitle;
    request.filters = parseFileFilter(filter);
    // The index counts from 1, so 0 and negative values select the first filter.
    request.filterIndex = filterIndex < 1 ? 1 : filterIndex;
    request.initialDir = initDir;
    request.fileName = fileName;
    request.defaultExt = defaultExt;
    request.flags = flags;
    request.pathStyle = pathStyle;
    auto result = showFileDialog(request);
    if (!result || result->files.empty())
        return cancelled();
    const auto& files = result->files;
    filterIndex = result->filterIndex;
    // Only an Open dialog changes the read-only flag, and it clears the flag as well as setting
    // it; a Save leaves flags as they were.
    if (kind == FileDialogKind::Open)
        flags = result->readOnly ? (flags | FileDialogFlags::ReadOnly) : (flags & ~FileDialogFlags::ReadOnly);
    if (files.size() == 1) {
        fileName = files.front();
        const auto sep = kt::lastSeparator(fileName);
        fileTitle = sep == std::string::npos ? fileName : fileName.substr(sep + 1);
        return true;
    }
    // Several files: the folder, then each name, as the system's dialog returns them.
    const char separator = (flags & FileDialogFlags::Explorer) ? '\0' : ' ';
    // With the space separator, /data/a.txt and /data/b.txt become "/data a.txt b.txt". The
    // Explorer flag puts a null character between the parts instead, so fileName must be read by
    // its length, not as a C string. The folder comes from the first file only.
    const auto sep = kt::lastSeparator(files.front());
    std::string folder = sep == std::string::npos ? std::string() : files.front().substr(0, sep);
    std::string joined = folder;
    for (const auto& f : files) {
        const auto s = kt::lastSeparator(f);
        joined += separator;
        joined += s == std::string::npos ? f : f.substr(s + 1);
    }
    fileName = std::move(joined);
    // With several files the title is the name of the first one.
    const auto s = kt::lastSeparator(files.front());
    fileTitle = s == std::string::npos ? files.front() : files.front().substr(s + 1);
    return true;
}

bool CommonDialog::showColor() {
    auto result = showColorDialog({m_owner, color, flags});
    if (!result)
        return cancelled();
    color = *result;
    return true;
}

bool CommonDialog::showPrinter() {
    PrintDialogRequest request{m_owner, flags, copies, fromPage, toPage, min, max, printers, printer};
    auto result = showPrintDialog(request);
    if (!result)
        return cancelled();
    copies = result->copies;
    // The printer name is taken over only if the caller gave a list or a name; otherwise the field
    // stays empty.
    if (!printers.empty() || !printer.empty()) printer = result->printerName;
    fromPage = result->fromPage;
    toPage = result->toPage;
    // Both range flags are cleared before the result's flags are added, or a Selection left from
    // an earlier call would survive a choice of pages. The other flags are kept.
    flags = (flags & ~(PrintDialogFlags::Selection | PrintDialogFlags::PageNums)) | result->flags;
    return true;
}

}  // namespace kt::forms
