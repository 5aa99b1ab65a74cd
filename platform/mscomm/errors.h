// The serial component's own errors (the CommErrorConstants of the component).
#pragma once

#include <string>

namespace kt::mscomm {

namespace commerr {
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int PortOpen = 8000;         // not while the port is open
inline constexpr int PortInvalid = 8002;      // no such port
inline constexpr int PortAlreadyOpen = 8005;
inline constexpr int PortInUse = 8010;        // locked by another program
inline constexpr int SetCommStateFailed = 8015;
inline constexpr int PortNotOpen = 8018;      // only while the port is open
inline constexpr int ReadError = 8020;
inline constexpr int WriteError = 8021;
}  // namespace commerr

/// Throws the component's error `number` with `description`, source "MSComm".
[[noreturn]] void raiseComm(int number, const std::string& description);

/// "COM5".
std::string portName(int port);

}  // namespace kt::mscomm
