// MSComm: the serial communications component (MSCommLib.MSComm) on termios.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "linesettings.h"
#include "serialport.h"

namespace kt::forms {
class IoWatch;
}

namespace kt::mscomm {

/// CommEvent values: communication events and errors.
namespace commev {
inline constexpr std::int16_t Send = 1;     // comEvSend
inline constexpr std::int16_t Receive = 2;  // comEvReceive: RThreshold characters arrived
inline constexpr std::int16_t Cts = 3;
inline constexpr std::int16_t Dsr = 4;
inline constexpr std::int16_t Cd = 5;       // comEvCD: carrier lost (the other end hung up)
inline constexpr std::int16_t Ring = 6;
}  // namespace commev

/// The component: port number, line settings and modes set while closed or open,
/// PortOpen opening the device $KT_ROOT/dosdevices/comN (serialport.h), Input taking
/// what arrived (text in the ANSI code page, or a byte array in binary mode), Output
/// sending. While open the port is watched from the user-interface thread's event
/// loop (forms::watchReadable): arriving bytes move into the component's receive
/// buffer, and when it holds RThreshold bytes or more (RThreshold > 0) CommEvent
/// becomes comEvReceive and OnComm fires, synchronously, once per arrival. When the
/// other end hangs up, CommEvent becomes comEvCD, CDHolding turns false and OnComm
/// fires once; what arrived before stays readable.
///
/// The receive buffer grows as needed: InBufferSize is kept for hosts that read it but
/// nothing is ever dropped. Errors are the component's (errors.h) with Chinese
/// descriptions; a bad property value is 380.
class MSComm : public kt::Dispatch {
public:
    static constexpr DispId kDispOnComm = 1;

    MSComm();
    ~MSComm() override;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    std::int16_t commPort() const { return m_commPort; }
    void setCommPort(std::int16_t port);
    std::string settings() const { return formatSettings(m_settings); }
    void setSettings(const std::string& text);
    bool portOpen() const { return m_port != nullptr; }
    void setPortOpen(bool open);
    std::int32_t inputMode() const { return m_inputMode; }
    void setInputMode(std::int32_t mode);
    std::int16_t rThreshold() const { return m_rThreshold; }
    void setRThreshold(std::int16_t n);
    std::int16_t sThreshold() const { return m_sThreshold; }
    void setSThreshold(std::int16_t n);
    std::int16_t inputLen() const { return m_inputLen; }
    void setInputLen(std::int16_t n);
    std::int16_t commEvent() const { return m_commEvent; }
    /// Takes InputLen bytes (all for 0) from the receive buffer.
    kt::Variant input();
    /// Sends a string (in the ANSI code page) or a byte array.
    void output(const kt::Variant& data);
    std::int16_t inBufferCount();
    void setInBufferCount(std::int16_t n);
    std::int16_t outBufferCount() const;
    std::int32_t handshaking() const { return static_cast<std::int32_t>(m_handshake); }
    void setHandshaking(std::int32_t h);
    bool dtrEnable() const { return m_dtr; }
    void setDtrEnable(bool on);
    bool rtsEnable() const { return m_rts; }
    void setRtsEnable(bool on);
    bool cdHolding() const;
    bool ctsHolding() const;
    bool dsrHolding() const;

private:
    void requireOpen() const;
    void requireClosed(const char* what) const;
    void drain();
    void onReadable();
    void fireComm(std::int16_t event);

    std::int16_t m_commPort = 1;
    LineSettings m_settings;
    std::int32_t m_inputMode = 0;
    std::int16_t m_rThreshold = 0;
    std::int16_t m_sThreshold = 0;
    std::int16_t m_inputLen = 0;
    std::int16_t m_commEvent = 0;
    std::int16_t m_inBufferSize = 1024;
    std::int16_t m_outBufferSize = 512;
    Handshake m_handshake = Handshake::None;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_hungUp = false;
    bool m_inEvent = false;  // OnComm is running
    std::string m_received;       // bytes received, not yet taken by Input
    std::size_t m_receivedAt = 0; // start of what is not yet taken
    std::unique_ptr<SerialPort> m_port;
    std::unique_ptr<kt::forms::IoWatch> m_watch;
};

}  // namespace kt::mscomm
