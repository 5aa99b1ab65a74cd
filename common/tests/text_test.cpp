/*
 * Checks the text helpers at the edges of their ranges: characters next to the letters and digits,
 * text beyond ASCII, empty input, and names that contain quotes.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace {

TEST(Text, AsciiCaseLeavesEverythingElse) {
    // The characters @ [ ` { are the direct neighbours of A-Z and a-z, so a range that is one too
    // wide would change them.
    EXPECT_EQ(kt::toLowerAscii("ReadFileV 中文 ÄZ@[`{"), "readfilev 中文 Äz@[`{");
    EXPECT_EQ(kt::toUpperAscii("utf-8 中"), "UTF-8 中");
    EXPECT_EQ(kt::toLowerAscii(u'Ä'), u'Ä');
    EXPECT_TRUE(kt::equalsNoCase("OnChange", "onchange"));
    EXPECT_FALSE(kt::equalsNoCase("On", "Onc"));
    EXPECT_FALSE(kt::equalsNoCase("[", "{"));  // 0x5B and 0x7B differ by 32 but are no letters
    EXPECT_LT(kt::compareNoCase("apple", "Banana"), 0);
    EXPECT_EQ(kt::compareNoCase("ABC", "abc"), 0);
    // When one text is the start of the other, the shorter comes first.
    EXPECT_LT(kt::compareNoCase("ab", "abc"), 0);
    EXPECT_GT(kt::compareNoCase("中", "z"), 0);  // bytes above 0x7F order after ASCII
}

TEST(Text, HexDigits) {
    EXPECT_EQ(kt::toHex(std::string("\x41\x0A\xFF", 3), kt::HexCase::Upper, " "), "41 0A FF");
    EXPECT_EQ(kt::toHex(std::string("\x0A\xFF", 2), kt::HexCase::Lower), "0aff");
    EXPECT_EQ(kt::toHex(std::string()), "");
    // The characters / and : lie just below 0 and just above 9, and g follows the last valid
    // letter.
    const struct { char c; int value; } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {' ', -1}, {'/', -1}, {':', -1}};
    for (const auto& c : cases) EXPECT_EQ(kt::hexValue(c.c), c.value) << c.c;
    EXPECT_EQ(kt::hexValue(u'\uFF10'), -1);  // a full-width digit is none
}

TEST(Text, SqlIdentifiersCannotEndTheirQuoting) {
    EXPECT_EQ(kt::quoteSqlIdentifier("signs"), "\"signs\"");
    EXPECT_EQ(kt::quoteSqlIdentifier("a\"b"), "\"a\"\"b\"");
    // The quote inside the name is doubled, so everything after it remains part of the identifier.
    EXPECT_EQ(kt::quoteSqlIdentifier("x\"; DROP TABLE t; --"), "\"x\"\"; DROP TABLE t; --\"");
    EXPECT_EQ(kt::quoteSqlIdentifier(""), "\"\"");
}

}  // namespace
