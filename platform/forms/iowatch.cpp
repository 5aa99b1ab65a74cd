/*
 * Tells callers when a file descriptor has input, through an installed event loop or, without one,
 * through poll. watchReadable hands the request to the factory if one is set; otherwise it makes a
 * PolledWatch, which enters itself in a shared list on construction and leaves it on destruction.
 * waitForIo polls that list and runs the callbacks of the ready entries. The factory must be set
 * before the first watch, because waitForIo stops serving the list once a factory exists.
 */
#include "iowatch.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kt::forms {

namespace {

IoWatchFactory& factory() {
    static IoWatchFactory f;
    return f;
}

// The watches served by polling when no event loop installed its own.
struct PolledWatch;
std::vector<PolledWatch*>& polled() {
    static std::vector<PolledWatch*> list;
    return list;
}

struct PolledWatch : IoWatch {
    PolledWatch(int descriptor, std::function<void()> callback) : fd(descriptor), onReadable(std::move(callback)) {
        polled().push_back(this);
    }
    ~PolledWatch() override {
        auto& list = polled();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == this) {
                list.erase(it);
                break;
            }
    }
    int fd;
    std::function<void()> onReadable;
};

// Compares addresses only and never follows `w`, which may already be destroyed.
bool stillWatched(const PolledWatch* w) {
    for (const PolledWatch* p : polled())
        if (p == w) return true;
    return false;
}

}  // namespace

std::unique_ptr<IoWatch> watchReadable(int fd, std::function<void()> onReadable) {
    if (factory()) return factory()(fd, std::move(onReadable));
    return std::make_unique<PolledWatch>(fd, std::move(onReadable));
}

void setIoWatchFactory(IoWatchFactory f) { factory() = std::move(f); }

int waitForIo(int timeoutMs) {
    if (factory() || polled().empty()) return 0;
    // Works on a copy because callbacks may add or remove watches; watches[i] stays paired with
    // fds[i].
    std::vector<PolledWatch*> watches = polled();
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (const PolledWatch* w : watches) fds.push_back({w->fd, POLLIN, 0});
    int ready;
    do {
        ready = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    int ran = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // A callback may end other watches (or its own): only live ones run.
        if (!fds[i].revents || !stillWatched(watches[i])) continue;
        try {
            // Runs a copy, since a callback that ends its own watch destroys the onReadable member
            // while still running.
            auto callback = watches[i]->onReadable;
            callback();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kt: error in an input handler: %s\n", e.what());
        }
        ++ran;
    }
    return ran;
}

}  // namespace kt::forms
