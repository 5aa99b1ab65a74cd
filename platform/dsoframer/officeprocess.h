// The frame's side of the office helper process: starting it, calling it, and
// noticing when it crashed or hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "protocol.h"

namespace kt::dsoframer {

/// A failed call of the helper. what() is a Chinese description for the host.
class OfficeError : public std::runtime_error {
public:
    enum class Kind {
        Failed,   // the office answered with an error (what() is its description)
        Crashed,  // the helper died; the document it held is gone
        Hung,     // the helper did not answer in time and was stopped
        NotFound, // the document has no such item (a bookmark name)
    };
    OfficeError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

/// One helper process with its own profile folder under $KT_ROOT/office. Started on
/// the first call (about a second, more the first time a profile is made), reused
/// for every later call, and started again on the call after a crash or a hang. The
/// helper's profile slot is locked for the helper's life, so frames of several
/// processes never share a profile.
class OfficeProcess {
public:
    OfficeProcess();
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    /// Sends a request and returns the reply's values (without the "ok"). Throws
    /// OfficeError: Failed with the office's description, Crashed when the helper
    /// died (it is restarted on the next call), Hung when it did not answer within
    /// `timeout` (it is killed first).
    protocol::Message call(protocol::Message request, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    /// Pixels of the last "paint" request: at least `bytes` of tile memory, mapped
    /// (valid until the next call). Grows the memory as needed.
    std::uint32_t* tile(std::size_t bytes);

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    /// The private folder of this helper (profile and scratch files).
    const std::filesystem::path& folder() const { return m_folder; }
    /// Start-up time of the last start, for the measurements.
    std::chrono::milliseconds lastStartTime() const { return m_startTime; }
    /// Stops the helper (it is started again by the next call).
    void stop();

    /// Tests only: called after a request is sent and before its reply is read,
    /// with the request's operation, as a crash in the middle of the work would come.
    static void setRequestHook(std::function<void(OfficeProcess&, const std::string&)> hook);

private:
    void start();
    void reap();

    pid_t m_pid = -1;
    int m_socket = -1;
    int m_tileFd = -1;
    int m_lockFd = -1;
    std::size_t m_tileBytes = 0;
    void* m_tileMap = nullptr;
    std::filesystem::path m_folder;
    std::chrono::milliseconds m_startTime{0};
};

/// The helper executable: KT_OFFICE_HELPER, else "ktofficehelper" beside the running
/// program or in ../bin of the loaded server.
std::filesystem::path helperExecutable();

}  // namespace kt::dsoframer
