/*
 * Matches one name against a Windows wildcard pattern in UTF-16. matchWildcard() settles the
 * special pattern endings and leaves the rest to glob(), which starts a Matcher at the beginning
 * of both strings. There match() answers from the memo or asks step(), which decides one pattern
 * position and calls match() for the remainder. A Matcher keeps references, so both strings must
 * outlive it.
 */
#include "wildcard.h"

#include <string>
#include <vector>

#include "common/bstr.h"
#include "common/text.h"

namespace kt {

namespace {


// Matching with memoisation over (name position, pattern position): patterns with
// several stars stay linear in practice and never backtrack exponentially.
class Matcher {
public:
    Matcher(const std::u16string& name, const std::u16string& pattern)
        : m_n(name), m_p(pattern), m_memo((name.size() + 1) * (pattern.size() + 1), kUnknown) {}

    bool match(std::size_t i, std::size_t j) {
        // Both positions may equal the length, hence rows of pattern size + 1. The reference
        // survives the recursion because m_memo is not resized after construction.
        char& slot = m_memo[i * (m_p.size() + 1) + j];
        if (slot != kUnknown) return slot == kYes;
        bool r = step(i, j);
        slot = r ? kYes : kNo;
        return r;
    }

private:
    static constexpr char kUnknown = 0, kYes = 1, kNo = 2;

    bool step(std::size_t i, std::size_t j) {
        if (j == m_p.size()) return i == m_n.size();
        const char16_t c = m_p[j];
        if (c == u'*') {
            while (j + 1 < m_p.size() && m_p[j + 1] == u'*') ++j;
            // k starts at i, so the star may take nothing, and runs to the end of the name, so it
            // may take everything.
            for (std::size_t k = i; k <= m_n.size(); ++k) {
                if (match(k, j + 1)) return true;
            }
            return false;
        }
        if (c == u'?') {
            // A run of "?" that ends the pattern or stands before a dot may match
            // fewer characters than it has: it stops at the name's dot or end.
            std::size_t end = j;
            while (end < m_p.size() && m_p[end] == u'?') ++end;
            // For "ab?.txt" and "ab.txt", i = 2 is the name's dot and the run ends at pattern
            // position 3, so matching goes on with ".txt" on both sides.
            const bool shortens = end == m_p.size() || m_p[end] == u'.';
            if (shortens && (i == m_n.size() || m_n[i] == u'.')) return match(i, end);
            return i < m_n.size() && match(i + 1, j + 1);
        }
        return i < m_n.size() && toLowerAscii(m_n[i]) == toLowerAscii(c) && match(i + 1, j + 1);
    }

    const std::u16string& m_n;
    const std::u16string& m_p;
    std::vector<char> m_memo;
};

bool glob(const std::u16string& name, const std::u16string& pattern) {
    Matcher m(name, pattern);
    return m.match(0, 0);
}

}  // namespace

bool hasWildcard(std::string_view part) { return part.find_first_of("*?") != std::string_view::npos; }

bool matchWildcard(std::string_view nameUtf8, std::string_view patternUtf8) {
    const std::u16string name = utf8ToUtf16(nameUtf8);
    std::u16string pattern = utf8ToUtf16(patternUtf8);
    if (pattern == u"*" || pattern == u"*.*") return true;
    // A pattern made only of dots is left alone, since stripping would empty it.
    if (pattern.size() > 1 && pattern.back() == u'.' && pattern.find_first_not_of(u'.') != std::u16string::npos) {
        while (!pattern.empty() && pattern.back() == u'.') pattern.pop_back();
        return name.find(u'.') == std::u16string::npos && glob(name, pattern);
    }
    if (glob(name, pattern)) return true;
    // "a.*" fails on "a" for want of a dot; the second try with "a" succeeds.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0) {
        return glob(name, pattern.substr(0, pattern.size() - 2));
    }
    return false;
}

}  // namespace kt
