#include <gtest/gtest.h>

#include "common/bstr.h"
#include "common/variant.h"

using namespace kt;

TEST(BStr, KeepsOddByteLengths) {
    BStr s = BStr::fromBytes(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(s.byteLength(), 3u);
    EXPECT_EQ(s.length(), 1u);
    EXPECT_EQ(s.at(0), char16_t(0x0201));
    Variant v(s);
    EXPECT_EQ(v.rawBytes(), std::string("\x01\x02\x03", 3));
}

TEST(BStr, Utf8RoundTripsChineseAndAstralText) {
    const std::string text = "写文件错误，错误描述: \xF0\x9F\x98\x80 abc";
    BStr s(text);
    EXPECT_EQ(s.utf8(), text);
    EXPECT_EQ(s.length(), utf8ToUtf16(text).size());
    EXPECT_EQ(BStr("A").bytes(), std::string("A\0", 2));
}

TEST(BStr, MalformedUtf8BecomesReplacementCharacters) {
    BStr s(std::string("a\xFF" "b", 3));
    EXPECT_EQ(s.utf16(), u"a\uFFFDb");
}

TEST(SafeArray, CopiesShareUntilWritten) {
    Variant a = Variant::bytes({1, 2, 3});
    Variant b = a;
    b.arrayMut().byteData()[0] = 9;
    EXPECT_EQ(a.array()->byteData()[0], 1);
    EXPECT_EQ(b.array()->byteData()[0], 9);
    auto arr = SafeArray::variants({Variant("x"), Variant(std::int32_t(2))}, 1);
    EXPECT_EQ(arr->upperBound(), 2);
    EXPECT_EQ(arr->at(1).toUtf8(), "x");
    EXPECT_THROW(arr->at(0), std::exception);
}
