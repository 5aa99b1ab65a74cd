/*
 * Checks file name matching with a table of names, patterns and expected results, run as one
 * parameterized test, and separately checks which texts count as containing a wildcard.
 */
#include <gtest/gtest.h>

#include "common/wildcard.h"

namespace {

struct Case {
    const char* name;
    const char* pattern;
    bool match;
};

// Each Case of the table becomes a test of its own, so one mismatch does not hide the others.
class WildcardTest : public ::testing::TestWithParam<Case> {};

TEST_P(WildcardTest, FollowsWindowsRules) {
    const Case& c = GetParam();
    EXPECT_EQ(kt::matchWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// Some results differ from plain globbing: "*.*" also matches a name without a dot, "*." matches
// only such names, and a question mark at the end or before the dot may stand for nothing, so
// "data?" matches "data". The final case has many stars and no possible match, which would make a
// matcher that tries every split very slow.
INSTANTIATE_TEST_SUITE_P(Names, WildcardTest,
                         ::testing::Values(Case{"a.txt", "*.*", true}, Case{"readme", "*.*", true},
                                           Case{".hidden", "*.*", true}, Case{"readme", "*", true},
                                           Case{"A.TXT", "*.txt", true}, Case{"a.txt.bak", "*.txt", false},
                                           Case{"b.tif", "*.txt", false}, Case{"~Kt1.tif", "~Kt*.tif", true},
                                           Case{"~KT1.TIF", "~kt*.tif", true}, Case{"ab.txt", "a?.txt", true},
                                           Case{"abc.txt", "a?.txt", false}, Case{"ab.txt", "ab?.txt", true},
                                           Case{"a", "a.*", true}, Case{"a.b", "a.*", true},
                                           Case{"readme", "*.", true}, Case{"a.txt", "*.", false},
                                           Case{"data1", "data?", true}, Case{"data", "data?", true},
                                           Case{"data12", "data?", false}, Case{"x.y.z", "*.z", true},
                                           Case{"中文.txt", "中*.txt", true}, Case{"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false}));

TEST(Wildcard, KnowsWhichPartsAreWildcards) {
    EXPECT_TRUE(kt::hasWildcard("*.tif"));
    EXPECT_TRUE(kt::hasWildcard("a?"));
    EXPECT_FALSE(kt::hasWildcard("a.tif"));
}

}  // namespace
