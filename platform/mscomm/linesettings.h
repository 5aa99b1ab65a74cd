// The line settings of a serial port in the Settings syntax ("9600,n,8,1") and
// their termios form.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::mscomm {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

/// Reads "rate,parity,data,stop": rate one of the rates termios offers (supportedRates),
/// parity n, e, o, m or s (either case), 5 to 8 data bits, 1 or 2 stop bits; blanks
/// around the parts are allowed. Nothing for anything else (1.5 stop bits included,
/// which the line discipline cannot produce).
std::optional<LineSettings> parseSettings(std::string_view text);

/// The text form, as the component reports it: "9600,n,8,1".
std::string formatSettings(const LineSettings& s);

/// Every rate termios offers, ascending (50 ... 4000000).
const std::vector<int>& supportedRates();

/// Puts the settings into `tio` for raw binary transfer: no echo, no line editing,
/// no character translation, a non-blocking read returns what is there (EAGAIN when
/// nothing). Mark and space parity use
/// CMSPAR. The receiver is enabled and the modem status lines do not gate the line
/// (CLOCAL); hardware flow control is left to the caller.
void applySettings(const LineSettings& s, termios& tio);

}  // namespace kt::mscomm
