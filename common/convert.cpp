// Variant conversions and VB string helpers.
//
// Contents:
//   number parsing and formatting (OLE rules, locale separators)
//   date texts and parsing
//   changeType
//   VB conversion functions, IsNumeric, Val
//   VB string functions
#include "convert.h"

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comerror.h"
#include "dates.h"
#include "text.h"

namespace kt {

namespace {

struct Separators {
    char16_t decimal = u'.';
    char16_t thousands = u',';
};

Separators localeSeparators() {
    Separators s;
    const std::lconv* lc = std::localeconv();
    // A separator is taken over when it is exactly one byte long; an empty or multibyte one leaves
    // the default in place. The cast keeps bytes above 127 from sign-extending into a wrong
    // char16_t.
    if (lc && lc->decimal_point && lc->decimal_point[0] && !lc->decimal_point[1]) s.decimal = static_cast<unsigned char>(lc->decimal_point[0]);
    if (lc && lc->thousands_sep && lc->thousands_sep[0] && !lc->thousands_sep[1]) s.thousands = static_cast<unsigned char>(lc->thousands_sep[0]);
    // The two must differ, or parseNumber would swallow the decimal point as grouping. With
    // decimal ',' and no grouping in the locale, the default ',' clashes and thousands becomes
    // '.'.
    if (s.thousands == s.decimal) s.thousands = s.decimal == u',' ? u'.' : u',';
    return s;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads digits from index i, past the prefix, and requires that nothing but blanks follows them. A
// digit too large for the radix ends the loop, so "&O18" fails the end check instead of giving 1.
std::optional<double> parseRadix(std::u16string_view t, std::size_t i, int radix) {
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < t.size(); ++i, ++digits) {
        char16_t c = t[i];
        const int d = hexValue(c);
        if (d < 0 || d >= radix) break;
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        // Checking after each digit also keeps the 64-bit accumulator from wrapping on long
        // inputs.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    while (i < t.size() && isBlank(t[i])) ++i;
    if (digits == 0 || i != t.size()) return std::nullopt;
    // Hexadecimal and octal literals are 16-bit when they fit, else 32-bit, and
    // negative when their top bit is set, as in VB.
    if (v <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(v));
    // So &HFFFF gives -1 by the 16-bit branch, &H10000 gives 65536 here, and &HFFFFFFFF gives -1
    // again.
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

[[noreturn]] void mismatch() { raise(DISP_E_TYPEMISMATCH); }
[[noreturn]] void overflow() { raise(DISP_E_OVERFLOW); }

std::int64_t roundToInt(double x, double min, double max) {
    // For 16 bits, -32768.5 passes because it rounds to the even -32768, while 32767.5 would round
    // to 32768 and is refused. Writing the test as a negation makes NaN overflow too, so the cast
    // below gets a value that fits.
    if (!(x >= min - 0.5 && x < max + 0.5)) overflow();
    return static_cast<std::int64_t>(std::nearbyint(x));
}

// --- dates -------------------------------------------------------------------

bool validDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int dim = kDays[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return d <= dim;
}

// Parses "yyyy-m-d", "yyyy/m/d" or "yyyy.m.d", optionally followed by a time
// "h:mm[:ss]" with an optional AM/PM or 上午/下午 marker, or a time alone.
std::optional<double> parseDateText(std::string_view s) {
    // i is the single cursor that the lambdas below share and advance; each step leaves it on the
    // first unread byte.
    std::size_t i = 0;
    auto skip = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; };
    // Stops after maxDigits even if more digits follow, which bounds out and leaves the surplus to
    // fail a later check. Returns false when no digit was read.
    auto number = [&](int maxDigits, int& out) {
        std::size_t start = i;
        out = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && int(i - start) < maxDigits) out = out * 10 + (s[i++] - '0');
        return i > start;
    };
    skip();
    double result = 0;
    bool haveDate = false;
    // A leading number may turn out to be an hour: for "9:05" the 9 is read as a year, no date
    // separator follows, and the cursor returns here.
    std::size_t save = i;
    int y, m, d;
    if (number(4, y) && i < s.size() && (s[i] == '-' || s[i] == '/' || s[i] == '.')) {
        char sep = s[i++];
        // Both separators must be the same character, so "2006-1/4" is refused.
        if (!number(2, m) || i >= s.size() || s[i] != sep) return std::nullopt;
        ++i;
        if (!number(2, d)) return std::nullopt;
        // Short years are not expanded: "06-1-4" reads as year 6, which validDate rejects.
        if (!validDate(y, m, d)) return std::nullopt;
        std::tm day{};
        day.tm_year = y - 1900;
        day.tm_mon = m - 1;
        day.tm_mday = d;
        result = toOleDate(day);
        haveDate = true;
    } else {
        i = save;
    }
    skip();
    // A date may end here with midnight as its time; a blank or empty text gives nullopt.
    if (i == s.size()) return haveDate ? std::optional<double>(result) : std::nullopt;
    // -1 means no marker seen, 0 morning, 1 afternoon.
    int pm = -1;
    // Consumes one marker if present and otherwise only skips blanks. The match is by bytes and
    // case, so "Pm" is not recognised.
    auto marker = [&] {
        skip();
        static const struct { const char* text; int pm; } kMarkers[] = {{"AM", 0}, {"PM", 1}, {"am", 0}, {"pm", 1}, {"上午", 0}, {"下午", 1}};
        for (const auto& mk : kMarkers) {
            std::size_t n = std::strlen(mk.text);
            if (s.substr(i, n) == mk.text) { pm = mk.pm; i += n; skip(); return; }
        }
    };
    marker();
    int h, mi, sec = 0;
    if (!number(2, h) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!number(2, mi)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!number(2, sec)) return std::nullopt;
    }
    // The marker may precede or follow the time, but a second one is left unread and fails the end
    // check.
    if (pm < 0) marker();
    skip();
    if (i != s.size()) return std::nullopt;
    if (pm >= 0) {
        if (h < 1 || h > 12) return std::nullopt;
        // The modulo maps 12 to 0 before the afternoon offset: 12 AM becomes 0, 12 PM becomes 12,
        // and 3 PM becomes 15.
        h = (h % 12) + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    // The time is added as a fraction of a day: "2006-1-4 6:00" gives 38721.25, and "18:00" alone
    // gives 0.75 because result stayed 0.
    return result + (h * 3600 + mi * 60 + sec) / 86400.0;
}

std::string dateText(double date) {
    std::tm t = fromOleDate(date);
    double whole = std::floor(date);
    // The tolerance absorbs floating-point noise, so a date computed to within a billionth of a
    // day of midnight prints without a time.
    bool hasTime = std::fabs(date - whole) > 1e-9;
    // Day 0 with a fraction is a bare time: 0.25 prints as a time without 1899-12-30, while
    // exactly 0 prints as that date.
    if (whole == 0 && hasTime) return longTime(t);
    if (!hasTime) return shortDate(t);
    return shortDate(t) + " " + longTime(t);
}

// The common step for numeric targets; types without a case here, such as Null, are a type
// mismatch.
double toDouble(const Variant& s) {
    switch (s.vt()) {
    case VT_EMPTY: return 0;
    case VT_I2: return s.i2();
    case VT_I4: return s.i4();
    case VT_UI1: return s.ui1();
    case VT_R4: return s.r4();
    case VT_R8:
    case VT_DATE: return s.r8();
    case VT_BOOL: return s.boolValue() ? -1 : 0;
    case VT_BSTR: {
        // Numbers are tried before dates, the reverse of the VT_DATE branch in changeType. The
        // order shows where '.' groups thousands: "2006.1.4" is the number 200614 here but a date
        // there.
        auto n = parseNumber(std::u16string_view(s.bstr().utf16()));
        if (!n) {
            // A date text converts to its date number, as the OLE conversions do.
            auto d = parseDateText(s.bstr().utf8());
            if (!d) mismatch();
            return *d;
        }
        // parseNumber returns an infinity for a well-formed number that is too large, which
        // separates overflow from text that is no number.
        if (std::isinf(*n)) overflow();
        return *n;
    }
    default: mismatch();
    }
}

}  // namespace

// --- numbers -----------------------------------------------------------------

std::optional<double> parseNumber(std::u16string_view t) {
    // Works in one pass: sign, optional radix prefix, then a copy of the digits into norm without
    // grouping, which strtod evaluates. Text left over at the end makes the whole input invalid.
    const Separators sep = localeSeparators();
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
        while (i < t.size() && isBlank(t[i])) ++i;
    }
    // A bare '&' followed by a digit is octal too, so "&17" gives 15. Any other letter after '&'
    // leaves v empty and the text is refused.
    if (i + 1 < t.size() && t[i] == u'&') {
        char16_t k = t[i + 1];
        std::optional<double> v;
        if (k == u'H' || k == u'h') v = parseRadix(t, i + 2, 16);
        else if (k == u'O' || k == u'o') v = parseRadix(t, i + 2, 8);
        else if (isDigit(k)) v = parseRadix(t, i + 1, 8);
        // The sign applies after the 16- or 32-bit reading: "-&H10" is -16 and "-&HFFFF" is 1.
        if (v && negative) *v = -*v;
        return v;
    }
    std::string norm;
    if (negative) norm.push_back('-');
    std::size_t digits = 0;
    while (i < t.size()) {
        // Group sizes are not checked: with ',' as separator "1,2,3" reads as 123, but a separator
        // before the first digit stops the scan.
        if (isDigit(t[i])) { norm.push_back(static_cast<char>(t[i])); ++digits; }
        else if (t[i] == sep.thousands && digits > 0) {}
        else break;
        ++i;
    }
    if (i < t.size() && t[i] == sep.decimal) {
        norm.push_back('.');
        ++i;
        while (i < t.size() && isDigit(t[i])) { norm.push_back(static_cast<char>(t[i])); ++digits; ++i; }
    }
    // The count spans both sides of the decimal separator, so "5." and ".5" pass while a lone "."
    // does not.
    if (digits == 0) return std::nullopt;
    // VB also writes double exponents with D; it is stored as 'e' because strtod does not know
    // that form.
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        norm.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) norm.push_back(static_cast<char>(t[i++]));
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) { norm.push_back(static_cast<char>(t[i++])); ++expDigits; }
        // Unlike Val, an exponent letter without digits spoils the whole text here.
        if (expDigits == 0) return std::nullopt;
    }
    while (i < t.size() && isBlank(t[i])) ++i;
    if (i != t.size()) return std::nullopt;
    // strtod follows the C locale of the process; the text is normalised to '.'.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(norm.c_str(), &end);
    // ERANGE is also set on underflow; the magnitude test lets those tiny results through, while
    // 1E400 becomes an infinity that callers can test for.
    if (std::isinf(v) || (errno == ERANGE && std::fabs(v) > 1)) return negative ? -HUGE_VAL : HUGE_VAL;
    return v;
}

