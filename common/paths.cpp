// Drive mapping, the ANSI code page, log lines, date texts and atomic writes.
#include "paths.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "comerror.h"

namespace kt {

namespace fs = std::filesystem;

fs::path dataRoot() {
    if (const char* r = std::getenv("KT_ROOT"); r && *r) return r;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "kt";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/kt";
}

bool isWindowsPath(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return true;
    if (p.rfind("\\\\", 0) == 0) return true;
    return p.find('\\') != std::string_view::npos && p.find('/') == std::string_view::npos;
}

namespace {

// Creates <root>/dosdevices with the default drives the first time it is needed.
fs::path dosdevices() {
    fs::path root = dataRoot();
    fs::path dev = root / "dosdevices";
    std::error_code ec;
    if (!fs::exists(dev, ec)) {
        fs::create_directories(dev, ec);
        fs::create_directories(root / "drive_c", ec);
        fs::create_directories(root / "drive_d", ec);
        fs::create_symlink("../drive_c", dev / "c:", ec);
        fs::create_symlink("../drive_d", dev / "d:", ec);
        fs::create_symlink("/", dev / "z:", ec);
    }
    return dev;
}

// Windows names are case-insensitive: find an existing entry whatever its case.
fs::path matchCase(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(fs::symlink_status(exact, ec)) || name == "." || name == "..") return exact;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                fs::path hit = dir / e->d_name;
                ::closedir(d);
                return hit;
            }
        }
        ::closedir(d);
    }
    return exact;
}

}  // namespace

fs::path mapPath(std::string_view path) {
    if (!isWindowsPath(path)) return fs::path(std::string(path));
    std::string p(path);
    fs::path base;
    std::size_t start = 0;
    if (p.size() >= 2 && p[1] == ':') {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
        fs::path link = dosdevices() / (std::string(1, drive) + ":");
        std::error_code ec;
        if (!fs::exists(link, ec)) raiseVb(vberr::DeviceUnavailable, {}, "mapPath");
        base = link;
        start = 2;
    } else if (p.rfind("\\\\", 0) == 0) {
        raiseVb(vberr::DeviceUnavailable, {}, "mapPath");
    } else {
        base = fs::current_path();
    }
    fs::path out = base;
    std::size_t i = start;
    while (i <= p.size()) {
        std::size_t j = p.find_first_of("\\/", i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (!part.empty()) out = matchCase(out, part);
        i = j + 1;
    }
    if (!p.empty() && (p.back() == '\\' || p.back() == '/')) out /= "";
    return out;
}

std::string windowsPath(std::string_view posixPath) {
    if (isWindowsPath(posixPath)) return std::string(posixPath);
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(std::string(posixPath)), ec).lexically_normal();
    // Drive folders are compared resolved, the path itself as given and, failing
    // that, resolved too (a path through a link into a drive).
    const fs::path resolved = fs::weakly_canonical(abs, ec);
    std::string best;
    std::string rest;
    std::size_t bestLength = 0;
    for (const auto& entry : fs::directory_iterator(dosdevices(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        std::error_code e2;
        const fs::path target = fs::canonical(entry.path(), e2);
        if (e2) continue;
        for (const fs::path& candidate : {abs, resolved}) {
            const auto [t, c] = std::mismatch(target.begin(), target.end(), candidate.begin(), candidate.end());
            if (t != target.end()) continue;
            const std::size_t length = static_cast<std::size_t>(std::distance(target.begin(), target.end()));
            if (best.empty() || length > bestLength) {
                best = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))) + ":";
                bestLength = length;
                rest.clear();
                for (auto it = c; it != candidate.end(); ++it) {
                    if (it->empty()) continue;
                    rest += "\\" + it->string();
                }
            }
            break;
        }
    }
    if (best.empty()) return abs.string();
    const bool folder = !posixPath.empty() && posixPath.back() == '/';
    return best + (rest.empty() || folder ? rest + "\\" : rest);
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back(isWindowsPath(folder) ? '\\' : '/');
    out.append(name);
    return out;
}

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

// --- code page ----------------------------------------------------------------

std::string acpName() {
    if (const char* a = std::getenv("KT_ACP"); a && *a) return a;
    static const std::string name = [] {
        locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        std::string n = loc ? ::nl_langinfo_l(CODESET, loc) : "UTF-8";
        if (loc) ::freelocale(loc);
        // The C locale says ASCII; text of this system is never limited to ASCII.
        if (n == "ANSI_X3.4-1968" || n.empty()) n = "UTF-8";
        return n;
    }();
    return name;
}

