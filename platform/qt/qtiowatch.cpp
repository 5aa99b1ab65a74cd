// Descriptor watches on the Qt event loop (QSocketNotifier).
#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/forms/iowatch.h"
#include "qtbackend.h"
#include "qtpeers.h"

namespace kt::qt {

namespace {

class QtIoWatch : public forms::IoWatch {
public:
    QtIoWatch(int fd, std::function<void()> onReadable) : m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read)) {
        QObject::connect(m_notifier, &QSocketNotifier::activated, [callback = std::move(onReadable)] {
            // The callback may end this watch: it runs from a copy.
            auto call = callback;
            dispatch("input", call);
        });
    }
    // The watch may end inside its own notification: the notifier goes quiet at
    // once and is deleted once Qt is done delivering.
    ~QtIoWatch() override {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }

private:
    QSocketNotifier* m_notifier;
};

}  // namespace

void installIoWatches() {
    forms::setIoWatchFactory([](int fd, std::function<void()> onReadable) -> std::unique_ptr<forms::IoWatch> {
        return std::make_unique<QtIoWatch>(fd, std::move(onReadable));
    });
}

}  // namespace kt::qt
