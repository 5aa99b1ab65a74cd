// WshShell: the script host's shell object ("WScript.Shell"): registry values and
// starting programs.
#pragma once

#include <string>
#include <string_view>

#include "common/dispatch.h"

namespace kt::scripting {

/// The shell object. It keeps no state: every call reads the registry or starts a
/// process on its own.
class WshShell : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    /// The value at `path` in the registry of the data root: "ROOT\key\...\name",
    /// or "ROOT\key\" for the key's default value; ROOT is HKEY_CURRENT_USER,
    /// HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT or HKCU, HKLM, HKCR (any case).
    /// REG_SZ gives a string, REG_EXPAND_SZ the string with %NAME% expanded from the
    /// environment, REG_DWORD a 32-bit integer, REG_BINARY a byte array,
    /// REG_MULTI_SZ an array of strings. A missing key or value, or an unknown root,
    /// throws ComError 0x80070002 with a description that names the path.
    static Variant regRead(const std::string& path);

    /// Starts a command line without a shell: it is split as Windows splits command
    /// lines (splitCommandLine), the program is looked up on PATH unless it names a
    /// path (a Windows path goes through the drive mapping), and the arguments reach
    /// it unchanged. Without `wait` the call returns 0 at once and the process is
    /// reaped in the background when it ends, so no zombies remain; with `wait` it
    /// returns the program's exit code (128 + signal number when a signal ended it).
    /// A program that cannot be started throws ComError (0x80070002 not found,
    /// 0x80070005 access denied, 0x800700C1 not a program).
    static std::int32_t run(const std::string& command, bool wait);

    /// %NAME% replaced by the environment variable NAME (names compare without
    /// regard to case when no exact match exists); unknown names stay as written.
    static std::string expandEnvironmentStrings(std::string_view text);
};

}  // namespace kt::scripting
