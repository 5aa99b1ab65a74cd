// The page kthost runs: its script, its window with the controls placed in it, and
// the headless services (answers, record of boxes, input simulation, screenshots).
#pragma once

#include <QJSValue>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"

class QEventLoop;
class QJSEngine;
class QTimer;

namespace kt::forms {
class Control;
class Form;
class UserControl;
}  // namespace kt::forms

namespace kthost {

class ScriptBridge;

enum class PageMode { Window, Headless };

/// Runs one host page. The page's window is a form measured in pixels; it is
/// created and shown when the script first places a control or touches the window
/// (host.caption, host.resize, host.ui()), and grows to hold the controls placed in
/// it unless the script sized it. A control whose surface has the name of one placed
/// already ("KtOCRCtl") sits in a frame of its own named after it ("KtOCRCtl2"),
/// since names are unique on a form.
///
/// Timers (setTimeout, setInterval) run on Qt's event loop: with a window while it
/// is open, headless until none is left after the script's top level.
///
/// run() returns the process status: 0 when the script ended normally (and, with a
/// window, once the window was closed), host.quit's status, 1 after an uncaught
/// script error (also one thrown by an event handler), which is printed to standard
/// error as "file:line: message", 2 when the page cannot be read.
class Page : public QObject {
    Q_OBJECT
public:
    explicit Page(PageMode mode);
    ~Page() override;

    int run(const QString& file, const QStringList& args);

    // --- called by bootstrap.js --------------------------------------------------
    Q_INVOKABLE void print(const QString& text, bool toStandardError);
    Q_INVOKABLE void pushAnswer(const QJSValue& answer);
    Q_INVOKABLE int pendingAnswers() const;
    Q_INVOKABLE void clearAnswers();
    Q_INVOKABLE QString answerPolicy() const;
    Q_INVOKABLE void setAnswerPolicy(const QString& policy);
    /// The message boxes shown so far: [{text, caption, style, owner, answer}].
    Q_INVOKABLE QJSValue messages();
    Q_INVOKABLE QString caption() const;
    Q_INVOKABLE void setCaption(const QString& caption);
    Q_INVOKABLE void resize(double width, double height);
    Q_INVOKABLE QJSValue createControl(const QString& progId, double left, double top, double width, double height,
                                       QObject* parent);
    /// An input driver for a placed control (a handle) or, for null, the page window.
    Q_INVOKABLE QJSValue ui(QObject* control);
    Q_INVOKABLE void screenshot(QObject* control, const QString& file);
    /// The same for a window of the application named `name` (a form a component
    /// shows, such as a progress window), found among the loaded forms.
    Q_INVOKABLE QJSValue uiOfWindow(const QString& name);
    Q_INVOKABLE void screenshotOfWindow(const QString& name, const QString& file);
    /// Headless: the next time the window `name` is shown modally, fn(ui) runs with
    /// input simulation of that window (as a user works in it) before the page goes
    /// on; a window still open afterwards is an error, as the headless backend says.
    Q_INVOKABLE void whenShown(const QString& name, const QJSValue& fn);
    Q_INVOKABLE void doEvents();
    Q_INVOKABLE void quit(int status);
    /// Calls fn(args...) after `ms` milliseconds (again every `ms` when `repeat`);
    /// returns the timer's id for clearTimer.
    Q_INVOKABLE int setTimer(const QJSValue& fn, double ms, bool repeat, const QJSValue& args);
    Q_INVOKABLE void clearTimer(int id);

private:
    struct Placed {
        kt::Ref<kt::Dispatch> object;
        std::shared_ptr<kt::forms::UserControl> surface;
        std::shared_ptr<kt::forms::Control> outer;  // the surface, or the frame it sits in
    };

    /// The page's source with its member calls marked (callsites.h), or the source
    /// as it stands when the marked one does not compile.
    QString withMarkedCalls(const QString& source, const QString& file);
    kt::forms::Form& form();
    void fitForm();
    kt::forms::UserControl* surfaceOf(QObject* handle) const;
    /// The object of a control this page placed; a script error for anything else.
    kt::Dispatch* placedObject(QObject* handle) const;
    void handlerFailed(const QJSValue& error);
    /// "file:line: message" for an uncaught error value and the stack of its throw.
    QString describe(const QJSValue& error, const QStringList& stack) const;
    QString displayName(const QString& engineFileName) const;
    void throwIntoScript();
    void endLoop(int status);
    void runTimers();
    void timerFired(int id);
    int finish(int status);

    PageMode m_mode;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<ScriptBridge> m_bridge;
    std::shared_ptr<kt::forms::Form> m_form;
    std::vector<Placed> m_placed;
    struct Timer {
        QTimer* timer = nullptr;
        QJSValue fn, args;
        bool repeat = false;
    };
    std::map<int, Timer> m_timers;
    int m_lastTimer = 0;
    QEventLoop* m_timerLoop = nullptr;
    QString m_file;            // as given on the command line
    QString m_bootstrapFile;   // the engine's name for bootstrap.js
    bool m_sizedByScript = false;
    bool m_answerDefaults = false;
    bool m_inScript = false;   // the page's top level is running
    bool m_inLoop = false;     // the window's event loop (or, headless, the timers' loop) is running
    bool m_failed = false;
    bool m_quitRequested = false;
    int m_quitStatus = 0;
};

}  // namespace kthost
