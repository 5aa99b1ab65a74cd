/*
 * Checks Variant conversion through changeType and the VB-style helpers by their results. Two
 * tables drive parameterised tests, one for integer targets and one for text; the single tests
 * after them cover booleans, byte arrays, references, floating-point limits, dates and string
 * functions. Failures are compared as HRESULTs, which errorOf obtains by running the callable it
 * is given.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/testing/testroot.h"

using namespace kt;
using kt::test::errorOf;

namespace {

struct IntCase {
    Variant in;
    VarType to;
    std::int64_t expected;  // ignored when hr fails
    HRESULT hr;
};

class ToInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToInteger, RoundsHalfToEvenAndOverflowsAtTheHalf) {
    const IntCase& c = GetParam();
    // A failing row must end here, because the conversion below would throw out of the test.
    if (failed(c.hr)) {
        EXPECT_EQ(errorOf([&] { changeType(c.in, c.to); }), c.hr);
        return;
    }
    Variant r = changeType(c.in, c.to);
    // An ASSERT, since the accessor below is picked from the requested type and not from the type
    // that came back.
    ASSERT_EQ(r.vt(), c.to);
    // Any target other than VT_I2 and VT_I4 is read as a byte, so a row with a further type needs
    // its own branch.
    std::int64_t got = c.to == VT_I2 ? r.i2() : c.to == VT_I4 ? r.i4() : r.ui1();
    EXPECT_EQ(got, c.expected);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Overflow follows the rounded value:
// 32767.5 would become 32768 and fails, while -32768.5 becomes -32768 and fits. Text follows the
// same rounding, and &HFFFF is taken as a 16-bit pattern for VT_I2, hence -1. An Empty variant is
// 0, but empty or blank text is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Table, ToInteger,
    ::testing::Values(IntCase{Variant(2.5), VT_I2, 2, S_OK}, IntCase{Variant(3.5), VT_I2, 4, S_OK},
                      IntCase{Variant(12.5), VT_I2, 12, S_OK}, IntCase{Variant(-0.5), VT_I2, 0, S_OK},
                      IntCase{Variant(-1.5), VT_I2, -2, S_OK}, IntCase{Variant(32767.49), VT_I2, 32767, S_OK},
                      IntCase{Variant(32767.5), VT_I2, 0, DISP_E_OVERFLOW},
                      IntCase{Variant(-32768.5), VT_I2, -32768, S_OK},
                      IntCase{Variant(-32768.51), VT_I2, 0, DISP_E_OVERFLOW},
                      IntCase{Variant(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW},
                      IntCase{Variant(-2147483648.5), VT_I4, -2147483648LL, S_OK},
                      IntCase{Variant(12.5f), VT_I4, 12, S_OK}, IntCase{Variant(true), VT_I2, -1, S_OK},
                      IntCase{Variant(false), VT_I4, 0, S_OK}, IntCase{Variant(), VT_I2, 0, S_OK},
                      IntCase{Variant(" 2.5 "), VT_I2, 2, S_OK}, IntCase{Variant("1,234"), VT_I4, 1234, S_OK},
                      IntCase{Variant("&HFF"), VT_I4, 255, S_OK}, IntCase{Variant("&HFFFF"), VT_I2, -1, S_OK},
                      IntCase{Variant("1e3"), VT_I2, 1000, S_OK}, IntCase{Variant("-7"), VT_I2, -7, S_OK},
                      IntCase{Variant("12abc"), VT_I2, 0, DISP_E_TYPEMISMATCH},
                      IntCase{Variant(""), VT_I2, 0, DISP_E_TYPEMISMATCH},
                      IntCase{Variant("  "), VT_I4, 0, DISP_E_TYPEMISMATCH},
                      IntCase{Variant::null(), VT_I2, 0, DISP_E_TYPEMISMATCH},
                      IntCase{Variant("40000"), VT_I2, 0, DISP_E_OVERFLOW},
                      IntCase{Variant(255.5), VT_UI1, 0, DISP_E_OVERFLOW},
                      IntCase{Variant(-0.5), VT_UI1, 0, S_OK}, IntCase{Variant(-0.51), VT_UI1, 0, DISP_E_OVERFLOW}));

struct StrCase {
    Variant in;
    const char* expected;
};

class ToString : public ::testing::TestWithParam<StrCase> {};

TEST_P(ToString, UsesTheOleDigitsAndForms) {
    EXPECT_EQ(changeType(GetParam().in, VT_BSTR).bstr().utf8(), GetParam().expected);
}

// Single precision shows 7 significant digits and double 15, so 0.1f reads 0.1 and not its widened
// 0.100000001490116. A date without a fraction prints no time, and one with day part 0 prints only
// the time. In 38721.37855324074 the fraction times 86400 is 32707 seconds, which is 9:05:07.
INSTANTIATE_TEST_SUITE_P(
    Table, ToString,
    ::testing::Values(StrCase{Variant(), ""}, StrCase{Variant(std::int16_t(-5)), "-5"},
                      StrCase{Variant(12.5), "12.5"}, StrCase{Variant(0.1f), "0.1"},
                      StrCase{Variant(1.0f / 3.0f), "0.3333333"}, StrCase{Variant(1.0 / 3.0), "0.333333333333333"},
                      StrCase{Variant(100.0), "100"}, StrCase{Variant(1e20), "1E+20"},
                      StrCase{Variant(1.5e-5), "1.5E-05"}, StrCase{Variant(true), "-1"}, StrCase{Variant(false), "0"},
                      StrCase{Variant::date(38721.37855324074), "2006/1/4 9:05:07"},
                      StrCase{Variant::date(38721.0), "2006/1/4"}, StrCase{Variant::date(0.5), "12:00:00"}));

TEST(ChangeType, NullAndErrorAreTypeMismatchesExceptToVariant) {
    EXPECT_EQ(errorOf([] { changeType(Variant::null(), VT_BSTR); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(errorOf([] { changeType(Variant::missing(), VT_I4); }), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(changeType(Variant::null(), VT_VARIANT).isNull());
}

TEST(ChangeType, BooleansFromStringsAndNumbers) {
    EXPECT_TRUE(changeType(Variant("True"), VT_BOOL).boolValue());
    EXPECT_FALSE(changeType(Variant("false"), VT_BOOL).boolValue());
    EXPECT_TRUE(changeType(Variant("-1"), VT_BOOL).boolValue());
    // The number is not rounded to an integer first; 0.5 would then become 0 and read as false.
    EXPECT_TRUE(changeType(Variant(0.5), VT_BOOL).boolValue());
    EXPECT_FALSE(changeType(Variant(), VT_BOOL).boolValue());
    EXPECT_EQ(changeType(Variant(true), VT_BOOL).rawBool(), VARIANT_TRUE);
    EXPECT_EQ(errorOf([] { changeType(Variant("yes"), VT_BOOL); }), DISP_E_TYPEMISMATCH);
    // CStr gives the word, whereas changeType to VT_BSTR gives "-1" for the same value, as the
    // table above expects.
    EXPECT_EQ(CStr(Variant(true)), "True");
}

TEST(ChangeType, ByteArraysAndStringsShareTheirBytes) {
    Variant bytes = Variant::bytes({0x41, 0x00, 0x42});
    Variant s = changeType(bytes, VT_BSTR);
    // Three bytes are no whole number of 16-bit characters, and the zero in the middle must not
    // end the string.
    EXPECT_EQ(s.bstr().byteLength(), 3u);
    Variant back = changeType(s, VarType(VT_ARRAY | VT_UI1));
    EXPECT_EQ(back.array()->byteData(), (std::vector<std::uint8_t>{0x41, 0x00, 0x42}));
}

TEST(ChangeType, FollowsByReference) {
    Variant target(std::int32_t(7));
    // The reference holds the address of target, so target has to outlive r.
    Variant r = Variant::byRef(&target);
    EXPECT_EQ(changeType(r, VT_BSTR).bstr().utf8(), "7");
    EXPECT_EQ(r.toI2(), 7);
}

TEST(ChangeType, R4OverflowAndR8FromHugeText) {
    // 1e39 lies above the largest float, about 3.4e38, and 1e400 above the largest double; both
    // must raise instead of turning into infinity.
    EXPECT_EQ(errorOf([] { changeType(Variant(1e39), VT_R4); }), DISP_E_OVERFLOW);
    EXPECT_EQ(errorOf([] { changeType(Variant("1e400"), VT_R8); }), DISP_E_OVERFLOW);
}

TEST(ChangeType, DatesFromText) {
    EXPECT_DOUBLE_EQ(changeType(Variant("2006-1-4"), VT_DATE).dateValue(), 38721.0);
    EXPECT_DOUBLE_EQ(changeType(Variant("2006/01/04"), VT_DATE).dateValue(), 38721.0);
    // Well formed, but no such day: it is refused, not rolled over to 2 March.
    EXPECT_EQ(errorOf([] { changeType(Variant("2006-2-30"), VT_DATE); }), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(IsDate(Variant("2006-01-04 下午 03:00:00")));
    EXPECT_FALSE(IsDate(Variant("3")));
}

TEST(VbHelpers, IsNumericAndVal) {
    EXPECT_TRUE(IsNumeric(Variant(" 12.5 ")));
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_FALSE(IsNumeric(Variant("12a")));
    EXPECT_FALSE(IsNumeric(Variant::null()));
    EXPECT_FALSE(IsNumeric(Variant("")));
    // Val skips blanks even between digits and stops at the first character that cannot continue
    // the number, so "1.2.3" gives 1.2. Text without a leading number gives 0, not an error.
    struct { const char* in; double out; } cases[] = {
        {"  12 34abc", 1234}, {"3.5e2x", 350}, {"abc", 0}, {"&H1F", 31}, {"-2.5", -2.5}, {"1.2.3", 1.2}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.in), c.out) << c.in;
}

TEST(VbHelpers, Strings) {
    // Only spaces are trimmed; the tab stays and shields what stands before it.
    EXPECT_EQ(Trim("  a b \t "), "a b \t");
    EXPECT_EQ(Replace("150%%", "%", ""), "150");
    EXPECT_EQ(Split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(Split("", ",").empty());
    // Positions count characters from 1, not UTF-8 bytes: four characters precede the colon, so it
    // is at 5.
    EXPECT_EQ(InStr("签名用户:x", ":"), 5);
    // The search begins at 3, yet the result still counts from the start of the string. Since 0
    // means not found, it is no valid start either.
    EXPECT_EQ(InStr(3, "abcabc", "a"), 4);
    EXPECT_EQ(InStr("abc", "z"), 0);
    EXPECT_EQ(InStrRev("C:\\a\\b.tif", "\\"), 5);
    EXPECT_EQ(Mid("签名用户", 2, 2), "名用");
    EXPECT_EQ(Left("abc", 5), "abc");
    EXPECT_EQ(Right("abc", 2), "bc");
    EXPECT_EQ(errorOf([] { InStr(0, "a", "a"); }), vbErrorHr(vberr::InvalidCall));
}

}  // namespace
