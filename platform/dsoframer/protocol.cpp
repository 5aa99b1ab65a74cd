/*
 * Carries lists of byte strings over a stream socket. A frame is the body's length, the number of
 * strings, then each string after its own length. writeMessage builds the frame in memory and
 * sends it whole; readMessage reads the length, then the body under the same deadline, and checks
 * each inner length before it cuts out a string.
 */
#include "protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace kt::dsoframer::protocol {

namespace {

// A message longer than this is a broken peer, not a document.
constexpr std::uint32_t kMaxMessage = 256u << 20;

// Lowest byte first, whatever the machine's order: 300 (0x12C) is written as 2C 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
    char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}

std::uint32_t getU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// Reads exactly n bytes before the deadline.
ReadResult readExact(int fd, char* p, std::size_t n, std::chrono::steady_clock::time_point deadline, bool forever) {
    while (n > 0) {
        int wait = -1;
        if (!forever) {
            // The time left is worked out anew on each round, so a peer that sends byte by byte
            // cannot stretch the deadline.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ReadResult::TimedOut;
            wait = int(left.count());
        }
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return ReadResult::Closed;
        if (r == 0) return ReadResult::TimedOut;
        ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return ReadResult::Closed;
        p += got;
        n -= std::size_t(got);
    }
    return ReadResult::Ok;
}

}  // namespace

// {"quit"} becomes 16 bytes: body length 12, count 1, string length 4, then the four letters.
bool writeMessage(int fd, const Message& msg) {
    std::string body;
    putU32(body, std::uint32_t(msg.size()));
    for (const auto& s : msg) {
        putU32(body, std::uint32_t(s.size()));
        body += s;
    }
    std::string out;
    putU32(out, std::uint32_t(body.size()));
    out += body;
    const char* p = out.data();
    std::size_t n = out.size();
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a dead helper would raise SIGPIPE, which by default
        // ends the frame's own process.
        ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

ReadResult readMessage(int fd, Message& msg, int timeoutMs) {
    const bool forever = timeoutMs < 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    char head[4];
    if (auto r = readExact(fd, head, 4, deadline, forever); r != ReadResult::Ok) return r;
    const std::uint32_t len = getU32(head);
    // A body holds at least its 4-byte count.
    if (len < 4 || len > kMaxMessage) return ReadResult::Closed;
    std::string body(len, '\0');
    if (auto r = readExact(fd, body.data(), len, deadline, forever); r != ReadResult::Ok) return r;
    msg.clear();
    std::size_t pos = 4;
    const std::uint32_t count = getU32(body.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (pos + 4 > body.size()) return ReadResult::Closed;
        const std::uint32_t n = getU32(body.data() + pos);
        pos += 4;
        // Compared with what remains; pos never exceeds the size here, so the subtraction cannot
        // wrap.
        if (n > body.size() - pos) return ReadResult::Closed;
        msg.emplace_back(body, pos, n);
        pos += n;
    }
    return ReadResult::Ok;
}

}  // namespace kt::dsoframer::protocol
