// WshShell: registry reading, environment expansion and starting programs.
#include "wshshell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "commandline.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/text.h"
#include "guids.h"

// Gives automation clients registry values, %NAME% expansion and program starts. The member table
// in info() converts the call's arguments and hands them to static functions that share no state
// between calls. Registry and start failures are raised as HRESULTs with kSource, while expansion
// leaves an unknown name in the text. regRead sends REG_EXPAND_SZ values through that expansion.
// run splits the command, spawns the program, then waits itself or leaves the wait to a detached
// thread.
extern char** environ;

namespace kt::scripting {

namespace {

constexpr const char* kSource = "WshShell";
// The low 16 bits of these three carry a Win32 error code: 2, 5 and 0xC1 (193).
constexpr HRESULT kNotFound = hresult(0x80070002);
constexpr HRESULT kAccessDenied = hresult(0x80070005);
constexpr HRESULT kBadExe = hresult(0x800700C1);

bool knownRoot(std::string_view root) {
    static const char* const kRoots[] = {"HKEY_CURRENT_USER", "HKCU", "HKEY_LOCAL_MACHINE", "HKLM",
                                         "HKEY_CLASSES_ROOT", "HKCR"};
    for (const char* r : kRoots) {
        if (equalsNoCase(root, r)) return true;
    }
    return false;
}

// Roots Windows has that this registry does not hold: valid, but empty here.
bool emptyRoot(std::string_view root) {
    return equalsNoCase(root, "HKEY_USERS") || equalsNoCase(root, "HKU") || equalsNoCase(root, "HKEY_CURRENT_CONFIG") ||
           equalsNoCase(root, "HKCC");
}

// Shared by roots that are empty here, paths without a backslash and missing values, so a caller
// sees one error for all three. regRead dereferences its optional right after calling this, which
// relies on it not returning.
[[noreturn]] void cannotOpen(const std::string& path) {
    raise(kNotFound, "无法打开注册表项“" + path + "”以便读取。", kSource);
}

// The exact spelling wins; only when it is not set does the scan ignore case. The result points
// into the environment itself, so use it before anything changes the environment.
const char* lookupEnv(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return v;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Only the part before the first "=" is the name; the value may contain more of them.
        if (eq && equalsNoCase(std::string_view(*e, static_cast<std::size_t>(eq - *e)), name)) {
            return eq + 1;
        }
    }
    return nullptr;
}

// Takes an errno value. Every case raises, so none falls through to the next.
[[noreturn]] void cannotStart(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: raise(kNotFound, "系统找不到指定的文件。", kSource);
    case EACCES:
    case EPERM: raise(kAccessDenied, "拒绝访问。", kSource);
    case ENOEXEC: raise(kBadExe, "不是有效的应用程序。", kSource);
    default: raise(E_FAIL, std::string("无法启动程序：") + std::strerror(err), kSource);
    }
}

// An exit code of 3 comes back as 3, and an end by signal 9 as 128 + 9 = 137. The -1 that waitFor
// returns on failure matches neither macro on Linux and stays -1.
std::int32_t exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    // A signal that interrupts the wait is no result, so the wait starts again; another error ends
    // it with -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

Variant WshShell::regRead(const std::string& path) {
    const std::size_t firstSep = path.find('\\');
    const std::string root = path.substr(0, firstSep);
    if (emptyRoot(root)) cannotOpen(path);
    if (!knownRoot(root)) raise(kNotFound, "注册表项“" + path + "”中的根无效。", kSource);
    // A root alone names neither a key nor a value.
    if (firstSep == std::string::npos) cannotOpen(path);
    // "HKCU\Software\App\Size" splits at the last backslash into key "HKCU\Software\App" and name
    // "Size"; the key keeps its root.
    const std::size_t lastSep = path.rfind('\\');
    const std::string key = path.substr(0, lastSep);
    const std::string name = path.substr(lastSep + 1);  // empty: the default value
    std::optional<RegValue> v = Registry::current().read().value(key, name);
    if (!v) cannotOpen(path);
    switch (v->type) {
    case RegValue::Sz: return Variant(v->text);
    case RegValue::ExpandSz: return Variant(expandEnvironmentStrings(v->text));
    // The 32 bits are kept and read as signed, so 0xFFFFFFFF becomes -1.
    case RegValue::Dword: return Variant(static_cast<std::int32_t>(v->dword));
    case RegValue::Binary: return Variant::bytes(v->data);
    case RegValue::MultiSz: {
        std::vector<Variant> items;
        for (const std::string& s : v->list) items.emplace_back(s);
        return Variant(SafeArray::variants(std::move(items)));
    }
    }
    raise(DISP_E_TYPEMISMATCH, {}, kSource);
}

std::string WshShell::expandEnvironmentStrings(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // With NOPE unset and PATH=/bin, "a%NOPE%PATH%" first yields "a%NOPE" and goes on at the
        // second "%", which now opens %PATH%; the result is "a%NOPE/bin". Inserted values are not
        // scanned again.
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : lookupEnv(name);
        if (value) {
            out.append(value);
            i = close + 1;
        } else {
            // Not a variable: keep the text and let the closing "%" start the next try.
            out.append(text.substr(open, close - open));
            i = close;
        }
    }
    // Copies what follows the last pair, including a single "%" without a partner.
    out.append(text.substr(i));
    return out;
}

std::int32_t WshShell::run(const std::string& command, bool wait) {
    std::vector<std::string> args = splitCommandLine(command);
    // An empty command is reported like a program that does not exist.
    if (args.empty() || args[0].empty()) cannotStart(ENOENT);
    std::string program = args[0];
    // Only the program path is mapped; argv[0] keeps the spelling from the command line.
    if (program.size() >= 2 && program[1] == ':') program = mapPath(program).string();
    // The pointers refer to the strings in args, so args must stay unchanged until the spawn has
    // returned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // Blocked and ignored signals would otherwise carry over from the host into the new program,
    // which might then not react to SIGTERM, for example.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM}) sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    // A program started from a page runs on its own, as on Windows: its own process
    // group keeps a Ctrl+C meant for the host away from it.
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, so rc goes straight to
    // cannotStart.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) cannotStart(rc);

    if (wait) return exitCodeOf(waitFor(pid));
    // Someone must collect the exit status, or each started program stays behind as
    // a zombie for the life of the host. Waiting for this one child only leaves the
    // host's own children alone.
    std::thread([pid] { waitFor(pid); }).detach();
    return 0;
}

const TypeInfo& WshShell::info() {
    using W = WshShell;
    static const TypeInfo t =
        Members<W>("IWshShell", kIidWshShell)
            .method("RegRead", 1, {in("Name", VT_BSTR)}, VT_VARIANT, [](W&, Args a) { return regRead(a[0].bstr().utf8()); })
            .method("Run", 2,
                    {in("Command", VT_BSTR), opt("WindowStyle", VT_I4, Variant(std::int32_t(1))),
                     opt("WaitOnReturn", VT_BOOL, Variant(false))},
                    VT_I4, [](W&, Args a) { return Variant(run(a[0].bstr().utf8(), a[2].boolValue())); })
            .method("ExpandEnvironmentStrings", 3, {in("Src", VT_BSTR)}, VT_BSTR,
                    [](W&, Args a) { return Variant(expandEnvironmentStrings(a[0].bstr().utf8())); })
            .build();
    return t;
}

}  // namespace kt::scripting