// The UTF-16 temporary lives until the full expression ends, and the result holds no view into it.
std::optional<double> parseNumber(std::string_view utf8) { return parseNumber(std::u16string_view(utf8ToUtf16(utf8))); }

std::string formatNumber(double value, int digits) {
    char buf[64];
    // %G drops trailing zeros and turns to exponents once the value needs more than the given
    // digits: with 15, 1E14 prints as 100000000000000 and 1E15 as 1E+15.
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    std::string s = buf;
    const Separators sep = localeSeparators();
    const std::lconv* lc = std::localeconv();
    const char cDecimal = lc && lc->decimal_point ? lc->decimal_point[0] : '.';
    for (char& c : s) {
        if (c == cDecimal || c == '.') c = static_cast<char>(sep.decimal);
    }
    // Negative zero would otherwise keep its sign in the text.
    if (s == "-0") s = "0";
    return s;
}

// --- changeType --------------------------------------------------------------

Variant changeType(const Variant& v, VarType to, ChangeFlags flags) {
    const Variant& s = v.deref();
    const VarType from = s.vt();
    // This early return must come before the checks below: it lets Null pass to VT_VARIANT, and
    // spares the later branches from seeing equal types.
    if (to == VT_VARIANT || from == to) return s;
    if (from == VT_DISPATCH || from == VT_UNKNOWN) {
        // The value is returned as it is and keeps its own object type tag.
        if (to == VT_DISPATCH || to == VT_UNKNOWN) return s;
        Object* o = s.object();
        if (!o) mismatch();
        // Recursing handles a default value that is itself an object, Null or text; the default
        // value is fetched by a property get, so object code runs here.
        return changeType(defaultValueOf(*o), to, flags);
    }
    if (from == VT_NULL) {
        if (to == VT_NULL) return s;
        mismatch();
    }
    // Arrays get past this point for a string target alone, and the VT_BSTR branch then accepts
    // just byte arrays.
    if (from == VT_ERROR || (from & VT_ARRAY && to != VT_BSTR)) mismatch();
    switch (static_cast<unsigned>(to)) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::null();
    // The narrowing cast is valid because roundToInt has already enforced the range: 2.5 gives 2,
    // 3.5 gives 4, and 40000 overflows.
    case VT_I2: return Variant(static_cast<std::int16_t>(roundToInt(toDouble(s), -32768.0, 32767.0)));
    case VT_I4: return Variant(static_cast<std::int32_t>(roundToInt(toDouble(s), -2147483648.0, 2147483647.0)));
    case VT_UI1: return Variant(static_cast<std::uint8_t>(roundToInt(toDouble(s), 0.0, 255.0)));
    case VT_R4: {
        double x = toDouble(s);
        // Must run before the cast, since converting a double outside float's range is undefined.
        if (std::fabs(x) > FLT_MAX) overflow();
        return Variant(static_cast<float>(x));
    }
    case VT_R8: return Variant(toDouble(s));
    case VT_DATE: {
        double x;
        if (from == VT_BSTR) {
            // Date first, so that a text readable both ways becomes a date; a plain number such as
            // "38721" is then taken as a day count.
            auto d = parseDateText(s.bstr().utf8());
            if (!d) {
                auto n = parseNumber(std::u16string_view(s.bstr().utf16()));
                if (!n) mismatch();
                d = n;
            }
            x = *d;
        } else {
            x = toDouble(s);
        }
        // The range covers the years 100 to 9999. The upper bound is exclusive so that any time on
        // the last day still fits, and the negated test refuses NaN.
        if (!(x >= -657434.0 && x < 2958466.0)) overflow();
        return Variant::date(x);
    }
    case VT_BOOL: {
        if (from == VT_BSTR) {
            std::string t = Trim(s.bstr().utf8());
            if (equalsNoCase(t, "True") || equalsNoCase(t, "#TRUE#")) return Variant(true);
            if (equalsNoCase(t, "False") || equalsNoCase(t, "#FALSE#")) return Variant(false);
        }
        return Variant(toDouble(s) != 0);
    }
    case VT_BSTR: {
        switch (from) {
        case VT_EMPTY: return Variant(BStr());
        case VT_I2: return Variant(std::to_string(s.i2()));
        case VT_I4: return Variant(std::to_string(s.i4()));
        case VT_UI1: return Variant(std::to_string(s.ui1()));
        // Seven digits hide the widening to double: 0.1 held as a float prints as 0.1, not
        // 0.100000001490116.
        case VT_R4: return Variant(formatNumber(s.r4(), 7));
        case VT_R8: return Variant(formatNumber(s.r8(), 15));
        case VT_DATE: return Variant(dateText(s.r8()));
        case VT_BOOL:
            if (flags == ChangeFlags::AlphaBool) return Variant(s.boolValue() ? "True" : "False");
            return Variant(s.boolValue() ? "-1" : "0");
        default:
            if (s.isByteArray()) {
                const auto& b = s.array()->byteData();
                return Variant(BStr::fromBytes(std::span<const std::uint8_t>(b.data(), b.size())));
            }
            mismatch();
        }
    }
    case VT_ARRAY | VT_UI1: {
        if (from != VT_BSTR) mismatch();
        // Takes the string's stored bytes without re-encoding, mirroring BStr::fromBytes above.
        const std::string& b = s.bstr().bytes();
        return Variant::bytes(std::vector<std::uint8_t>(b.begin(), b.end()));
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Empty becomes a null object reference; other values that reach this point have no object
        // form.
        if (from == VT_EMPTY) return Variant(nullptr);
        mismatch();
    case VT_ERROR: mismatch();
    default: raise(DISP_E_BADVARTYPE);
    }
}

