// HeadlessBackend: scripted answers, the record of boxes, modal forms driven by
// queued interactions, posted work.
#include "headlessbackend.h"

#include <algorithm>
#include <filesystem>

#include "common/paths.h"

#include "application.h"
#include "common/dispatch.h"
#include "control.h"
#include "error.h"
#include "form.h"
#include "menu.h"
#include "softwarepainter.h"

namespace kt::forms {

namespace {

// Stands in for the user by answering dialogs from a queue. Each box method records what it would
// have shown, takes the front answer, checks its type and value against the request, and writes an
// accepted answer back into the record. An answer that does not fit throws FormsError with text
// built by the helpers here. Modal forms are driven by queued interactions, matched by form name,
// with posted tasks drained before and after each one. The record, the answers, the interactions
// and the posted tasks are separate queues, and only the posted tasks are guarded by a lock.
std::string describe(const Answer& a) {
    struct V {
        std::string operator()(int v) const { return "the number " + std::to_string(v); }
        std::string operator()(const std::string& v) const { return "the text \"" + v + "\""; }
        std::string operator()(const std::vector<std::string>& v) const {
            return "a list of " + std::to_string(v.size()) + " paths";
        }
        std::string operator()(const PrintAnswer&) const { return "a printer answer"; }
    };
    return std::visit(V{}, a);
}

std::string boxName(const ShownBox& box) {
    switch (box.kind) {
    case BoxKind::MessageBox:
        return "the message box \"" + box.text + "\" (caption \"" + box.caption + "\", style " +
               std::to_string(box.style) + ")";
    case BoxKind::OpenFile: return "the open dialog \"" + box.caption + "\"";
    case BoxKind::SaveFile: return "the save dialog \"" + box.caption + "\"";
    case BoxKind::Color: return "the colour dialog";
    case BoxKind::Folder: return "the folder dialog \"" + box.text + "\"";
    case BoxKind::Print: return "the printer dialog";
    case BoxKind::PopupMenu: return "the pop-up menu \"" + box.caption + "\"";
    }
    return "a box";
}

// Never returns, which lets callers dereference the answer's value right after a failed type test
// without another branch.
[[noreturn]] void mismatch(const ShownBox& box, const Answer& a, const std::string& expected) {
    throw FormsError("the answer " + describe(a) + " does not fit " + boxName(box) + ": it takes " + expected);
}

// Only an empty string counts as cancel here. The number 0 and an empty path list are left to the
// methods that accept them, since 0 is a valid colour, for example.
bool isCancel(const Answer& a) {
    if (auto* s = std::get_if<std::string>(&a))
        return s->empty();
    return false;
}

// The dot must come after the last separator, so "docs.v1/scan" has no extension: its dot is at 4
// and its separator at 7. A name that merely starts with a dot counts as having one.
bool hasExtension(const std::string& path) {
    const auto sep = kt::lastSeparator(path);
    const auto dot = path.rfind('.');
    return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

// Accepts a leading slash or backslash, or a colon in second place, so "C:scan" is treated as
// absolute too.
bool isAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || isAbsolute(name) ? name : kt::joinPath(folder, name);
}

// Rebuilds the Windows filter syntax for the record: the description "Tiff" with "*.tif" and
// "*.tiff" becomes "Tiff|*.tif;*.tiff|", with the trailing bar kept.
std::string filterText(const std::vector<FileFilter>& filters) {
    std::string text;
    for (const auto& f : filters) {
        text += f.description + "|";
        for (std::size_t i = 0; i < f.patterns.size(); ++i)
            text += (i ? ";" : "") + f.patterns[i];
        text += "|";
    }
    return text;
}

// Searches depth first and returns the first match, testing an item before its submenu. Names
// match without regard to case, display texts and captions only exactly. Disabled items and
// submenu parents are found as well; popupMenu rejects them with a more precise message.
Menu* findByText(Menu& menu, const std::string& wanted) {
    for (Menu* item : menu.visibleItems()) {
        if (item->isSeparator())
            continue;
        if (kt::equalsNoCase(item->name(), wanted) || item->displayText() == wanted || item->caption() == wanted)
            return item;
        if (Menu* inner = findByText(*item, wanted))
            return inner;
    }
    return nullptr;
}

}  // namespace

HeadlessBackend::HeadlessBackend() = default;

void HeadlessBackend::pushAnswer(Answer answer) { m_answers.push_back(std::move(answer)); }

void HeadlessBackend::pushAnswers(std::initializer_list<Answer> answers) {
    for (const auto& a : answers)
        m_answers.push_back(a);
}

std::vector<ShownBox> HeadlessBackend::messages() const {
    std::vector<ShownBox> out;
    for (const auto& b : m_shown)
        if (b.kind == BoxKind::MessageBox)
            out.push_back(b);
    return out;
}

// Runs before an answer is taken, so a box stays on record even when its answer is missing or
// wrong. A null owner is recorded as an empty path.
ShownBox& HeadlessBackend::record(BoxKind kind, const Control* owner, std::string text, std::string caption,
                                  int style) {
    m_shown.push_back({kind, owner ? owner->path() : std::string(), std::move(text), std::move(caption), style, {}, {}});
    return m_shown.back();
}

// An empty result is possible only in DefaultAnswer mode with an empty queue; a message box then
// uses its default button, and the other dialogs treat it as dismissed. An answer leaves the queue
// before it is checked, so one that does not fit is used up and cannot be offered to the next box.
std::optional<Answer> HeadlessBackend::take(const ShownBox& box) {
    if (m_answers.empty()) {
        if (m_emptyQueue == EmptyQueue::DefaultAnswer)
            return std::nullopt;
        throw FormsError("no answer queued for " + boxName(box));
    }
    Answer a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

int HeadlessBackend::messageBox(const MessageBoxRequest& request) {
    // Comes before the recording, so an invalid button set throws without leaving an entry.
    const auto buttons = msgBoxButtons(request.style);
    const std::size_t at = m_shown.size();
    record(BoxKind::MessageBox, request.owner, request.text, request.caption, request.style);
    auto answer = take(m_shown[at]);
    // Style 21 is RetryCancel plus Critical, so its buttons are 4 and 2. With no answer in
    // DefaultAnswer mode the result is 4, the first button; a queued 2 returns Cancel, and a
    // queued 6 throws.
    int result = msgBoxDefaultResult(request.style);
    if (answer) {
        const int* v = std::get_if<int>(&*answer);
        if (!v)
            mismatch(m_shown[at], *answer, "the number of a button");
        if (std::find(buttons.begin(), buttons.end(), *v) == buttons.end()) {
            std::string list;
            for (std::size_t i = 0; i < buttons.size(); ++i)
                list += (i ? ", " : "") + std::to_string(buttons[i]);
            throw FormsError("the answer " + std::to_string(*v) + " is not a button of " + boxName(m_shown[at]) +
                             "; its buttons are " + list);
        }
        result = *v;
    }
    m_shown[at].answer = std::to_string(result);
    return result;
}

std::optional<FileDialogResult> HeadlessBackend::fileDialog(const FileDialogRequest& request) {
    const bool save = request.kind == FileDialogKind::Save;
    const std::size_t at = m_shown.size();
    record(save ? BoxKind::SaveFile : BoxKind::OpenFile, request.owner, filterText(request.filters),
           request.title.empty() ? (save ? "另存为" : "打开") : request.title, request.flags);
    auto answer = take(m_shown[at]);
    if (!answer || isCancel(*answer))
        return std::nullopt;
    std::vector<std::string> files;
    if (auto* s = std::get_if<std::string>(&*answer)) {
        files.push_back(*s);
    } else if (auto* list = std::get_if<std::vector<std::string>>(&*answer)) {
        // The form of the answer matters, not its length: a list holding a single path is also
        // refused unless this is an open dialog with multi-select.
        if (!(request.flags & FileDialogFlags::AllowMultiselect) || save)
            mismatch(m_shown[at], *answer, "one path (several need an open dialog with multi-select)");
        // An empty list cancels, just as an empty string does.
        if (list->empty())
            return std::nullopt;
        files = *list;
    } else {
        mismatch(m_shown[at], *answer, "a path, or \"\" to cancel");
    }
    for (auto& f : files) {
        // The folder and the default extension are applied before the existence check, so the
        // check sees the path that will be returned. With the default extension "tif" a save
        // answer "scan" becomes "scan.tif", while "scan.v2" is left alone.
        f = inFolder(request.initialDir, f);
        if (save && !request.defaultExt.empty() && !hasExtension(f))
            f += "." + request.defaultExt;
        // The dialog itself refuses what the flags forbid; so does a scripted answer.
        if (request.flags & (FileDialogFlags::FileMustExist | FileDialogFlags::PathMustExist)) {
            // The error code overloads make an unreadable path count as not existing instead of
            // throwing a filesystem exception.
            std::error_code ec;
            // The mapped path is used only for the check; the caller gets the path as it was
            // before mapping.
            const auto local = kt::mapPath(f);
            // A save dialog may name a new file, so even with FileMustExist it only requires that
            // the folder exists.
            const bool must = (request.flags & FileDialogFlags::FileMustExist) && !save;
            if (must ? !std::filesystem::is_regular_file(local, ec)
                     : !std::filesystem::is_directory(local.parent_path(), ec))
                mismatch(m_shown[at], *answer, must ? "a file that exists (FileMustExist)" : "a path in a folder that exists (PathMustExist)");
        }
    }
    std::string shown;
    for (std::size_t i = 0; i < files.size(); ++i)
        shown += (i ? "|" : "") + files[i];
    m_shown[at].answer = shown;
    const int count = static_cast<int>(request.filters.size());
    // An index outside the list falls back to 1: with two filters, 3 gives 1. The scripted answer
    // cannot change the filter, and the read-only result likewise repeats the request's flag.
    const int index = request.filterIndex >= 1 && request.filterIndex <= count ? request.filterIndex : 1;
    return FileDialogResult{files, index, (request.flags & FileDialogFlags::ReadOnly) != 0};
}

std::optional<Color> HeadlessBackend::colorDialog(const ColorDialogRequest& request) {
    const std::size_t at = m_shown.size();
    record(BoxKind::Color, request.owner, {}, "颜色", request.flags);
    auto answer = take(m_shown[at]);
    if (!answer || isCancel(*answer))
        return std::nullopt;
    const int* v = std::get_if<int>(&*answer);
    // The red byte is the lowest, so 255 is pure red. Zero is black, not a cancel, and anything
    // above 0xFFFFFF is refused.
    if (!v || *v < 0 || *v > 0xFFFFFF)
        mismatch(m_shown[at], *answer, "a colour 0x00BBGGRR, or \"\" to cancel");
    m_shown[at].answer = std::to_string(*v);
    return static_cast<Color>(*v);
}

std::optional<std::string> HeadlessBackend::folderDialog(const FolderDialogRequest& request) {
    const std::size_t at = m_shown.size();
    record(BoxKind::Folder, request.owner, request.prompt, "浏览文件夹", 0);
    auto answer = take(m_shown[at]);
    if (!answer || isCancel(*answer))
        return std::nullopt;
    const auto* s = std::get_if<std::string>(&*answer);
    if (!s)
        mismatch(m_shown[at], *answer, "a folder path, or \"\" to cancel");
    // The folder is returned exactly as scripted, with no existence check and no joining to the
    // initial folder.
    m_shown[at].answer = *s;
    return *s;
}

std::optional<PrintDialogResult> HeadlessBackend::printDialog(const PrintDialogRequest& request) {
    const std::size_t at = m_shown.size();
    record(BoxKind::Print, request.owner, {}, "打印", request.flags);
    auto answer = take(m_shown[at]);
    if (!answer || isCancel(*answer))
        return std::nullopt;
    // Starts from what the request proposed, so the plain answer 1 accepts those copies, pages and
    // printer with the range flag AllPages. A PrintAnswer then overrides the values.
    PrintDialogResult result{request.copies, request.fromPage, request.toPage, PrintDialogFlags::AllPages,
                             request.printer.empty() ? "default" : request.printer};
    if (const int* v = std::get_if<int>(&*answer)) {
        if (*v == 0)
            return std::nullopt;
        if (*v != 1)
            mismatch(m_shown[at], *answer, "1 to accept, 0 or \"\" to cancel, or a PrintAnswer");
    } else if (const auto* p = std::get_if<PrintAnswer>(&*answer)) {
        // Pages 0 to 0 pass and stand for no page range; a range that runs backwards or fewer than
        // one copy is refused.
        if (p->copies < 1 || p->fromPage < 0 || p->toPage < p->fromPage)
            throw FormsError("the printer answer (copies " + std::to_string(p->copies) + ", pages " +
                             std::to_string(p->fromPage) + " to " + std::to_string(p->toPage) +
                             ") is not something the dialog accepts");
        if (!p->printer.empty()) {
            // When the request lists no printers, any name is accepted; otherwise it must equal a
            // listed one exactly.
            bool listed = request.printers.empty();
            for (const auto& name : request.printers) listed = listed || name == p->printer;
            if (!listed) throw FormsError("the printer answer names \"" + p->printer + "\", which the dialog does not list");
            result.printerName = p->printer;
        }
        result.copies = p->copies;
        result.fromPage = p->fromPage;
        result.toPage = p->toPage;
        // Pages 2 to 5 report PageNums, while 0 to 0 keeps AllPages.
        if (p->fromPage || p->toPage)
            result.flags = PrintDialogFlags::PageNums;
    } else {
        mismatch(m_shown[at], *answer, "1 to accept, 0 or \"\" to cancel, or a PrintAnswer");
    }
    m_shown[at].answer = std::to_string(result.copies) + " " + std::to_string(result.fromPage) + "-" +
                         std::to_string(result.toPage) + " " + result.printerName;
    return result;
}

Menu* HeadlessBackend::popupMenu(const PopupRequest& request) {
    if (!request.menu)
        throw FormsError("no menu to pop up");
    Menu& menu = *request.menu;
    std::vector<Menu*> offered;
    std::string text;
    for (Menu* item : menu.visibleItems()) {
        text += (text.empty() ? "" : "\n") + (item->isSeparator() ? std::string("-") : item->displayText());
        // Separators appear in the recorded text but take no number: for Copy, a separator and
        // Paste, the answer 2 chooses Paste. Items inside submenus are not numbered and can be
        // reached only by name or text.
        if (!item->isSeparator())
            offered.push_back(item);
        // Owner-drawn items are measured and drawn as the system asks when the menu opens.
        if (item->isOwnerDrawn()) {
            // The drawing goes to a temporary image that is thrown away; what counts is that the
            // item's measure and draw handlers run. Without a measure handler 80 by 20 is used,
            // and each side is kept to at least 1 pixel.
            const Size size = item->onMeasure ? item->onMeasure() : Size{80, 20};
            Image image(std::max(size.width, 1), std::max(size.height, 1));
            SoftwarePainter painter(image);
            item->onDraw(painter, {0, 0, image.width(), image.height()},
                         {false, item->checked(), item->enabled()});
        }
    }
    const std::size_t at = m_shown.size();
    record(BoxKind::PopupMenu, request.owner, text, menu.path(), request.flags).screenPos = request.screenPos;
    auto answer = take(m_shown[at]);
    if (!answer)
        return nullptr;
    Menu* chosen = nullptr;
    if (const int* n = std::get_if<int>(&*answer)) {
        if (*n == 0)
            return nullptr;
        if (*n < 1 || *n > static_cast<int>(offered.size()))
            throw FormsError("the answer " + std::to_string(*n) + " does not fit " + boxName(m_shown[at]) +
                             ": it offers " + std::to_string(offered.size()) + " items");
        chosen = offered[static_cast<std::size_t>(*n - 1)];
    } else if (const auto* s = std::get_if<std::string>(&*answer)) {
        if (s->empty())
            return nullptr;
        chosen = findByText(menu, *s);
        if (!chosen)
            throw FormsError(boxName(m_shown[at]) + " has no item \"" + *s + "\"; it offers:\n" + text);
    } else {
        mismatch(m_shown[at], *answer, "an item number or name, or 0 or \"\" to dismiss it");
    }
    // Both ways of choosing end here, so a disabled item or one with a submenu is refused whether
    // it was given by number or by text.
    if (!chosen->enabled())
        throw FormsError("menu item \"" + chosen->path() + "\" is disabled and cannot be chosen");
    if (!chosen->items().empty())
        throw FormsError("menu item \"" + chosen->path() + "\" opens a submenu; choose one of its items");
    m_shown[at].answer = chosen->path();
    return chosen;
}

// An empty form name matches whichever modal form is running.
void HeadlessBackend::queueModal(std::string formName, std::function<void(Form&)> interaction) {
    m_modal.push_back({std::move(formName), std::move(interaction)});
}

void HeadlessBackend::runModal(Form& form) {
    // An interaction or posted task may drop the last outside reference, yet the loop still has to
    // ask the form whether it is open.
    auto keep = form.shared_from_this();
    // Work posted earlier may close the form by itself, in which case no interaction is used up.
    processEvents();
    while (form.isLoaded() && form.visible()) {
        // The oldest matching interaction runs first, and those for other forms stay queued. One
        // that leaves the form open is followed by the next match.
        auto it = std::find_if(m_modal.begin(), m_modal.end(), [&](const Interaction& i) {
            return i.formName.empty() || kt::equalsNoCase(i.formName, form.name());
        });
        if (it == m_modal.end()) {
            // Nothing can ever close it: fail now instead of waiting forever, and leave
            // the application usable (the form hidden, its owner active again).
            form.hide();
            throw FormsError("modal form \"" + form.path() +
                             "\" was left open with nothing queued to close it (HeadlessBackend::queueModal)");
        }
        // Taken out of the queue before it runs, because the interaction may open another modal
        // form; that re-enters this method and changes m_modal, which would invalidate the
        // iterator and could run the same entry twice.
        auto run = std::move(it->run);
        m_modal.erase(it);
        run(form);
        processEvents();
    }
}

void HeadlessBackend::post(std::function<void()> task) {
    // The lock lets other threads post while this one is draining the queue.
    std::lock_guard lock(m_postLock.mutex);
    m_posted.push_back(std::move(task));
}

void HeadlessBackend::processEvents() {
    // Posted work may post more; a task that reposts itself for ever is a fault that
    // must surface, not a hang.
    constexpr int kLimit = 100000;
    for (int n = 0;; ++n) {
        std::function<void()> task;
        {
            // Held only while a task is taken out, so the running task can itself call post
            // without deadlocking.
            std::lock_guard lock(m_postLock.mutex);
            if (m_posted.empty())
                break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        // With n counted from 0, exactly 100000 tasks run in one call; finding one more throws,
        // and that task has already been removed.
        if (n == kLimit)
            throw FormsError("posted work keeps posting more work (over " + std::to_string(kLimit) + " tasks)");
        task();
    }
}

std::unique_ptr<Painter> HeadlessBackend::createPainter(Image& image) { return std::make_unique<SoftwarePainter>(image); }

void HeadlessBackend::screenshot(const Control& control, const std::string&) {
    throw FormsError("the headless backend cannot take a screenshot of \"" + control.path() +
                     "\"; use the Qt backend (QT_QPA_PLATFORM=offscreen)");
}

int HeadlessBackend::run() {
    // There is no event loop to wait in: work already posted, and whatever it posts in turn, is
    // run, and then the call returns.
    processEvents();
    return 0;
}

}  // namespace kt::forms
