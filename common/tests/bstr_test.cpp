/*
 * Checks that strings keep their exact bytes and convert between UTF-8 and UTF-16 even when
 * malformed, and that array copies are independent once written. The block conversions are
 * compared with utf8ToUtf16 and utf16ToUtf8 as the reference.
 */
#include <gtest/gtest.h>

#include "common/bstr.h"
#include "common/variant.h"

using namespace kt;

TEST(BStr, KeepsOddByteLengths) {
    BStr s = BStr::fromBytes(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(s.byteLength(), 3u);
    // Three bytes hold one whole 16-bit unit: 01 02 reads as 0x0201, low byte first. The odd third
    // byte is outside length() but must survive in the raw bytes.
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
    // The literal is split because "\xFFb" would be read as one hex escape.
    BStr s(std::string("a\xFF" "b", 3));
    EXPECT_EQ(s.utf16(), u"a\uFFFDb");
}

// The conversions take ASCII in blocks of eight (four) characters; a character of
// every width at every offset of short and long texts, and unpaired surrogates, must
// come out as the character-by-character conversions give them.
TEST(BStr, BlockConversionsMatchCharacterByCharacter) {
    const std::string pieces[] = {"\xC3\xA9", "\xE5\x86\x99", "\xF0\x9F\x98\x80", std::string("\xFF", 1),
                                  std::string("\xE5\x86", 2)};
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 63u, 64u, 65u, 200u}) {
        for (const std::string& piece : pieces) {
            // Long texts step by 7, which shares no factor with 8, so the offsets 0, 7, 14, 21
            // fall at different places within a block.
            for (std::size_t at = 0; at <= length; at += (length > 20 ? 7 : 1)) {
                std::string text(length, 'x');
                for (std::size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
                text.insert(at, piece);
                const BStr s(text);
                ASSERT_EQ(s.utf16(), utf8ToUtf16(text)) << length << " " << at;
                // Compared through UTF-16 rather than with `text`, since malformed pieces do not
                // come back as their original bytes.
                ASSERT_EQ(s.utf8(), utf16ToUtf8(utf8ToUtf16(text))) << length << " " << at;
            }
        }
    }
    const std::u16string lone[] = {u"ab\xD800", u"\xDC00" u"abcdefgh", u"abcd\xD83D\xDE00" u"efgh\xD83D" u"x"};
    for (const auto& units : lone) EXPECT_EQ(BStr::fromUtf16(units).utf8(), utf16ToUtf8(units));
}

TEST(SafeArray, CopiesShareUntilWritten) {
    Variant a = Variant::bytes({1, 2, 3});
    Variant b = a;
    b.arrayMut().byteData()[0] = 9;
    EXPECT_EQ(a.array()->byteData()[0], 1);
    EXPECT_EQ(b.array()->byteData()[0], 9);
    // With lower bound 1, two elements occupy indexes 1 and 2, so index 0 must throw.
    auto arr = SafeArray::variants({Variant("x"), Variant(std::int32_t(2))}, 1);
    EXPECT_EQ(arr->upperBound(), 2);
    EXPECT_EQ(arr->at(1).toUtf8(), "x");
    EXPECT_THROW(arr->at(0), std::exception);
}
