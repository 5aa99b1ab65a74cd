// The backend without a screen: answers from a script, a record of every box shown,
// modal forms driven by queued interactions.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "backend.h"

namespace kt::forms {

/// What the user does in a printer dialog.
struct PrintAnswer {
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    std::string printer;  // the device chosen; empty keeps the one proposed
};

/// One scripted answer, taken in order by the next box that asks:
/// - message box: int, the button's result (4 Retry, 2 Cancel); it must be a button
///   of the box's style;
/// - pop-up menu: int n chooses the n-th item offered (1-based, separators not
///   counted), string the item with that name or caption (without "&"), 0 or ""
///   dismisses the menu;
/// - open, save and folder dialogs: string, the path chosen ("" cancels); a list of
///   strings chooses several files in a multi-select open dialog;
/// - colour dialog: int, the colour (0x00BBGGRR); "" cancels;
/// - printer dialog: PrintAnswer; int 1 accepts the proposed values; 0 or "" cancels.
using Answer = std::variant<int, std::string, std::vector<std::string>, PrintAnswer>;

enum class BoxKind { MessageBox, OpenFile, SaveFile, Color, Folder, Print, PopupMenu };

/// One box as it was shown: the owner's path (Control::path), the text, caption and
/// style of a message box (a dialog's title in caption, its filter or prompt in text;
/// a pop-up's items, one per line, in text, and where it opened in screenPos), and
/// the answer given as text.
struct ShownBox {
    BoxKind kind = BoxKind::MessageBox;
    std::string owner;
    std::string text;
    std::string caption;
    int style = 0;
    std::string answer;
    Point screenPos;
};

/// What a box does when no answer is queued.
enum class EmptyQueue {
    Fail,           // throw FormsError naming the box (the default: tests stay strict)
    DefaultAnswer,  // message boxes take their default button, dialogs and menus cancel
};

/// The headless backend. It creates no peers and draws with SoftwarePainter.
/// Every box records itself before it takes its answer, so a failing answer still
/// leaves the box in the record.
class HeadlessBackend : public Backend {
public:
    HeadlessBackend();

    void pushAnswer(Answer answer);
    void pushAnswers(std::initializer_list<Answer> answers);
    std::size_t pendingAnswers() const { return m_answers.size(); }
    void clearAnswers() { m_answers.clear(); }
    void setEmptyQueue(EmptyQueue policy) { m_emptyQueue = policy; }

    const std::vector<ShownBox>& shown() const { return m_shown; }
    /// The message boxes of shown(), in order.
    std::vector<ShownBox> messages() const;
    void clearShown() { m_shown.clear(); }

    /// Queues an interaction for the next modal show of the form named `formName`
    /// (case-insensitive; "" for any form). A modal form runs the interactions queued
    /// for it, in order, until it is hidden or unloaded; when none is left and it is
    /// still open, the form is hidden and show throws FormsError. Interactions drive
    /// the form with Ui (click its button, closeBox) and may show further boxes.
    void queueModal(std::string formName, std::function<void(Form&)> interaction);
    std::size_t pendingModal() const { return m_modal.size(); }

    void setScreenInfo(const ScreenInfo& info) { m_screen = info; }

    std::string name() const override { return "headless"; }
    ScreenInfo screenInfo() const override { return m_screen; }
    std::unique_ptr<Peer> createPeer(Control&) override { return nullptr; }
    int messageBox(const MessageBoxRequest& request) override;
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest& request) override;
    std::optional<Color> colorDialog(const ColorDialogRequest& request) override;
    std::optional<std::string> folderDialog(const FolderDialogRequest& request) override;
    std::optional<PrintDialogResult> printDialog(const PrintDialogRequest& request) override;
    Menu* popupMenu(const PopupRequest& request) override;
    void runModal(Form& form) override;
    void endModal(Form&) override {}
    void post(std::function<void()> task) override;
    void processEvents() override;
    std::unique_ptr<Painter> createPainter(Image& image) override;
    void showToolTip(const Control*, const std::string&, Point) override {}
    void screenshot(const Control& control, const std::string& pngPath) override;
    int run() override;

private:
    ShownBox& record(BoxKind kind, const Control* owner, std::string text, std::string caption, int style);
    /// The next answer, or nothing under EmptyQueue::DefaultAnswer; throws under Fail.
    std::optional<Answer> take(const ShownBox& box);

    std::deque<Answer> m_answers;
    EmptyQueue m_emptyQueue = EmptyQueue::Fail;
    std::vector<ShownBox> m_shown;
    struct Interaction {
        std::string formName;
        std::function<void(Form&)> run;
    };
    std::deque<Interaction> m_modal;
    // post() may come from worker threads. A copy of the backend takes over its
    // state, with a lock of its own.
    struct PostLock {
        std::mutex mutex;
        PostLock() = default;
        PostLock(const PostLock&) {}
        PostLock& operator=(const PostLock&) { return *this; }
    } m_postLock;
    std::deque<std::function<void()>> m_posted;
    ScreenInfo m_screen;
};

}  // namespace kt::forms
