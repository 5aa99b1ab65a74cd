/*
 * Opens a serial device through its dosdevices link, holds it under an exclusive lock and moves
 * bytes through a non-blocking descriptor. The constructor resolves the link, opens, checks for a
 * terminal, locks, configures and flushes, in that order, so a constructed port is ready for use.
 * Reads never wait, while writes poll until the driver has room. Open, configure and write
 * failures go through raiseComm; the modem line calls report nothing and fall back to a given
 * value.
 */
#include "serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/comerror.h"
#include "common/paths.h"
#include "errors.h"

namespace kt::mscomm {

namespace fs = std::filesystem;

void raiseComm(int number, const std::string& description) { kt::raiseVb(number, description, "MSComm"); }

std::string portName(int port) { return "COM" + std::to_string(port); }

fs::path portLink(int port) { return kt::dataRoot() / "dosdevices" / ("com" + std::to_string(port)); }

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Both kinds of flow control are cleared first, because the termios read from the device may carry
// an earlier choice. Value 3 then sets both groups, IXON and IXOFF as well as CRTSCTS.
void applyHandshake(Handshake h, termios& tio) {
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~CRTSCTS;
    if (h == Handshake::XonXoff || h == Handshake::RtsXonXoff) tio.c_iflag |= IXON | IXOFF;
    if (h == Handshake::Rts || h == Handshake::RtsXonXoff) tio.c_cflag |= CRTSCTS;
}

}  // namespace

SerialPort::SerialPort(int port, const LineSettings& settings, Handshake handshake) : m_port(port) {
    const std::string name = portName(port);
    const fs::path link = portLink(port);
    std::error_code ec;
    // exists follows the link, so a dangling link counts as missing there. Testing is_symlink too
    // lets that case through to the message below, which names the missing target.
    if (!fs::is_symlink(link, ec) && !fs::exists(link, ec))
        raiseComm(commerr::PortInvalid, "无效的端口号：" + name + " 没有对应的设备（" + link.string() +
                                            " 不存在，请把它链接到串口设备，如 /dev/ttyS0 或 /dev/ttyUSB0）");
    m_device = fs::canonical(link, ec);
    if (ec)
        raiseComm(commerr::PortInvalid, "无效的端口号：" + name + " 所链接的设备 " + fs::read_symlink(link, ec).string() +
                                            " 不存在（设备已拔出或未连接）");
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK keeps
    // open from waiting for carrier and lets readAvailable stop at an empty queue.
    m_fd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        // Copied at once, since building the messages may change errno.
        const int err = errno;
        if (err == EBUSY)
            raiseComm(commerr::PortInUse, "端口 " + name + " 正被其它程序使用（" + m_device.string() + "）");
        if (err == EACCES || err == EPERM)
            raiseComm(commerr::PortInvalid, "没有打开端口 " + name + " 的权限（" + m_device.string() +
                                                "；通常须属于 dialout 组）");
        raiseComm(commerr::PortInvalid, "无法打开端口 " + name + "（" + m_device.string() + "）：" + errnoText(err));
    }
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    try {
        if (!::isatty(m_fd))
            raiseComm(commerr::PortInvalid, "无效的端口号：" + name + " 所链接的 " + m_device.string() + " 不是串口设备");
        // Serial programs on Linux keep out of each other's way with an exclusive
        // advisory lock on the device.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK)
                raiseComm(commerr::PortInUse, "端口 " + name + " 正被其它程序使用（" + m_device.string() + " 已被锁定）");
            raiseComm(commerr::PortInvalid, "无法锁定端口 " + name + "（" + m_device.string() + "）：" + errnoText(err));
        }
        // The lock is already held, so the settings of a port another program has locked are left
        // alone.
        configure(settings, handshake);
        ::tcflush(m_fd, TCIOFLUSH);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

SerialPort::~SerialPort() {
    if (m_fd >= 0) ::close(m_fd);  // closing also releases the lock
}

// Starts from the device's current state and changes only what the two helpers touch. The
// handshake goes last because applySettings leaves hardware flow control to its caller.
void SerialPort::configure(const LineSettings& settings, Handshake handshake) {
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        raiseComm(commerr::SetCommStateFailed, "无法读取端口 " + portName(m_port) + " 的通信状态：" + errnoText(errno));
    applySettings(settings, tio);
    applyHandshake(handshake, tio);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        raiseComm(commerr::SetCommStateFailed, "无法设置端口 " + portName(m_port) + " 的通信状态（" +
                                                   formatSettings(settings) + "）：" + errnoText(errno));
}

// Bytes read before the end of the line is met stay in out even when the result is HungUp, so
// callers must look at out for every status.
SerialPort::ReadStatus SerialPort::readAvailable(std::string& out) {
    bool any = false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
            any = true;
            // A terminal read returns what its queue holds: less than asked means the
            // queue is empty now, and asking again would only say so.
            if (static_cast<std::size_t>(n) < sizeof chunk) return ReadStatus::Data;
            // A full chunk may mean that more is waiting: 70000 queued bytes can take a second
            // read after the first 65536.
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return any ? ReadStatus::Data : ReadStatus::Empty;
        // End of file or EIO: a pty whose master closed, an adapter that was pulled.
        return ReadStatus::HungUp;
    }
}

void SerialPort::writeAll(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The driver may accept only part: of 5000 bytes it may take 4096, and the next round
        // offers the remaining 904.
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            // The 10 seconds limit each wait, not the whole transfer; a slow line that keeps
            // accepting bytes does not time out.
            const int r = ::poll(&p, 1, 10000);
            if (r == 0)
                raiseComm(commerr::WriteError, "写入端口 " + portName(m_port) + " 超时：对方 10 秒内没有接收数据");
            // When POLLOUT is reported as well, the write is tried again and its own result
            // decides.
            if (r > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT))
                raiseComm(commerr::WriteError, "写入端口 " + portName(m_port) + " 失败：对方已断开");
            continue;
        }
        raiseComm(commerr::WriteError, "写入端口 " + portName(m_port) + " 失败：" + errnoText(errno));
    }
}

void SerialPort::flushInput() { ::tcflush(m_fd, TCIFLUSH); }

int SerialPort::outputQueued() const {
    int n = 0;
    // A device that cannot report its queue counts as having nothing left to send.
    return ::ioctl(m_fd, TIOCOUTQ, &n) == 0 ? n : 0;
}

int SerialPort::modemBits(int& bits) const { return ::ioctl(m_fd, TIOCMGET, &bits); }

void SerialPort::setDtr(bool on) {
    // TIOCMBIS and TIOCMBIC change only the bits given, so the other modem lines keep their state.
    int bit = TIOCM_DTR;
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void SerialPort::setRts(bool on) {
    int bit = TIOCM_RTS;
    ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

bool SerialPort::carrier(bool fallback) const {
    int bits = 0;
    // The fallback is used only when the query fails; a line that is reported as low gives false.
    return modemBits(bits) == 0 ? (bits & TIOCM_CAR) != 0 : fallback;
}

bool SerialPort::cts(bool fallback) const {
    int bits = 0;
    return modemBits(bits) == 0 ? (bits & TIOCM_CTS) != 0 : fallback;
}

bool SerialPort::dsr(bool fallback) const {
    int bits = 0;
    return modemBits(bits) == 0 ? (bits & TIOCM_DSR) != 0 : fallback;
}

void SerialPort::setBreak(bool on) { ::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK); }

}  // namespace kt::mscomm
