// The member calls marked in page source, and everything the scanner must leave as
// written.
#include <gtest/gtest.h>

#include <string>

#include "host/kthost/callsites.h"

namespace {

// Widens or narrows one character at a time, which is right for ASCII only; text beyond that needs
// UTF-16 literals, as in the last test.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }
// Passes K as the name of the marking function, so a marked name appears as K("name") in the
// expected text.
std::string mark(const std::string& source) { return ascii(kthost::markMemberCalls(u16(source), u"K")); }

struct Case {
    const char* source;
    const char* marked;  // nullptr: unchanged
};

TEST(MarkMemberCalls, MarksMemberCallsOnly) {
    // A marked call trades the dot for a bracket: `.d(2)` becomes `[K("d")](2)`, with the argument
    // list untouched. The rows with slashes come in pairs of meaning, since a slash opens a
    // regular expression after `=` or `return` but divides after an operand such as `a` or `i++`.
    const Case cases[] = {
        {"shell.Runn(\"x\");", "shell[K(\"Runn\")](\"x\");"},
        {"a.b.c(1).d(2)", "a.b[K(\"c\")](1)[K(\"d\")](2)"},
        {"a . f ( 1 )", "a  [K(\"f\")] ( 1 )"},  // the blank after the dot moves before the bracket
        {"a\n  .f\n  (1)", "a\n  [K(\"f\")]\n  (1)"},  // line breaks stay where they were
        {"o[\"Item\"](2)", "o[K(\"Item\")](2)"},
        {"o[ 'Item' ] (2)", "o[ K('Item') ] (2)"},
        {"new ns.Klass(1)", "new ns[K(\"Klass\")](1)"},
        {"x.delete(1)", "x[K(\"delete\")](1)"},
        {"f().g(`t`)", "f()[K(\"g\")](`t`)"},
        {"`${a.b(1)}`", "`${a[K(\"b\")](1)}`"},
        {"`x${ {k: a.b(1)}.k }y${c.d()}`", "`x${ {k: a[K(\"b\")](1)}.k }y${c[K(\"d\")]()}`"},
        {"a.b", nullptr},
        {"a.b = c(1)", nullptr},
        {"a?.b(1)", nullptr},
        {"f(...args)", nullptr},
        {"f(...a.b)", nullptr},
        {"1.5.toFixed(2)", nullptr},
        {"x = .5 + a", nullptr},
        {"[\"a\"](1)", nullptr},  // an array literal, not a member
        {"o[k](1)", nullptr},
        {"\"a.b(1)\" + 'c.d(2)'", nullptr},
        {"'it\\'s a.b(1)'", nullptr},
        {"`a.b(1)`", nullptr},
        {"// a.b(1)\nx", nullptr},
        {"/* a.b(1) */ x", nullptr},
        {"s.replace(/a.b(1)/g, \"\")", "s[K(\"replace\")](/a.b(1)/g, \"\")"},
        {"x = /[/]a.b(/.test(y)", "x = /[/]a.b(/[K(\"test\")](y)"},
        {"x = a / b.c(1) / 2", "x = a / b[K(\"c\")](1) / 2"},
        {"return /a.b(/.source", nullptr},
        {"i++ / a.b(1)", "i++ / a[K(\"b\")](1)"},
        {"a.b\\u0063(1)", nullptr},  // a name written with escapes
        {"o.#p(1)", nullptr},
    };
    for (const Case& c : cases) {
        // A null expectation compares the output with the source itself. EXPECT rather than ASSERT
        // lets the later rows run after a mismatch, and the streamed source tells which row
        // failed.
        EXPECT_EQ(mark(c.source), c.marked ? c.marked : c.source) << c.source;
    }
}

// The name must survive as a whole UTF-16 identifier, while the dotted text inside the string
// literal stays as it is.
TEST(MarkMemberCalls, KeepsNonAsciiNamesAndText) {
    const std::u16string source = u"obj.打印(\"中.文(1)\")";
    EXPECT_EQ(kthost::markMemberCalls(source, u"K"), u"obj[K(\"打印\")](\"中.文(1)\")");
}

}  // namespace
