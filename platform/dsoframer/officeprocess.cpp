/*
 * Runs one office helper as a child process and exchanges requests and replies with it over a
 * socket pair, while pixels pass through a shared memory file. call() starts the helper when none
 * is running, writes the request and reads the reply under a deadline. A closed socket or a
 * timeout ends in reap(), which clears the process id, the socket and the profile lock, so that
 * the next call() starts afresh. The tile memory outlives such restarts and is released in the
 * destructor.
 */
#include "officeprocess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/paths.h"

extern char** environ;

namespace kt::dsoframer {

namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, whatever the order of static initialisation. One
// hook serves all OfficeProcess objects.
std::function<void(OfficeProcess&, const std::string&)>& requestHook() {
    static std::function<void(OfficeProcess&, const std::string&)> hook;
    return hook;
}

int openTileMemory() {
    int fd = ::memfd_create("kt-office-tile", MFD_CLOEXEC);
    if (fd < 0) throw OfficeError(OfficeError::Kind::Failed, "图块内存不可用");
    // The number must be 10 or more: in start() the first dup2 writes descriptor 3, and a tile
    // descriptor that happened to be 3 would be overwritten before it is copied to 4.
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (high < 0) throw OfficeError(OfficeError::Kind::Failed, "图块内存不可用");
    return high;
}

constexpr int kProfileSlots = 32;
constexpr int kStartTimeoutMs = 60000;

}  // namespace

// A non-empty KT_OFFICE_HELPER wins without a check. Otherwise the first executable candidate is
// taken; when none is executable the first one is returned anyway, so that the failing spawn has a
// path to name.
fs::path helperExecutable() {
    if (const char* env = std::getenv("KT_OFFICE_HELPER"); env && *env) return env;
    std::vector<fs::path> candidates;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back(self.parent_path() / "ktofficehelper");
    Dl_info info{};
    // dladdr gives the module that contains this function. When that is a library loaded into
    // another program, /proc/self/exe names only the host.
    if (::dladdr(reinterpret_cast<void*>(&helperExecutable), &info) && info.dli_fname) {
        fs::path lib = fs::absolute(info.dli_fname, ec);
        candidates.push_back(lib.parent_path() / "ktofficehelper");
        candidates.push_back(lib.parent_path().parent_path() / "bin" / "ktofficehelper");
    }
    for (const auto& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    return candidates.empty() ? fs::path("ktofficehelper") : candidates.front();
}

OfficeProcess::OfficeProcess() = default;

OfficeProcess::~OfficeProcess() {
    stop();
    if (m_tileMap) ::munmap(m_tileMap, m_tileBytes);
    if (m_tileFd >= 0) ::close(m_tileFd);
}

void OfficeProcess::setRequestHook(std::function<void(OfficeProcess&, const std::string&)> hook) {
    requestHook() = std::move(hook);
}

void OfficeProcess::start() {
    const auto t0 = std::chrono::steady_clock::now();
    const fs::path base = kt::dataRoot() / "office";
    std::error_code ec;
    fs::create_directories(base, ec);
    // The first free profile slot; a slot is held by a lock for the helper's life.
    for (int slot = 0; slot < kProfileSlots && m_lockFd < 0; ++slot) {
        const fs::path dir = base / ("profile-" + std::to_string(slot));
        fs::create_directories(dir, ec);
        // Close-on-exec matters here: a flock lasts until every copy of its descriptor is closed,
        // so an inherited copy would hold the slot after reap().
        int fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            m_folder = dir;
        } else {
            ::close(fd);
        }
    }
    if (m_lockFd < 0) throw OfficeError(OfficeError::Kind::Failed, "办公程序的配置文件夹不可用: " + base.string());
    if (m_tileFd < 0) {
        m_tileFd = openTileMemory();
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw OfficeError(OfficeError::Kind::Failed, "无法连接办公程序");
    // Both ends above the helper's fixed numbers, so that one dup2 never overwrites
    // the descriptor the next one copies.
    int sv[2] = {::fcntl(pair[0], F_DUPFD_CLOEXEC, 10), ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10)};
    ::close(pair[0]);
    ::close(pair[1]);
    const fs::path exe = helperExecutable();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made by dup2 stay open across exec, while the originals are close-on-exec.
    posix_spawn_file_actions_adddup2(&fa, sv[1], protocol::kSocketFd);
    posix_spawn_file_actions_adddup2(&fa, m_tileFd, protocol::kTileFd);
    const std::string profile = m_folder.string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(profile.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        throw OfficeError(OfficeError::Kind::Failed, "无法启动办公程序 " + exe.string());
    }
    m_pid = pid;
    m_socket = sv[0];
    protocol::Message hello;
    // The helper speaks first: "ready" on success, otherwise a message whose second string, if
    // present, becomes the error text.
    const auto r = protocol::readMessage(m_socket, hello, kStartTimeoutMs);
    if (r != protocol::ReadResult::Ok || hello.empty() || hello[0] != "ready") {
        const std::string why = r == protocol::ReadResult::Ok && hello.size() > 1 ? hello[1] : "办公程序启动失败";
        stop();
        throw OfficeError(OfficeError::Kind::Failed, why);
    }
    m_startTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
}

