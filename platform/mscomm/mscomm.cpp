// MSComm: properties, the receive buffer, the event on the event loop, the member table.
//
// Contents:
//   properties     - port number, settings, modes, thresholds, modem lines
//   open and close - setPortOpen
//   input, output  - drain, input, output, buffer counts
//   events         - onReadable, fireComm
//   member table   - info
#include "mscomm.h"

#include "common/codepage.h"
#include "common/comerror.h"
#include "errors.h"
#include "guids.h"
#include "platform/forms/iowatch.h"

namespace kt::mscomm {

namespace {

// Marked noreturn so that a setter can treat the value as in range on the lines after its check.
[[noreturn]] void badValue(const std::string& what) {
    raiseComm(commerr::InvalidPropertyValue, "无效属性值：" + what);
}

}  // namespace

MSComm::MSComm() = default;

// The watch goes before the port: it listens on the port's descriptor and its callback captures
// this, so it must be gone before the descriptor is closed.
MSComm::~MSComm() {
    m_watch.reset();
    m_port.reset();
}

// --- properties ---------------------------------------------------------------------

void MSComm::requireOpen() const {
    // A non-null m_port is the only record of the port being open, so code after this check may
    // use m_port directly.
    if (!m_port) raiseComm(commerr::PortNotOpen, "只有当端口打开时操作才有效（" + portName(m_commPort) + " 未打开）");
}

// Guards the port number and the two buffer sizes. Settings, handshaking, DTR and RTS may change
// while the port is open and go to the device at once.
void MSComm::requireClosed(const char* what) const {
    if (m_port)
        raiseComm(commerr::PortOpen, std::string("端口打开时操作无效：请先关闭 ") + portName(m_commPort) + " 再设置 " + what);
}

void MSComm::setCommPort(std::int16_t port) {
    requireClosed("CommPort");
    if (port < 1) raiseComm(commerr::PortInvalid, "无效的端口号：" + std::to_string(port) + "（端口号从 1 开始）");
    m_commPort = port;
}

void MSComm::setSettings(const std::string& text) {
    // Parsed before anything is touched: bad text leaves both the line and the stored settings as
    // they were.
    const auto parsed = parseSettings(text);
    if (!parsed)
        badValue("“" + text + "”不是有效的串口设置（格式为 速率,校验,数据位,停止位，如 9600,n,8,1；校验为 n、e、o、m 或 s，"
                 "数据位 5 到 8，停止位 1 或 2）");
    // The device comes first and the member second: when configure throws, m_settings still holds
    // the previous values.
    if (m_port) m_port->configure(*parsed, m_handshake);
    m_settings = *parsed;
}

void MSComm::setInputMode(std::int32_t mode) {
    if (mode != 0 && mode != 1) badValue("InputMode 只能是 0（文本）或 1（二进制），不能是 " + std::to_string(mode));
    m_inputMode = mode;
}

// With 0, onReadable raises no Receive event. Refusing negative values also keeps its cast to
// std::size_t from turning -1 into a huge threshold.
void MSComm::setRThreshold(std::int16_t n) {
    if (n < 0) badValue("RThreshold 不能为负数");
    m_rThreshold = n;
}

void MSComm::setSThreshold(std::int16_t n) {
    if (n < 0) badValue("SThreshold 不能为负数");
    m_sThreshold = n;
}

void MSComm::setInputLen(std::int16_t n) {
    if (n < 0) badValue("InputLen 不能为负数");
    m_inputLen = n;
}

void MSComm::setHandshaking(std::int32_t h) {
    // The range check makes the casts below valid: 0 to 3 are exactly the enumerators of
    // Handshake.
    if (h < 0 || h > 3) badValue("Handshaking 只能是 0 到 3，不能是 " + std::to_string(h));
    // configure writes the whole line state, so the stored settings go along unchanged. As in
    // setSettings, the member follows only on success.
    if (m_port) m_port->configure(m_settings, static_cast<Handshake>(h));
    m_handshake = static_cast<Handshake>(h);
}

// The wish is kept even while closed; setPortOpen hands it to the next port it opens.
void MSComm::setDtrEnable(bool on) {
    m_dtr = on;
    if (m_port) m_port->setDtr(on);
}

void MSComm::setRtsEnable(bool on) {
    m_rts = on;
    if (m_port) m_port->setRts(on);
}

// A line without modem status (a pty) holds carrier until it hangs up.
bool MSComm::cdHolding() const {
    requireOpen();
    return !m_hungUp && m_port->carrier(true);
}

// After a hang-up the answer is false without asking the device. Before it, a device that cannot
// report its modem lines counts as holding, because true is passed as the fallback.
bool MSComm::ctsHolding() const {
    requireOpen();
    return !m_hungUp && m_port->cts(true);
}

bool MSComm::dsrHolding() const {
    requireOpen();
    return !m_hungUp && m_port->dsr(true);
}

// --- open and close ----------------------------------------------------------------

void MSComm::setPortOpen(bool open) {
    // Closing an already closed port passes through here without an error. Port number, settings
    // and the last CommEvent survive; unread bytes do not.
    if (!open) {
        m_watch.reset();
        m_port.reset();
        m_received.clear();
        m_receivedAt = 0;
        m_hungUp = false;
        return;
    }
    if (m_port) raiseComm(commerr::PortAlreadyOpen, "端口已经打开：" + portName(m_commPort) + " 已由本控件打开");
    // Built in a local first: if opening fails or throws, m_port stays null and the component
    // still reads as closed.
    auto port = std::make_unique<SerialPort>(m_commPort, m_settings, m_handshake);
    // DTR and RTS are set either way, on or off, so the lines match the properties whatever state
    // the device came up in.
    port->setDtr(m_dtr);
    port->setRts(m_rts);
    m_port = std::move(port);
    m_received.clear();
    m_receivedAt = 0;
    m_hungUp = false;
    m_commEvent = 0;
    // The watch comes last, so that onReadable finds the port in place and the buffer state
    // already reset.
    m_watch = kt::forms::watchReadable(m_port->fd(), [this] { onReadable(); });
}

// --- input, output -------------------------------------------------------------------

// Moves what the driver holds into the receive buffer; true when the line hung up.
void MSComm::drain() {
    // After a hang-up the descriptor is not read again; m_hungUp stays set until the port is
    // closed or reopened.
    if (!m_port || m_hungUp) return;
    // Storage is reclaimed only once everything in it has been taken. Otherwise new bytes are
    // appended behind the taken prefix, and m_receivedAt keeps marking the first unread byte.
    if (m_receivedAt > 0 && m_receivedAt == m_received.size()) {
        m_received.clear();
        m_receivedAt = 0;
    }
    if (m_port->readAvailable(m_received) == SerialPort::ReadStatus::HungUp) m_hungUp = true;
}

kt::Variant MSComm::input() {
    requireOpen();
    // Remembered so that only the call whose own drain finds the hang-up fires the event below. If
    // InBufferCount found it earlier, the watch is still there and onReadable reports it.
    const bool wasUp = !m_hungUp;
    // Inside OnComm the line was read just before; elsewhere what waits is fetched.
    if (!m_inEvent) drain();
    const std::size_t available = m_received.size() - m_receivedAt;
    // With InputLen 4 and 10 bytes waiting, successive calls take 4, 4 and 2; the third brings
    // m_receivedAt to 10, the size, and the buffer is emptied. An empty buffer gives an empty
    // result, not an error.
    const std::size_t n = m_inputLen == 0 ? available : std::min<std::size_t>(available, m_inputLen);
    std::string taken = m_received.substr(m_receivedAt, n);
    m_receivedAt += n;
    if (m_receivedAt == m_received.size()) {
        m_received.clear();
        m_receivedAt = 0;
    }
    // A hang-up noticed here still gets its event, once the caller has returned.
    if (wasUp && m_hungUp) {
        // Dropping the watch first keeps onReadable from reporting the same hang-up again. The
        // bytes are already copied to taken and removed from the buffer, so a handler that calls
        // Input or closes the port cannot disturb this result.
        m_watch.reset();
        fireComm(commev::Cd);
    }
    if (m_inputMode == 1) return kt::Variant::bytes(std::vector<std::uint8_t>(taken.begin(), taken.end()));
    return kt::Variant(kt::fromAcp(taken));
}

void MSComm::output(const kt::Variant& data) {
    requireOpen();
    if (data.isByteArray()) {
        // A byte array goes out unchanged, with no code page conversion; only strings are
        // converted.
        const auto& bytes = data.array()->byteData();
        m_port->writeAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else if (data.isString()) {
        m_port->writeAll(kt::toAcp(data.toUtf8()));
    } else {
        badValue("Output 只接受文本或字节数组");
    }
}

std::int16_t MSComm::inBufferCount() {
    requireOpen();
    // Fetches from the driver even inside OnComm, unlike input. A hang-up found here only sets
    // m_hungUp; the event is left to onReadable.
    drain();
    const std::size_t n = m_received.size() - m_receivedAt;
    // The property is a 16-bit integer, so the count is capped: 40000 waiting bytes are reported
    // as 32767 instead of wrapping to a negative number.
    return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767));
}

