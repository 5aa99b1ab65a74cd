// Watching file descriptors from the user-interface thread's event loop: how a
// component that talks to a device (a serial port) hears that input arrived.
#pragma once

#include <functional>
#include <memory>

namespace kt::forms {

/// A watch on one descriptor; destroying it ends the watch (also from inside its own
/// callback).
class IoWatch {
public:
    virtual ~IoWatch() = default;
};

/// Calls `onReadable` on the user-interface thread, from the event loop, whenever
/// `fd` has input or a hang-up to report, until the returned watch is destroyed. The
/// descriptor stays the caller's. The callback must consume what it is told about
/// (read the input, or end the watch on a hang-up), or it is called again at once.
///
/// Where it runs: a program with a Qt event loop installs Qt's watches
/// (kt::qt::installIoWatches), which fire inside that loop, also headless; without
/// one, watches fire from Application::doEvents() and waitForIo(). Errors a callback
/// throws are reported on stderr and end that call only.
std::unique_ptr<IoWatch> watchReadable(int fd, std::function<void()> onReadable);

/// How a program's event loop makes watches (installed once, before any watch).
using IoWatchFactory = std::function<std::unique_ptr<IoWatch>(int fd, std::function<void()> onReadable)>;
void setIoWatchFactory(IoWatchFactory factory);

/// Without an installed factory: polls every watched descriptor, waiting up to
/// `timeoutMs` (0: not at all, negative: until one is ready), and runs the callbacks of
/// the ready ones. Returns the number of callbacks run. With a factory installed it
/// returns 0 at once: the program's own loop delivers.
int waitForIo(int timeoutMs);

}  // namespace kt::forms
