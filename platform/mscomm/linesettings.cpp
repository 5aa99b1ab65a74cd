/*
 * Turns a settings text such as "9600,n,8,1" into LineSettings, writes it back in the same form
 * and carries it over to a termios. One rate table serves both directions: parsing accepts only
 * its rates, and applying looks up the system's code for them. Nothing here touches a device; the
 * caller passes the termios in and has to set it on the port.
 */
#include "linesettings.h"

#include <algorithm>
#include <charconv>

namespace kt::mscomm {

namespace {

struct Rate {
    int baud;
    speed_t code;
};

// The rates must stay in ascending order, because parseSettings finds them by binary search in a
// list made from this table.
const std::vector<Rate>& rateTable() {
    static const std::vector<Rate> rates = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    return rates;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// from_chars stops at the first character that does not fit, so the end is compared too: "8x" and
// "1.5" are refused, as are an empty field and a number too large for int.
std::optional<int> number(std::string_view s) {
    s = trim(s);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

const std::vector<int>& supportedRates() {
    static const std::vector<int> rates = [] {
        std::vector<int> out;
        for (const Rate& r : rateTable()) out.push_back(r.baud);
        return out;
    }();
    return rates;
}

std::optional<LineSettings> parseSettings(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The piece after the last comma is kept even when empty, so "9600,n,8," has four parts and
    // fails at the stop bits, while an empty text has one and fails at the count.
    for (;;) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    LineSettings s;
    const auto baud = number(parts[0]);
    const auto& rates = supportedRates();
    if (!baud || !std::binary_search(rates.begin(), rates.end(), *baud)) return std::nullopt;
    s.baud = *baud;
    const std::string_view p = trim(parts[1]);
    if (p.size() != 1) return std::nullopt;
    // Setting bit 0x20 turns a capital ASCII letter into its small one: 'N' (0x4E) becomes 'n'
    // (0x6E).
    switch (p[0] | 0x20) {
    case 'n': s.parity = Parity::None; break;
    case 'e': s.parity = Parity::Even; break;
    case 'o': s.parity = Parity::Odd; break;
    case 'm': s.parity = Parity::Mark; break;
    case 's': s.parity = Parity::Space; break;
    default: return std::nullopt;
    }
    const auto data = number(parts[2]);
    if (!data || *data < 5 || *data > 8) return std::nullopt;
    s.dataBits = *data;
    const auto stop = number(parts[3]);
    if (!stop || (*stop != 1 && *stop != 2)) return std::nullopt;
    s.stopBits = *stop;
    return s;
}

std::string formatSettings(const LineSettings& s) {
    // Indexed by the value of the parity, so the letters must keep the order of the enum.
    static constexpr char kParity[] = {'n', 'e', 'o', 'm', 's'};
    return std::to_string(s.baud) + "," + kParity[static_cast<int>(s.parity)] + "," + std::to_string(s.dataBits) +
           "," + std::to_string(s.stopBits);
}

void applySettings(const LineSettings& s, termios& tio) {
    cfmakeraw(&tio);
    // Stays in force for a rate that is not in the table, which parseSettings never returns.
    speed_t code = B9600;
    for (const Rate& r : rateTable())
        if (r.baud == s.baud) code = r.code;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    // cfmakeraw leaves CS8 set, and the size is a field of several bits, so without clearing it
    // first, adding CS7 would still mean 8 bits. Hardware flow control is turned off as well.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CREAD switches the receiver on, and CLOCAL makes the driver ignore the modem's carrier line.
    tio.c_cflag |= CREAD | CLOCAL;
    switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), else 0 (space).
    case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stopBits == 2) tio.c_cflag |= CSTOPB;
    // Without INPCK the driver passes received bytes on without checking their parity.
    if (s.parity != Parity::None) tio.c_iflag |= INPCK;
    // With MIN 0 and TIME 0 a tty read returns 0 when nothing is there, the same as at a
    // hang-up; MIN 1 on a non-blocking descriptor gives EAGAIN instead, so 0 means
    // the line is gone.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

}  // namespace kt::mscomm