// The order matters: the helper is killed and waited for before the lock is dropped, so no other
// process takes the profile while it is still in use. Every step tolerates a member that is
// already −1.
void OfficeProcess::reap() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    m_pid = -1;
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

void OfficeProcess::stop() {
    if (m_pid > 0 && m_socket >= 0) {
        // A polite quit first: the helper leaves without the office's slow shutdown.
        protocol::Message bye;
        // The answer is ignored and waited for at most 2 seconds, since reap() kills whatever is
        // left.
        if (protocol::writeMessage(m_socket, {"quit"})) protocol::readMessage(m_socket, bye, 2000);
    }
    reap();
}

protocol::Message OfficeProcess::call(protocol::Message request, std::chrono::milliseconds timeout) {
    if (m_pid <= 0) start();
    const std::string op = request.empty() ? std::string() : request[0];
    if (!protocol::writeMessage(m_socket, request)) {
        reap();
        throw OfficeError(OfficeError::Kind::Crashed, "办公程序意外退出");
    }
    if (requestHook()) requestHook()(*this, op);
    protocol::Message reply;
    // The timeout covers only the wait for the reply; a start above has its own limit,
    // kStartTimeoutMs.
    const auto r = protocol::readMessage(m_socket, reply, int(timeout.count()));
    if (r == protocol::ReadResult::TimedOut) {
        reap();
        throw OfficeError(OfficeError::Kind::Hung, "办公程序没有响应，已被终止");
    }
    if (r == protocol::ReadResult::Closed || reply.empty()) {
        reap();
        throw OfficeError(OfficeError::Kind::Crashed, "办公程序意外退出");
    }
    // From here on the helper has answered, so it keeps running even though the call throws.
    if (reply[0] == "notfound") throw OfficeError(OfficeError::Kind::NotFound, "");
    if (reply[0] != "ok")
        throw OfficeError(OfficeError::Kind::Failed, reply.size() > 1 ? reply[1] : "办公程序调用失败");
    reply.erase(reply.begin());
    return reply;
}

// The memory only grows in normal use: after a request for 4000 bytes, one for 1000 returns the
// same mapping.
std::uint32_t* OfficeProcess::tile(std::size_t bytes) {
    if (m_tileFd < 0) m_tileFd = openTileMemory();
    if (bytes > m_tileBytes || !m_tileMap) {
        if (m_tileMap) ::munmap(m_tileMap, m_tileBytes);
        // Cleared at once because both steps below can throw: the destructor then does not unmap
        // it twice, and the next call maps anew.
        m_tileMap = nullptr;
        if (::ftruncate(m_tileFd, off_t(bytes)) != 0) throw OfficeError(OfficeError::Kind::Failed, "图块内存不可用");
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_tileFd, 0);
        if (p == MAP_FAILED) throw OfficeError(OfficeError::Kind::Failed, "图块内存不可用");
        m_tileMap = p;
        m_tileBytes = bytes;
    }
    return static_cast<std::uint32_t*>(m_tileMap);
}

}  // namespace kt::dsoframer
