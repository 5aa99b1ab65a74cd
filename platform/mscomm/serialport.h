// A serial port opened the way the system names it: port n is the device that
// $KT_ROOT/dosdevices/comN links to (/dev/ttyS*, /dev/ttyUSB*, a pty), as Wine maps
// COM ports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "linesettings.h"

namespace kt::mscomm {

/// Handshaking values of the component (comNone, comXOnXoff, comRTS, comRTSXOnXOff).
enum class Handshake : std::int32_t { None = 0, XonXoff = 1, Rts = 2, RtsXonXoff = 3 };

/// $KT_ROOT/dosdevices/comN.
std::filesystem::path portLink(int port);

/// An open port: the descriptor (non-blocking), an exclusive advisory lock on the
/// device (flock, as serial programs on Linux take it) and raw termios settings.
/// Failures throw kt::ComError with the component's error numbers and a Chinese
/// description naming the port and the device.
class SerialPort {
public:
    /// Opens port `port`: 8002 when no device is linked or the device is missing or no
    /// terminal, 8010 when another program holds the port's lock, 8015 when the line
    /// settings cannot be set. Input and output queued before are discarded.
    SerialPort(int port, const LineSettings& settings, Handshake handshake);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int fd() const { return m_fd; }
    const std::filesystem::path& device() const { return m_device; }

    /// Applies new settings to the open line (8015 when refused).
    void configure(const LineSettings& settings, Handshake handshake);

    enum class ReadStatus { Data, Empty, HungUp };
    /// Appends what is waiting (without blocking) to `out`: Data when anything came,
    /// Empty when nothing, HungUp when the other end is gone (a closed pty master, an
    /// unplugged adapter); bytes that came before the hang-up are appended first.
    ReadStatus readAvailable(std::string& out);

    /// Writes every byte, waiting while the driver's queue is full; 8020-class error
    /// (comWriteError) when the line is gone or nothing moves for 10 seconds.
    void writeAll(std::string_view bytes);

    /// Discards what the driver holds for reading.
    void flushInput();
    /// Bytes the driver still has to send.
    int outputQueued() const;

    /// Modem lines: DTR and RTS out, CD, CTS and DSR in. Lines a device does not have
    /// (a pty) read as `fallback` and setting them is ignored.
    void setDtr(bool on);
    void setRts(bool on);
    bool carrier(bool fallback) const;
    bool cts(bool fallback) const;
    bool dsr(bool fallback) const;
    void setBreak(bool on);

private:
    int modemBits(int& bits) const;
    int m_port;
    int m_fd = -1;
    std::filesystem::path m_device;
};

}  // namespace kt::mscomm
