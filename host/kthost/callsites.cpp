// The scanner that marks member calls in page source.
//
// Contents:
//   characters            - identifier, digit and blank classes
//   Scanner               - strings, templates, comments, regular expressions,
//                           numbers, words and the member calls it rewrites
//   markMemberCalls
#include "callsites.h"

#include <vector>

namespace kthost {

namespace {

// --- characters -------------------------------------------------------------------------

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Every unit from 0x80 up counts as a letter, which takes in surrogate pairs without decoding
// them. Some blanks, such as 0xA0, lie in that range as well, so step tests for blanks first.
bool isIdentifierStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || c >= 0x80;
}
bool isIdentifierPart(char16_t c) { return isIdentifierStart(c) || isDigit(c); }
bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0xA0 || c == 0xFEFF || isLineBreak(c); }

/// Words after which a "/" begins a regular expression rather than a division.
bool wordTakesAnOperand(std::u16string_view w) {
    static constexpr std::u16string_view kWords[] = {u"return", u"typeof", u"instanceof", u"in",   u"of",
                                                     u"new",    u"delete", u"void",       u"throw", u"case",
                                                     u"do",     u"else",   u"yield",      u"await"};
    for (auto k : kWords) {
        if (w == k) return true;
    }
    return false;
}

// --- Scanner -----------------------------------------------------------------------------

class Scanner {
public:
    // Marks make the text longer, so an eighth more than the source is reserved. Both views are
    // kept without copying, so their text must outlive the scanner.
    Scanner(std::u16string_view source, std::u16string_view key) : m_s(source), m_key(key) {
        m_out.reserve(source.size() + source.size() / 8);
    }

    // The output is moved out, so a Scanner serves for one run.
    std::u16string run() {
        while (m_i < m_s.size()) step();
        return std::move(m_out);
    }

private:
    // Past the end this gives a NUL, so code that looks ahead needs no bounds check of its own.
    char16_t at(std::size_t i) const { return i < m_s.size() ? m_s[i] : u'\0'; }
    // The clamp matters because skipping an escape by two units can step past the end when the
    // source stops at a backslash.
    void copy(std::size_t end) {
        if (end > m_s.size()) end = m_s.size();
        m_out.append(m_s.substr(m_i, end - m_i));
        m_i = end;
    }

    void step() {
        const char16_t c = m_s[m_i];
        const char16_t next = at(m_i + 1);
        if (isBlank(c)) return copy(m_i + 1);
        if (c == u'/' && next == u'/') return lineComment();
        if (c == u'/' && next == u'*') return blockComment();
        if (c == u'\'' || c == u'"') return quoted(c);
        if (c == u'`') {
            copy(m_i + 1);
            return templateText();
        }
        if (c == u'/') {
            // Where an operand is due, the slash opens a regular expression, whose quotes and
            // brackets must not be scanned as code. Otherwise it divides, and an operand is due
            // after it.
            if (m_operandNext) return regularExpression();
            m_operandNext = true;
            return copy(m_i + 1);
        }
        // This comes before the test for a dot, so ".5" is read as a number and not as a member.
        if (isDigit(c) || (c == u'.' && isDigit(next))) return number();
        if (isIdentifierStart(c) || c == u'\\') return word();
        if (c == u'.') return dot();
        // The digit test keeps "a?.5:b" a conditional with the number .5.
        if (c == u'?' && next == u'.' && !isDigit(at(m_i + 2))) {
            // Optional chaining: the name after it stays as written.
            m_operandNext = false;
            return copy(m_i + 2);
        }
        // In "i++ / 2" the operand before the operator still counts, so the slash divides.
        if ((c == u'+' || c == u'-') && next == c) return copy(m_i + 2);  // ++ and -- keep what came before
        // A "[" after an operand is a member access; where an operand is due it opens an array
        // literal. When quotedMember declines, it has written nothing and the bracket is copied
        // below like other punctuation.
        if (c == u'[' && !m_operandNext && quotedMember()) return;
        if (c == u'{') {
            ++m_braces;
            m_operandNext = true;
            return copy(m_i + 1);
        }
        if (c == u'}') {
            --m_braces;
            copy(m_i + 1);
            // The brace that brings the depth back to the recorded value ends a "${" substitution,
            // so scanning goes on in the template's text.
            if (!m_templates.empty() && m_templates.back() == m_braces) {
                m_templates.pop_back();
                return templateText();
            }
            m_operandNext = true;
            return;
        }
        // After ")" or "]" a slash divides; after other punctuation an operand is due.
        m_operandNext = !(c == u')' || c == u']');
        copy(m_i + 1);
    }

