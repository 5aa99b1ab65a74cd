// The page: running the script, its window and controls, the headless services,
// uncaught errors and the exit status.
//
// Contents:
//   run, finish            - bootstrap, marking the member calls, the page's top level,
//                            the event loop, teardown
//   errors                 - describe, handlerFailed, quit
//   window and controls    - form, fitForm, createControl, caption, resize
//   headless services      - answers, messages, ui, screenshot, print
#include "page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>

#include <cmath>
#include <cstdio>

#include "callsites.h"
#include "common/paths.h"
#include "host/hostcore/automation.h"
#include "common/server.h"
#include "platform/forms/application.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "scriptbridge.h"
#include "uidriver.h"

// The bootstrap script is a resource of the static core library, which nothing
// references by itself; this pulls it in.
static void initResources() { Q_INIT_RESOURCE(kthost); }

namespace kthost {

namespace {

constexpr int kMargin = 8;          // pixels around the controls of a page that did not size its window
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 200;

QString readBootstrap() {
    initResources();
    QFile f(QStringLiteral(":/kthost/bootstrap.js"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("kthost: the bootstrap script is missing from the program");
    return kt::hostcore::withScriptValues(QString::fromUtf8(f.readAll()));
}

kt::forms::HeadlessBackend* headless() { return kt::forms::app().headless(); }

/// The headless backend once a headless page has asked for a screenshot: boxes,
/// dialogs, menus and modal forms stay scripted, while the controls get the Qt
/// backend's widgets on the off-screen platform to paint from. Until the first
/// screenshot a headless page creates no widget at all.
class PaintingHeadlessBackend : public kt::forms::HeadlessBackend {
public:
    /// Takes over the answers still queued and the record of boxes shown.
    explicit PaintingHeadlessBackend(const kt::forms::HeadlessBackend& state) : kt::forms::HeadlessBackend(state) {}

    std::unique_ptr<kt::forms::Peer> createPeer(kt::forms::Control& control) override {
        return m_qt.createPeer(control);
    }
    std::unique_ptr<kt::forms::Painter> createPainter(kt::forms::Image& image) override {
        return m_qt.createPainter(image);
    }
    void processEvents() override {
        kt::forms::HeadlessBackend::processEvents();
        m_qt.processEvents();
    }
    void screenshot(const kt::forms::Control& control, const std::string& pngPath) override {
        m_qt.screenshot(control, pngPath);
    }

private:
    kt::qt::QtBackend m_qt;
};

/// Before a headless page's first screenshot every loaded form gets its widgets,
/// off-screen.
void paintHeadless() {
    kt::forms::HeadlessBackend* h = headless();
    if (h && !dynamic_cast<PaintingHeadlessBackend*>(h))
        kt::forms::app().setBackend(std::make_unique<PaintingHeadlessBackend>(*h));
}

}  // namespace

Page::Page(PageMode mode) : m_mode(mode) {
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_engine = std::make_unique<QJSEngine>();
    m_bridge = std::make_unique<ScriptBridge>(*m_engine);
    m_bridge->setHandlerFailure([this](const QJSValue& error) { handlerFailed(error); });
}

Page::~Page() { finish(0); }

// --- run, finish -----------------------------------------------------------------------

QString Page::withMarkedCalls(const QString& source, const QString& file) {
    const std::u16string marked = markMemberCalls(
        std::u16string_view(reinterpret_cast<const char16_t*>(source.utf16()), static_cast<std::size_t>(source.size())),
        u"__ktCall");
    QString result = QString::fromUtf16(marked.data(), static_cast<qsizetype>(marked.size()));
    if (result == source) return source;
    // Compiled, not run: a page the scanner misread runs as it was written, and a
    // page with a syntax error of its own reports it at its own line.
    const QJSValue compiled = m_engine->evaluate(QStringLiteral("(function () {") + result + QStringLiteral("\n})"), file);
    return compiled.isError() ? source : result;
}

int Page::run(const QString& file, const QStringList& args) {
    m_file = file;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kthost: %s: %s\n", qPrintable(file), qPrintable(f.errorString()));
        return 2;
    }
    QString source = QString::fromUtf8(f.readAll());
    if (source.startsWith(QChar(0xFEFF))) source.remove(0, 1);

    const QString bootstrapName = QStringLiteral("kthost-bootstrap.js");
    QJSValue setup = m_engine->evaluate(readBootstrap(), bootstrapName);
    if (setup.isError()) qFatal("kthost: bootstrap: %s", qPrintable(setup.toString()));
    QJSValue argv = m_engine->newArray(static_cast<uint>(args.size()));
    for (int i = 0; i < args.size(); ++i) argv.setProperty(static_cast<quint32>(i), args[i]);
    QJSValue helpers = setup.call({m_engine->newQObject(m_bridge.get()), m_engine->newQObject(this), argv,
                                   QJSValue(m_mode == PageMode::Headless), m_engine->globalObject()});
    if (helpers.isError()) qFatal("kthost: bootstrap: %s", qPrintable(helpers.toString()));
    m_bridge->setHelpers(helpers);
    m_bootstrapFile = m_engine->evaluate(QStringLiteral("new Error().fileName"), bootstrapName).toString();

    source = withMarkedCalls(source, file);
    QStringList stack;
    m_inScript = true;
    QJSValue result = m_engine->evaluate(source, file, 1, &stack);
    m_inScript = false;
    if (m_quitRequested) return finish(m_failed ? 1 : m_quitStatus);
    if (m_failed) return finish(1);
    if (!stack.isEmpty()) {
        std::fprintf(stderr, "%s\n", describe(result, stack).toUtf8().constData());
        return finish(1);
    }

    // Work the script posted runs before the page ends, and headless so do its timers.
    kt::forms::app().doEvents();
    if (m_mode == PageMode::Headless) runTimers();
    if (m_quitRequested || m_failed) return finish(m_failed ? 1 : m_quitStatus);
    int status = 0;
    if (m_mode == PageMode::Window && m_form && m_form->isShown()) {
        m_inLoop = true;
        status = kt::forms::app().run();
        m_inLoop = false;
    }
    if (m_quitRequested || m_failed) status = m_failed ? 1 : m_quitStatus;
    return finish(status);
}

int Page::finish(int status) {
    if (!m_engine) return status;
    std::fflush(stdout);
    for (auto& [id, t] : m_timers) delete t.timer;
    m_timers.clear();
    // A control that shows a box while it goes must not fail for want of an answer.
    if (auto* h = headless()) h->setEmptyQueue(kt::forms::EmptyQueue::DefaultAnswer);
    // Events stop and the script lets go of its objects first; then the page's
    // controls go with their window, while the engine is still there for the
    // script functions they may hold.
    m_bridge->shutdown();
    try {
        if (m_form && m_form->isLoaded()) m_form->unload();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kthost: closing the page: %s\n", e.what());
    }
    m_placed.clear();
    m_form.reset();
    // Qt's widgets go while the application object is still there.
    if (kt::forms::app().backend().name() != "headless" || dynamic_cast<PaintingHeadlessBackend*>(headless())) {
        kt::forms::app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
    }
    m_bridge.reset();
    m_engine.reset();
    std::fflush(stdout);
    return status;
}

// --- errors -----------------------------------------------------------------------------

QString Page::displayName(const QString& engineFileName) const {
    QString n = engineFileName;
    if (n.startsWith(QStringLiteral("file://"))) n.remove(0, 7);
    else if (n.startsWith(QStringLiteral("file:"))) n.remove(0, 5);
    return n;
}

QString Page::describe(const QJSValue& error, const QStringList& stack) const {
    QString file, line;
    if (error.isError()) {
        file = error.property("fileName").toString();
        line = error.property("lineNumber").toString();
    }
    // An error made inside the bootstrap belongs to the page line that called it;
    // the stack has the frames of the throw as "function:line:column:file".
    if (file.isEmpty() || file == m_bootstrapFile) {
        file.clear();
        for (const QString& frame : stack) {
            const QStringList parts = frame.split(QLatin1Char(':'));
            if (parts.size() < 4) continue;
            const QString frameFile = parts.mid(3).join(QLatin1Char(':'));
            if (frameFile == m_bootstrapFile) continue;
            file = frameFile;
            line = parts[1];
            break;
        }
    }
    if (file.isEmpty()) file = m_file;
    QString message = error.isError() ? error.toString() : QStringLiteral("uncaught exception: ") + error.toString();
    const QJSValue number = error.isObject() ? error.property("number") : QJSValue();
    if (number.isNumber()) {
        message += QStringLiteral(" (0x%1").arg(QString::number(static_cast<quint32>(number.toInt()), 16).toUpper().rightJustified(8, QLatin1Char('0')));
        const QString source = error.property("source").toString();
        if (!source.isEmpty() && source != QLatin1String("undefined")) message += QStringLiteral(", ") + source;
        message += QLatin1Char(')');
    }
    QString where = displayName(file);
    if (!line.isEmpty() && line != QLatin1String("undefined")) where += QLatin1Char(':') + line;
    return where + QStringLiteral(": ") + message;
}

void Page::handlerFailed(const QJSValue& error) {
    if (m_failed) return;
    m_failed = true;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", describe(error, {}).toUtf8().constData());
    // The script that raised the event (if any) stops at its next step; a window's
    // event loop ends.
    m_engine->setInterrupted(true);
    endLoop(1);
}

void Page::quit(int status) {
    m_quitRequested = true;
    m_quitStatus = status;
    m_engine->setInterrupted(true);
    endLoop(status);
}

void Page::endLoop(int status) {
    if (!m_inLoop) return;
    // The window loop runs while any form is shown; hiding them all ends it, and
    // exit ends the loop of a modal form as well.
    for (kt::forms::Form* f : kt::forms::app().forms()) {
        if (f->visible()) f->hide();
    }
    if (QCoreApplication::instance()) QCoreApplication::exit(status);
}

// --- timers ---------------------------------------------------------------------------------

int Page::setTimer(const QJSValue& fn, double ms, bool repeat, const QJSValue& args) {
    try {
        if (!fn.isCallable()) kt::raise(kt::DISP_E_TYPEMISMATCH, "setTimeout: 不是函数");
        const int id = ++m_lastTimer;
        auto* timer = new QTimer(this);
        timer->setSingleShot(!repeat);
        timer->setInterval(std::isfinite(ms) && ms > 0 ? static_cast<int>(std::min(ms, 2e9)) : 0);
        connect(timer, &QTimer::timeout, this, [this, id] { timerFired(id); });
        m_timers[id] = Timer{timer, fn, args, repeat};
        timer->start();
        return id;
    } catch (...) {
        throwIntoScript();
        return 0;
    }
}

void Page::clearTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second.timer->deleteLater();
    m_timers.erase(it);
    if (m_timers.empty() && m_timerLoop) m_timerLoop->quit();
}

void Page::timerFired(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || m_failed || m_quitRequested) return;
    // A one-shot timer is gone before its function runs, so that the function may
    // set the next one.
    const QJSValue fn = it->second.fn, args = it->second.args;
    if (!it->second.repeat) clearTimer(id);
    m_bridge->runHandler(fn, args);
    if (m_timers.empty() && m_timerLoop) m_timerLoop->quit();
}