// --- VB conversion functions ------------------------------------------------

std::int16_t CInt(const Variant& v) { return changeType(v, VT_I2).i2(); }
std::int32_t CLng(const Variant& v) { return changeType(v, VT_I4).i4(); }
float CSng(const Variant& v) { return changeType(v, VT_R4).r4(); }
double CDbl(const Variant& v) { return changeType(v, VT_R8).r8(); }
std::string CStr(const Variant& v) { return v.toUtf8(); }
bool CBool(const Variant& v) { return changeType(v, VT_BOOL).boolValue(); }
double CDate(const Variant& v) { return changeType(v, VT_DATE).dateValue(); }

bool IsDate(const Variant& v) {
    const Variant& s = v.deref();
    if (s.vt() == VT_DATE) return true;
    if (s.vt() != VT_BSTR) return false;
    // Only date texts count, so "38721" gives false although CDate would read it as a day number.
    return parseDateText(s.bstr().utf8()).has_value();
}

bool IsNumeric(const Variant& v) {
    const Variant& s = v.deref();
    switch (s.vt()) {
    case VT_EMPTY: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_UI1: case VT_BOOL: case VT_CY:
        return true;
    // Overflowing text still counts as numeric, because parseNumber returns an infinity for it; a
    // date text does not, though CDbl converts it.
    case VT_BSTR: return parseNumber(std::u16string_view(s.bstr().utf16())).has_value();
    default: return false;
    }
}