    void lineComment() {
        std::size_t j = m_i + 2;
        while (j < m_s.size() && !isLineBreak(m_s[j])) ++j;
        copy(j);
    }

    void blockComment() {
        const std::size_t end = m_s.find(u"*/", m_i + 2);
        // A comment that is never closed takes the rest of the source.
        copy(end == std::u16string_view::npos ? m_s.size() : end + 2);
    }

    void quoted(char16_t quote) {
        // A backslash skips two units, so an escaped quote does not end the string. A line break
        // stops an unclosed one, so it cannot swallow the following lines.
        std::size_t j = m_i + 1;
        while (j < m_s.size() && m_s[j] != quote && !isLineBreak(m_s[j])) j += m_s[j] == u'\\' ? 2 : 1;
        copy(j + 1);
        m_operandNext = false;
    }

    /// The text of a template literal up to its end or to the next substitution.
    void templateText() {
        std::size_t j = m_i;
        while (j < m_s.size()) {
            if (m_s[j] == u'\\') {
                j += 2;
            } else if (m_s[j] == u'`') {
                copy(j + 1);
                m_operandNext = false;
                return;
            } else if (m_s[j] == u'$' && at(j + 1) == u'{') {
                copy(j + 2);
                // The depth is recorded before it is raised. At depth 2, "${" stores 2 and goes to
                // 3; an inner pair of braces goes to 4 and back to 3 without a match, and the
                // closing brace reaches 2.
                m_templates.push_back(m_braces++);
                m_operandNext = true;
                return;
            } else {
                ++j;
            }
        }
        copy(j);
    }

    void regularExpression() {
        std::size_t j = m_i + 1;
        // Inside a character class a slash does not end the expression: "/[/]/" is one whole.
        bool inClass = false;
        while (j < m_s.size() && !isLineBreak(m_s[j])) {
            const char16_t c = m_s[j];
            if (c == u'\\') {
                j += 2;
                continue;
            }
            if (c == u'[') inClass = true;
            else if (c == u']') inClass = false;
            else if (c == u'/' && !inClass) break;
            ++j;
        }
        // This steps over the closing slash, so the flags after it are taken along.
        ++j;
        while (j < m_s.size() && isIdentifierPart(m_s[j])) ++j;  // flags
        copy(j);
        m_operandNext = false;
    }

    void number() {
        std::size_t j = m_i;
        while (j < m_s.size()) {
            const char16_t c = m_s[j];
            // "1e+5" is one number, but in "0xe+1" the e is a hex digit and the plus an addition.
            // Looking back one unit stays in range, because the first unit is a digit or a dot and
            // never a sign.
            const bool exponentSign = (c == u'+' || c == u'-') && (m_s[j - 1] == u'e' || m_s[j - 1] == u'E') &&
                                      !(m_s.substr(m_i, 2) == u"0x" || m_s.substr(m_i, 2) == u"0X");
            if (!(isIdentifierPart(c) || c == u'.' || exponentSign)) break;
            ++j;
        }
        copy(j);
        m_operandNext = false;
    }

    void word() {
        std::size_t j = m_i;
        while (j < m_s.size() && (isIdentifierPart(m_s[j]) || m_s[j] == u'\\')) j += m_s[j] == u'\\' ? 2 : 1;
        // After "return" a slash opens a regular expression; after an ordinary name it divides.
        m_operandNext = wordTakesAnOperand(m_s.substr(m_i, j - m_i));
        copy(j);
    }