void Page::runTimers() {
    while (!m_timers.empty() && !m_failed && !m_quitRequested) {
        QEventLoop loop;
        m_timerLoop = &loop;
        m_inLoop = true;
        loop.exec();
        m_inLoop = false;
        m_timerLoop = nullptr;
    }
}

void Page::throwIntoScript() {
    if (m_bridge) m_bridge->throwCurrentException();
}

// --- window and controls ------------------------------------------------------------------

kt::forms::Form& Page::form() {
    if (!m_form) {
        m_form = kt::forms::Form::create("page");
        m_form->setScaleMode(kt::forms::ScaleMode::Pixels);
        m_form->setCaption(QFileInfo(m_file).fileName().toStdString());
        const float tx = kt::forms::app().screen().twipsPerPixelX();
        const float ty = kt::forms::app().screen().twipsPerPixelY();
        m_form->move(0, 0, kMinWidth * tx, kMinHeight * ty);
        m_form->show();
    }
    return *m_form;
}

void Page::fitForm() {
    if (m_sizedByScript || !m_form) return;
    int right = kMinWidth, bottom = kMinHeight;
    for (const auto& p : m_placed) {
        const kt::forms::Rect r = p.outer->boundsPixels();
        right = std::max(right, r.right() + kMargin);
        bottom = std::max(bottom, r.bottom() + kMargin);
    }
    const float tx = kt::forms::app().screen().twipsPerPixelX();
    const float ty = kt::forms::app().screen().twipsPerPixelY();
    m_form->setWidth(static_cast<float>(right) * tx);
    m_form->setHeight(static_cast<float>(bottom) * ty);
}