double Val(std::string_view in) {
    std::string s;
    // Blanks go before any scanning, so "1 234" reads as 1234; grouping separators are not
    // skipped, so "1,234" gives 1.
    for (char c : in) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s.push_back(c);
    }
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&') {
        int radix = (s[1] == 'H' || s[1] == 'h') ? 16 : (s[1] == 'O' || s[1] == 'o') ? 8 : 0;
        if (radix) {
            std::size_t j = 2;
            while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j])) && (radix == 16 || (s[j] >= '0' && s[j] <= '7'))) ++j;
            if (j == 2) return 0;
            // The prefix is cut at j because parseRadix refuses trailing text: "&HFFxy" is passed
            // on as "&HFF" and gives 255. A nullopt now means more than 32 bits, which yields 0.
            auto v = parseRadix(utf8ToUtf16(s.substr(0, j)), 2, radix);
            return v ? *v : 0;
        }
    }
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num.push_back(s[i++]); ++digits; }
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num.push_back(s[i++]); ++digits; }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        // The exponent is gathered apart and joined only if it has digits, so "12E+" still gives
        // 12 and "3D2" gives 300.
        std::string e = "e";
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) e.push_back(s[j++]);
        std::size_t ed = 0;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) { e.push_back(s[j++]); ++ed; }
        if (ed) num += e;
    }
    // Val always reads "." as the decimal point, whatever the locale.
    std::size_t dot = num.find('.');
    const std::lconv* lc = std::localeconv();
    // strtod expects the locale's decimal character; where that is ',', an unchanged "1.5" would
    // stop at 1.
    if (dot != std::string::npos && lc && lc->decimal_point && lc->decimal_point[0] != '.') num[dot] = lc->decimal_point[0];
    double v = std::strtod(num.c_str(), nullptr);
    if (std::isinf(v)) overflow();
    return v;
}