    /// A "." that is not part of a number: "...", or a member, which becomes a
    /// computed member when a call follows it.
    void dot() {
        if (at(m_i + 1) == u'.' && at(m_i + 2) == u'.') {
            m_operandNext = true;
            return copy(m_i + 3);
        }
        std::size_t nameStart = m_i + 1;
        while (nameStart < m_s.size() && isBlank(m_s[nameStart])) ++nameStart;
        // No plain name follows, as with the private "#x", which cannot become a computed member.
        // Only the dot is copied, and step carries on after it.
        if (!isIdentifierStart(at(nameStart))) {
            m_operandNext = true;
            return copy(m_i + 1);
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < m_s.size() && isIdentifierPart(m_s[nameEnd])) ++nameEnd;
        std::size_t paren = nameEnd;
        while (paren < m_s.size() && isBlank(m_s[paren])) ++paren;
        // A name after a dot is an operand even when spelled like a keyword, so the slash in
        // "a.return / 2" divides.
        m_operandNext = false;
        // A member that is not called stays as it is, and so does a name containing an escape.
        if (at(nameEnd) == u'\\' || at(paren) != u'(') return copy(nameEnd);
        // obj.Name (  ->  obj[key("Name")] (  with every blank and line break kept.
        m_out.append(m_s.substr(m_i + 1, nameStart - m_i - 1));
        // With the key function k, "a. b (1)" becomes "a [k("b")] (1)": the blank after the dot
        // moves in front of the bracket.
        m_out += u'[';
        m_out.append(m_key);
        m_out += u"(\"";
        m_out.append(m_s.substr(nameStart, nameEnd - nameStart));
        m_out += u"\")]";
        // The name is already written, so the input skips it. Copying stops at the "(", which
        // leaves the arguments to step, and calls among them are marked too.
        m_i = nameEnd;
        copy(paren);
    }

    /// obj["Name"](...): the engine looks a constant name up as it looks up
    /// obj.Name, so it is marked the same way. False when the "[" is anything else.
    bool quotedMember() {
        std::size_t open = m_i + 1;
        while (open < m_s.size() && isBlank(m_s[open])) ++open;
        const char16_t quote = at(open);
        if (quote != u'\'' && quote != u'"') return false;
        std::size_t close = open + 1;
        while (close < m_s.size() && m_s[close] != quote && !isLineBreak(m_s[close])) close += m_s[close] == u'\\' ? 2 : 1;
        // Reaching a line break or the end of the source instead of the closing quote means there
        // is no complete string here.
        if (at(close) != quote) return false;
        std::size_t bracket = close + 1;
        while (bracket < m_s.size() && isBlank(m_s[bracket])) ++bracket;
        std::size_t paren = bracket + 1;
        while (paren < m_s.size() && isBlank(m_s[paren])) ++paren;
        // Only a lone string directly followed by "]" and a call qualifies; 'a["b" + c](1)' is
        // turned down here. Nothing has been written up to this point, so returning false leaves
        // the scan unchanged.
        if (at(bracket) != u']' || at(paren) != u'(') return false;
        m_out.append(m_s.substr(m_i, open - m_i));
        m_out.append(m_key);
        m_out += u'(';
        // The string keeps its own quotes and escapes: with the key function k, 'a["b"](1)'
        // becomes 'a[k("b")](1)'.
        m_out.append(m_s.substr(open, close + 1 - open));
        m_out += u')';
        m_i = close + 1;
        copy(paren);
        m_operandNext = false;
        return true;
    }

    std::u16string_view m_s;
    std::u16string_view m_key;
    std::u16string m_out;
    std::size_t m_i = 0;
    bool m_operandNext = true;  // a "/" here begins a regular expression
    int m_braces = 0;
    std::vector<int> m_templates;  // brace depth at which each open substitution ends
};

}  // namespace

// keyFunction is inserted as it stands in front of "(", so it must be an expression the page can
// call at each marked place.
std::u16string markMemberCalls(std::u16string_view source, std::u16string_view keyFunction) {
    return Scanner(source, keyFunction).run();
}

}  // namespace kthost
