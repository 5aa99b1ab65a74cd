// The ANSI code page: its name, and conversions through iconv.
#include "codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comerror.h"

namespace kt {

std::string acpName() {
    // Read on each call, unlike the locale's name below, which is worked out once and kept. An
    // empty value counts as unset.
    if (const char* a = std::getenv("KT_ACP"); a && *a) return a;
    static const std::string name = [] {
        locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        // Copied into a string here because the result of nl_langinfo_l must not be used after
        // freelocale. If no locale can be opened, the name is UTF-8.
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
        // Updated before the result is tested: iconv may have converted part of the text before it
        // stopped, and in and inLeft already stand past that part.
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
            // The lead byte gives the length: a character starting with 0xE4 that the target lacks
            // is skipped as three bytes and yields one substitute, not three.
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // Keeps the unsigned inLeft from wrapping when the last sequence is cut short.
            if (skip > inLeft) skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
        const std::string sub = toUtf8 ? "\xEF\xBF\xBD" : "?";
        // One doubling is enough: the buffer never has fewer than 16 bytes, and a substitute takes
        // at most three.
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

}  // namespace kt