// --- VB string functions -----------------------------------------------------

std::string LTrim(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    // The npos test is needed because substr throws when its start lies past the end.
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Trim(std::string_view s) { return RTrim(LTrim(s)); }

std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
    // An empty pattern would match at pos every time without advancing, and the loop would not
    // end.
    if (find.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(find, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(with);
        // Continues behind the match and searches the source, not the output, so inserted text is
        // not replaced again: "aaa" with "aa" to "b" gives "ba".
        pos = hit + find.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view delimiter) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    if (delimiter.empty()) { out.emplace_back(s); return out; }
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(delimiter, pos);
        if (hit == std::string_view::npos) break;
        out.emplace_back(s.substr(pos, hit - pos));
        pos = hit + delimiter.size();
    }
    // The remainder is added even when empty, so "a,b," split at "," gives three items, the last
    // one empty.
    out.emplace_back(s.substr(pos));
    return out;
}

long InStr(long start, std::string_view s, std::string_view find) {
    if (start < 1) raiseVb(vberr::InvalidCall);
    std::u16string hay = utf8ToUtf16(s), needle = utf8ToUtf16(find);
    // An empty needle is also found just past the end: in "abc", start 4 returns 4 and start 5
    // returns 0. For other needles a start beyond the text is simply absent.
    if (static_cast<std::size_t>(start) > hay.size() + (needle.empty() ? 1 : 0)) return 0;
    if (needle.empty()) return start;
    std::size_t hit = hay.find(needle, static_cast<std::size_t>(start - 1));
    return hit == std::u16string::npos ? 0 : static_cast<long>(hit + 1);
}

