// The automation error: the one exception that carries a failure from a component
// to whoever traps it.
#pragma once

#include <exception>
#include <string>

#include "types.h"

namespace kt {

/// An automation error: HRESULT, source (the component or library name) and a
/// description in UTF-8. Thrown by components and by the runtime; hosts turn it
/// into their own error (a script exception, an error box).
struct ComError : std::exception {
    HRESULT hr = E_FAIL;
    std::string source;
    std::string description;

    ComError() = default;
    /// With an empty description the standard text for hr is used.
    explicit ComError(HRESULT code, std::string desc = {}, std::string src = {});

    const char* what() const noexcept override { return description.c_str(); }
    /// The VB error number (Err.Number as VB shows it): the low word for
    /// FACILITY_CONTROL errors and the well-known dispatch errors, else the HRESULT.
    long number() const;
};

/// The description a Chinese system shows for a common error, or an empty string.
std::string standardDescription(HRESULT hr);

/// Throws ComError(hr) with the standard description.
[[noreturn]] void raise(HRESULT hr, std::string desc = {}, std::string src = {});
/// Throws the VB run-time error `number` (53, 75, ...).
[[noreturn]] void raiseVb(int number, std::string desc = {}, std::string src = {});
/// Throws the VB error that matches an errno value from a file operation.
[[noreturn]] void raiseErrno(int err, std::string src = {});

/// VB run-time error numbers used by the system.
namespace vberr {
inline constexpr int InvalidCall = 5;
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int InvalidFileFormat = 321;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int BadFileNameOrNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int FileAlreadyExists = 58;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectRequired = 424;
inline constexpr int CannotCreateObject = 429;
inline constexpr int NotSupported = 438;
inline constexpr int ArgumentNotOptional = 449;
inline constexpr int WrongArgumentCount = 450;
inline constexpr int CancelError = 32755;
}  // namespace vberr

}  // namespace kt