std::string convertCharset(std::string_view text, const char* from, const char* to, bool strict) {
    if (::strcasecmp(from, to) == 0) return std::string(text);
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) raise(DISP_E_TYPEMISMATCH, std::string("不支持的代码页: ") + from + " -> " + to);
    std::string out;
    out.resize(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    const bool toUtf8 = ::strcasecmp(to, "UTF-8") == 0;
    while (inLeft > 0) {
        char* o = out.data() + used;
        std::size_t oLeft = out.size() - used;
        std::size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        used = out.size() - oLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (strict) {
            ::iconv_close(cd);
            raise(DISP_E_TYPEMISMATCH);
        }
        // Unconvertible input: substitute and skip one character (one byte of a
        // legacy code page, one UTF-8 sequence).
        std::size_t skip = 1;
        if (::strcasecmp(from, "UTF-8") == 0) {
            unsigned char c = static_cast<unsigned char>(*in);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > inLeft) skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
        const std::string sub = toUtf8 ? "\xEF\xBF\xBD" : "?";
        if (out.size() - used < sub.size()) out.resize(out.size() * 2);
        std::memcpy(out.data() + used, sub.data(), sub.size());
        used += sub.size();
    }
    ::iconv_close(cd);
    out.resize(used);
    return out;
}

std::string toAcp(std::string_view utf8) { return convertCharset(utf8, "UTF-8", acpName().c_str()); }
std::string fromAcp(std::string_view bytes) { return convertCharset(bytes, acpName().c_str(), "UTF-8"); }

bool writeLogLine(std::string_view path, std::string_view utf8Text, LogMode mode) {
    try {
        fs::path p = mapPath(path);
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == LogMode::Append ? O_APPEND : O_TRUNC);
        int fd = ::open(p.c_str(), flags, 0644);
        if (fd < 0) return false;
        std::string line = toAcp(utf8Text) + "\r\n";
        bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

// --- dates and times ----------------------------------------------------------

namespace {

// VB-style format codes: yyyy yy MM M dd d HH H hh h mm m ss s tt.
std::string formatVb(std::string_view fmt, const std::tm& t) {
    std::string out;
    char buf[16];
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < fmt.size() && fmt[i + n] == c) ++n;
        return n;
    };
    while (i < fmt.size()) {
        char c = fmt[i];
        std::size_t n = run(c);
        int value = -1, width = n >= 2 ? 2 : 1;
        switch (c) {
        case 'y': value = n >= 3 ? t.tm_year + 1900 : (t.tm_year + 1900) % 100; width = n >= 3 ? 4 : 2; break;
        case 'M': value = t.tm_mon + 1; break;
        case 'd': value = t.tm_mday; break;
        case 'H': value = t.tm_hour; break;
        case 'h': value = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12; break;
        case 'm': value = t.tm_min; break;
        case 's': value = t.tm_sec; break;
        case 't': out += t.tm_hour < 12 ? "上午" : "下午"; i += n; continue;
        default: out.push_back(c); ++i; continue;
        }
        std::snprintf(buf, sizeof buf, "%0*d", width, value);
        out += buf;
        i += n;
    }
    return out;
}

std::string setting(const char* name, const char* def) {
    const char* v = std::getenv(name);
    return v && *v ? v : def;
}

}  // namespace

std::string shortDate(const std::tm& t) { return formatVb(setting("KT_SHORTDATE", "yyyy/M/d"), t); }
std::string longTime(const std::tm& t) { return formatVb(setting("KT_LONGTIME", "H:mm:ss"), t); }

std::string formatTime(const char* fmt, const std::tm& t) {
    char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::size_t n = std::strftime(buf, sizeof buf, fmt, &t);
#pragma GCC diagnostic pop
    return std::string(buf, n);
}

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
}

namespace {
std::int64_t civilDays(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

double toOleDate(const std::tm& t) {
    std::int64_t days = civilDays(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) -
                        civilDays(1899, 12, 30);
    return static_cast<double>(days) + (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

std::tm fromOleDate(double date) {
    double whole = std::floor(date);
    long secs = std::lround((date - whole) * 86400.0);
    if (secs >= 86400) { whole += 1; secs -= 86400; }
    std::int64_t z = static_cast<std::int64_t>(whole) + civilDays(1899, 12, 30) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    std::tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(m - 1);
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(secs / 3600);
    t.tm_min = static_cast<int>(secs / 60 % 60);
    t.tm_sec = static_cast<int>(secs % 60);
    t.tm_wday = static_cast<int>((static_cast<std::int64_t>(whole) % 7 + 7 + 6) % 7);  // 1899-12-30 was a Saturday
    return t;
}

// --- atomic replacement -----------------------------------------------------------

void writeFileAtomic(const fs::path& target, std::string_view bytes) {
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) raiseVb(vberr::PathFileAccessError, {}, "writeFile");
    // A read-only target stays as it is, as it would on Windows: renaming over it
    // would otherwise succeed.
    // Root passes access(), so the owner's write bit decides as well.
    if (exists && ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) raiseErrno(EACCES, "writeFile");
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) raiseErrno(errno, "writeFile");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (!err) ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpl.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpl.c_str());
        raiseErrno(err, "writeFile");
    }
}

}  // namespace kt