long InStr(std::string_view s, std::string_view find) { return InStr(1, s, find); }

long InStrRev(std::string_view s, std::string_view find) {
    std::u16string hay = utf8ToUtf16(s), needle = utf8ToUtf16(find);
    // An empty needle reports the text's length, hence 0 for an empty text.
    if (needle.empty()) return static_cast<long>(hay.size());
    std::size_t hit = hay.rfind(needle);
    return hit == std::u16string::npos ? 0 : static_cast<long>(hit + 1);
}

// Counts UTF-16 units, not bytes: "上午" is 2, though it takes six bytes in UTF-8. A character
// outside the basic plane counts as 2.
long Len(std::string_view s) { return static_cast<long>(utf8ToUtf16(s).size()); }

std::string Left(std::string_view s, long n) {
    if (n < 0) raiseVb(vberr::InvalidCall);
    std::u16string u = utf8ToUtf16(s);
    return utf16ToUtf8(std::u16string_view(u).substr(0, static_cast<std::size_t>(n)));
}

std::string Right(std::string_view s, long n) {
    if (n < 0) raiseVb(vberr::InvalidCall);
    std::u16string u = utf8ToUtf16(s);
    // Clamping first keeps u.size() - k from wrapping below zero when n exceeds the length.
    std::size_t k = std::min(u.size(), static_cast<std::size_t>(n));
    return utf16ToUtf8(std::u16string_view(u).substr(u.size() - k));
}

std::string Mid(std::string_view s, long start, long length) {
    if (start < 1) raiseVb(vberr::InvalidCall);
    std::u16string u = utf8ToUtf16(s);
    if (static_cast<std::size_t>(start) > u.size()) return {};
    // A negative length, the default, means up to the end; substr clamps larger ones.
    // Mid("abcdef", 2, 3) gives "bcd".
    std::size_t n = length < 0 ? std::u16string::npos : static_cast<std::size_t>(length);
    return utf16ToUtf8(std::u16string_view(u).substr(static_cast<std::size_t>(start - 1), n));
}

std::string UCase(std::string_view s) { return toUpperAscii(s); }

std::string LCase(std::string_view s) { return toLowerAscii(s); }

}  // namespace kt