QString Page::caption() const { return m_form ? QString::fromStdString(m_form->caption()) : QFileInfo(m_file).fileName(); }

void Page::setCaption(const QString& caption) {
    try {
        form().setCaption(caption.toStdString());
    } catch (...) {
        throwIntoScript();
    }
}

void Page::resize(double width, double height) {
    try {
        if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) kt::raise(kt::E_INVALIDARG, "窗口大小无效");
        kt::forms::Form& f = form();
        m_sizedByScript = true;
        f.setWidth(static_cast<float>(width) * kt::forms::app().screen().twipsPerPixelX());
        f.setHeight(static_cast<float>(height) * kt::forms::app().screen().twipsPerPixelY());
    } catch (...) {
        throwIntoScript();
    }
}

QJSValue Page::createControl(const QString& progId, double left, double top, double width, double height,
                             QObject* parent) {
    try {
        if (!(width >= 0 && height >= 0)) kt::raise(kt::E_INVALIDARG, "控件大小无效");
        // A control placed on another one (a tab control's page) goes into the container
        // that control offers, in its coordinates.
        kt::forms::Container* target = nullptr;
        if (parent) {
            auto* host = dynamic_cast<kt::forms::ControlSurface*>(placedObject(parent));
            target = &host->childContainer();
        }
        kt::Ref<kt::Dispatch> object = kt::hostcore::createObject(progId.toStdString());
        auto* surface = dynamic_cast<kt::forms::ControlSurface*>(object.get());
        if (!surface) kt::raise(kt::E_NOINTERFACE, "'" + progId.toStdString() + "' 不是控件, 请用 new ActiveXObject");
        std::shared_ptr<kt::forms::UserControl> uc = surface->userControl();
        if (!uc) kt::raise(kt::E_UNEXPECTED, "'" + progId.toStdString() + "' 没有控件界面");
        kt::forms::Container& f = target ? *target : form();
        const auto l = static_cast<float>(left), t = static_cast<float>(top);
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        std::shared_ptr<kt::forms::Control> outer = uc;
        if (f.findControl(uc->name())) {
            std::string name;
            for (int n = 2; name.empty() || f.findControl(name); ++n) name = uc->name() + std::to_string(n);
            auto frame = kt::forms::UserControl::create(name, kt::forms::ScaleMode::Pixels);
            f.adopt(frame);
            frame->adopt(uc);
            frame->move(l, t, w, h);
            uc->move(0, 0, w, h);
            outer = frame;
        } else {
            f.adopt(uc);
            uc->move(l, t, w, h);
        }
        m_placed.push_back({object, uc, outer});
        fitForm();
        return m_bridge->wrap(object);
    } catch (...) {
        throwIntoScript();
        return {};
    }
}