void MSComm::setInBufferCount(std::int16_t n) {
    requireOpen();
    if (n != 0) badValue("InBufferCount 只能设为 0（清空接收缓冲区）");
    // Both places are emptied: bytes left in the driver would come back with the next drain.
    m_port->flushInput();
    m_received.clear();
    m_receivedAt = 0;
}

std::int16_t MSComm::outBufferCount() const {
    requireOpen();
    return static_cast<std::int16_t>(std::min(m_port->outputQueued(), 32767));
}

// --- events --------------------------------------------------------------------------

void MSComm::onReadable() {
    if (!m_port) return;
    // Counts unread bytes, not the buffer's size, because drain may drop the taken prefix in
    // between.
    const std::size_t before = m_received.size() - m_receivedAt;
    drain();
    const std::size_t now = m_received.size() - m_receivedAt;
    // Keep the object alive while the host's handler runs: it may drop its last reference.
    kt::Ref<MSComm> keep(this);
    // With RThreshold 10 and 6 bytes unread, 3 more make 9 and nothing fires; 2 more make 11 and
    // Receive fires. If the host leaves them there, the next byte makes 12 and fires again.
    // Without growth there is no event.
    if (now > before && m_rThreshold > 0 && now >= static_cast<std::size_t>(m_rThreshold)) fireComm(commev::Receive);
    // Checked after the Receive event, so the host hears of the data before the hang-up. A handler
    // that closed the port has cleared both conditions; one that met the hang-up through
    // InBufferCount has set m_hungUp, and it is reported here.
    if (m_hungUp && m_watch) {
        // The line reports the hang-up for ever: stop listening, tell the host once.
        m_watch.reset();
        fireComm(commev::Cd);
    }
}