kt::Dispatch* Page::placedObject(QObject* handle) const {
    kt::Dispatch* d = ScriptBridge::objectOf(handle);
    if (!d) kt::raise(kt::vbErrorHr(kt::vberr::ObjectRequired));
    for (const auto& p : m_placed) {
        if (p.object.get() == d) return d;
    }
    kt::raise(kt::E_INVALIDARG, "对象不是本页放置的控件 (host.createControl)");
}

kt::forms::UserControl* Page::surfaceOf(QObject* handle) const {
    kt::Dispatch* d = placedObject(handle);
    for (const auto& p : m_placed) {
        if (p.object.get() == d) return p.surface.get();
    }
    return nullptr;
}

// --- headless services ----------------------------------------------------------------------

void Page::print(const QString& text, bool toStandardError) {
    const QByteArray bytes = text.toUtf8();
    std::FILE* out = toStandardError ? stderr : stdout;
    if (toStandardError) std::fflush(stdout);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void Page::pushAnswer(const QJSValue& answer) {
    try {
        kt::forms::HeadlessBackend* h = headless();
        // With a window the user answers; queued answers would answer nothing.
        if (!h) return;
        if (answer.isNumber() || answer.isBool()) {
            h->pushAnswer(answer.toInt());
        } else if (answer.isString()) {
            h->pushAnswer(answer.toString().toStdString());
        } else if (answer.isArray()) {
            std::vector<std::string> paths;
            const int n = answer.property("length").toInt();
            for (int i = 0; i < n; ++i) paths.push_back(answer.property(static_cast<quint32>(i)).toString().toStdString());
            h->pushAnswer(std::move(paths));
        } else if (answer.isObject() && answer.hasProperty("copies")) {
            kt::forms::PrintAnswer p;
            p.copies = answer.property("copies").toInt();
            p.fromPage = answer.property("fromPage").toInt();
            p.toPage = answer.property("toPage").toInt();
            if (answer.hasProperty("printer")) p.printer = answer.property("printer").toString().toStdString();
            h->pushAnswer(p);
        } else {
            kt::raise(kt::DISP_E_TYPEMISMATCH, "host.answers: 回答须为数字、路径文本、路径数组或 {copies, fromPage, toPage, printer}");
        }
    } catch (...) {
        throwIntoScript();
    }
}

int Page::pendingAnswers() const {
    const kt::forms::HeadlessBackend* h = headless();
    return h ? static_cast<int>(h->pendingAnswers()) : 0;
}

void Page::clearAnswers() {
    if (auto* h = headless()) h->clearAnswers();
}

QString Page::answerPolicy() const { return m_answerDefaults ? QStringLiteral("default") : QStringLiteral("fail"); }

void Page::setAnswerPolicy(const QString& policy) {
    try {
        if (policy != QLatin1String("fail") && policy != QLatin1String("default")) {
            kt::raise(kt::E_INVALIDARG, "host.answers.policy: \"fail\" 或 \"default\"");
        }
        m_answerDefaults = policy == QLatin1String("default");
        if (auto* h = headless()) {
            h->setEmptyQueue(m_answerDefaults ? kt::forms::EmptyQueue::DefaultAnswer : kt::forms::EmptyQueue::Fail);
        }
    } catch (...) {
        throwIntoScript();
    }
}

QJSValue Page::messages() {
    QJSValue out = m_engine->newArray();
    const kt::forms::HeadlessBackend* h = headless();
    if (!h) return out;
    quint32 i = 0;
    for (const auto& box : h->messages()) {
        QJSValue m = m_engine->newObject();
        m.setProperty("text", QString::fromStdString(box.text));
        m.setProperty("caption", QString::fromStdString(box.caption));
        m.setProperty("style", box.style);
        m.setProperty("owner", QString::fromStdString(box.owner));
        m.setProperty("answer", QString::fromStdString(box.answer).toInt());
        out.setProperty(i++, m);
    }
    return out;
}

QJSValue Page::ui(QObject* control) {
    try {
        kt::forms::Container* root = control ? static_cast<kt::forms::Container*>(surfaceOf(control)) : &form();
        return m_engine->newQObject(new UiDriver(*m_bridge, *root));
    } catch (...) {
        throwIntoScript();
        return {};
    }
}

void Page::screenshot(QObject* control, const QString& file) {
    try {
        const kt::forms::Control& c = control ? static_cast<kt::forms::Control&>(*surfaceOf(control)) : form();
        paintHeadless();
        // Page script names files as the system does: Windows paths map through the drives.
        kt::forms::app().backend().screenshot(c, kt::mapPath(file.toStdString()).string());
    } catch (...) {
        throwIntoScript();
    }
}

namespace {

kt::forms::Form& windowNamed(const QString& name) {
    for (kt::forms::Form* f : kt::forms::app().forms()) {
        if (f->isLoaded() && QString::fromStdString(f->name()).compare(name, Qt::CaseInsensitive) == 0) return *f;
    }
    kt::raise(kt::E_INVALIDARG, "没有名为“" + name.toStdString() + "”的窗口");
}

}  // namespace

QJSValue Page::uiOfWindow(const QString& name) {
    try {
        return m_engine->newQObject(new UiDriver(*m_bridge, windowNamed(name)));
    } catch (...) {
        throwIntoScript();
        return {};
    }
}

void Page::screenshotOfWindow(const QString& name, const QString& file) {
    try {
        paintHeadless();
        kt::forms::app().backend().screenshot(windowNamed(name), kt::mapPath(file.toStdString()).string());
    } catch (...) {
        throwIntoScript();
    }
}

void Page::whenShown(const QString& name, const QJSValue& fn) {
    try {
        kt::forms::HeadlessBackend* headless = kt::forms::app().headless();
        if (!headless) kt::raise(kt::E_FAIL, "host.whenShown: 只用于无界面运行 (--headless)");
        if (!fn.isCallable()) kt::raise(kt::E_INVALIDARG, "host.whenShown: 需要一个函数");
        headless->queueModal(name.toStdString(), [this, fn](kt::forms::Form& window) {
            QJSValue args = m_engine->newArray(1);
            args.setProperty(0, m_engine->newQObject(new UiDriver(*m_bridge, window)));
            m_bridge->runHandler(fn, args);
        });
    } catch (...) {
        throwIntoScript();
    }
}

void Page::doEvents() {
    try {
        kt::forms::app().doEvents();
    } catch (...) {
        throwIntoScript();
    }
}

}  // namespace kthost