void MSComm::fireComm(std::int16_t event) {
    // Set before firing, since the handler reads CommEvent to learn why it was called.
    m_commEvent = event;
    // A handler may run the event loop and so get a second event inside the first. Only the
    // outermost call clears the flag; otherwise the inner one would end the outer handler's
    // in-event state too early.
    const bool outer = !m_inEvent;
    m_inEvent = true;
    try {
        fire(kDispOnComm);
    } catch (...) {
        // Without this a throwing handler would leave the flag set, and Input would never again
        // fetch from the driver by itself.
        if (outer) m_inEvent = false;
        throw;
    }
    if (outer) m_inEvent = false;
}

// --- member table --------------------------------------------------------------------

const kt::TypeInfo& MSComm::info() {
    using M = MSComm;
    // Built once, on first use. The number after each name is the member's dispatch id, so it must
    // stay unique and stable for hosts that bind by id. The lambdas reach private members because
    // they are written inside a member function.
    static const kt::TypeInfo t =
        kt::Members<M>("IMSComm", kIidMSComm)
            .help("Serial communications on termios")
            .prop("CommPort", 1, kt::VT_I2, [](M& s) { return kt::Variant(s.commPort()); },
                  [](M& s, kt::Variant& v) { s.setCommPort(v.i2()); })
            .prop("Settings", 2, kt::VT_BSTR, [](M& s) { return kt::Variant(s.settings()); },
                  [](M& s, kt::Variant& v) { s.setSettings(v.toUtf8()); })
            .prop("PortOpen", 3, kt::VT_BOOL, [](M& s) { return kt::Variant(s.portOpen()); },
                  [](M& s, kt::Variant& v) { s.setPortOpen(v.boolValue()); })
            .get("Input", 4, kt::VT_VARIANT, [](M& s) { return s.input(); })
            .put("Output", 5, kt::VT_VARIANT, [](M& s, kt::Variant& v) { s.output(v); })
            .prop("InputLen", 6, kt::VT_I2, [](M& s) { return kt::Variant(s.inputLen()); },
                  [](M& s, kt::Variant& v) { s.setInputLen(v.i2()); })
            .prop("InputMode", 7, kt::VT_I4, [](M& s) { return kt::Variant(s.inputMode()); },
                  [](M& s, kt::Variant& v) { s.setInputMode(v.i4()); })
            .prop("RThreshold", 8, kt::VT_I2, [](M& s) { return kt::Variant(s.rThreshold()); },
                  [](M& s, kt::Variant& v) { s.setRThreshold(v.i2()); })
            .prop("SThreshold", 9, kt::VT_I2, [](M& s) { return kt::Variant(s.sThreshold()); },
                  [](M& s, kt::Variant& v) { s.setSThreshold(v.i2()); })
            .get("CommEvent", 10, kt::VT_I2, [](M& s) { return kt::Variant(s.commEvent()); })
            .prop("InBufferCount", 11, kt::VT_I2, [](M& s) { return kt::Variant(s.inBufferCount()); },
                  [](M& s, kt::Variant& v) { s.setInBufferCount(v.i2()); })
            .get("OutBufferCount", 12, kt::VT_I2, [](M& s) { return kt::Variant(s.outBufferCount()); })
            .prop("InBufferSize", 13, kt::VT_I2, [](M& s) { return kt::Variant(s.m_inBufferSize); },
                  [](M& s, kt::Variant& v) {
                      // The closed check comes before the value check, so an open port is reported
                      // even when the value is bad too. The size is stored for the getter and
                      // sizes no buffer.
                      s.requireClosed("InBufferSize");
                      if (v.i2() < 1) badValue("InBufferSize 须大于 0");
                      s.m_inBufferSize = v.i2();
                  })
            .prop("OutBufferSize", 14, kt::VT_I2, [](M& s) { return kt::Variant(s.m_outBufferSize); },
                  [](M& s, kt::Variant& v) {
                      s.requireClosed("OutBufferSize");
                      if (v.i2() < 1) badValue("OutBufferSize 须大于 0");
                      s.m_outBufferSize = v.i2();
                  })
            .prop("Handshaking", 15, kt::VT_I4, [](M& s) { return kt::Variant(s.handshaking()); },
                  [](M& s, kt::Variant& v) { s.setHandshaking(v.i4()); })
            .prop("DTREnable", 16, kt::VT_BOOL, [](M& s) { return kt::Variant(s.dtrEnable()); },
                  [](M& s, kt::Variant& v) { s.setDtrEnable(v.boolValue()); })
            .prop("RTSEnable", 17, kt::VT_BOOL, [](M& s) { return kt::Variant(s.rtsEnable()); },
                  [](M& s, kt::Variant& v) { s.setRtsEnable(v.boolValue()); })
            .get("CDHolding", 18, kt::VT_BOOL, [](M& s) { return kt::Variant(s.cdHolding()); })
            .get("CTSHolding", 19, kt::VT_BOOL, [](M& s) { return kt::Variant(s.ctsHolding()); })
            .get("DSRHolding", 20, kt::VT_BOOL, [](M& s) { return kt::Variant(s.dsrHolding()); })
            .put("Break", 21, kt::VT_BOOL, [](M& s, kt::Variant& v) {
                // Break is write-only and not remembered: it acts on the open line and is not
                // applied again when a port is reopened.
                s.requireOpen();
                s.m_port->setBreak(v.boolValue());
            })
            .events("DMSCommEvents", kIidMSCommEvents, {{"OnComm", kDispOnComm, {}}})
            .build();
    return t;
}

}  // namespace kt::mscomm
