/*
 * Checks the settings text parser, its formatter and the conversion to termios flags, without
 * opening a device. Text goes through parseSettings and is compared as a struct or written back
 * with formatSettings, while applySettings is checked on termios values in memory.
 */
#include <gtest/gtest.h>

#include "platform/mscomm/linesettings.h"

namespace kt::mscomm {
namespace {

// For a row with valid false the expected member is not looked at, so it is left empty.
struct ParseCase {
    const char* text;
    bool valid;
    LineSettings expected;
};

TEST(LineSettings, ParsesTheSettingsSyntax) {
    const ParseCase cases[] = {
        {"9600,n,8,1", true, {9600, Parity::None, 8, 1}},
        {"115200,E,7,2", true, {115200, Parity::Even, 7, 2}},
        {" 4000000 , o , 8 , 1 ", true, {4000000, Parity::Odd, 8, 1}},
        {"50,m,5,1", true, {50, Parity::Mark, 5, 1}},
        {"1200,s,6,2", true, {1200, Parity::Space, 6, 2}},
        {"9601,n,8,1", false, {}},     // no such rate
        {"9600,x,8,1", false, {}},     // no such parity
        {"9600,n,9,1", false, {}},
        {"9600,n,4,1", false, {}},
        {"9600,n,8,1.5", false, {}},   // termios has no 1.5 stop bits
        {"9600,n,8,3", false, {}},
        {"9600,n,8", false, {}},
        {"9600,n,8,1,", false, {}},
        {"", false, {}},
        {"abc,n,8,1", false, {}},
        {"9600,no,8,1", false, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSettings(c.text);
        // An ASSERT, not an EXPECT: it ends the test before an empty optional could be
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
}

TEST(LineSettings, EveryRateRoundTrips) {
    for (int rate : supportedRates()) {
        // Written just as formatSettings prints it, in lower case without blanks, so the text must
        // come back unchanged.
        const std::string text = std::to_string(rate) + ",e,7,2";
        const auto parsed = parseSettings(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(formatSettings(*parsed), text);
    }
    // The first and last entries are the lowest and highest rate only because the list is
    // ascending.
    EXPECT_EQ(supportedRates().front(), 50);
    EXPECT_EQ(supportedRates().back(), 4000000);
}

TEST(LineSettings, TermiosFlags) {
    struct Case {
        LineSettings s;
        tcflag_t set, clear;
    } cases[] = {
        {{9600, Parity::None, 8, 1}, CS8, PARENB | CSTOPB | CMSPAR},
        {{9600, Parity::Even, 7, 2}, CS7 | PARENB | CSTOPB, PARODD | CMSPAR},
        {{9600, Parity::Odd, 8, 1}, CS8 | PARENB | PARODD, CMSPAR},
        {{9600, Parity::Mark, 8, 1}, CS8 | PARENB | CMSPAR | PARODD, 0},
        {{9600, Parity::Space, 8, 1}, CS8 | PARENB | CMSPAR, PARODD},
    };
    for (const auto& c : cases) {
        termios tio{};
        // Starts with flags already set, so the one-stop-bit rows show that applySettings clears
        // an old CSTOPB instead of only adding bits.
        tio.c_cflag = CRTSCTS | CSTOPB;
        applySettings(c.s, tio);
        // CSIZE is added to the mask because the size codes share bits: on Linux CS7's bit is also
        // part of CS8, so testing c.set alone would accept 8 data bits where 7 were asked for.
        EXPECT_EQ(tio.c_cflag & (c.set | CSIZE), c.set) << formatSettings(c.s);
        EXPECT_EQ(tio.c_cflag & c.clear, 0u) << formatSettings(c.s);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
    termios tio{};
    applySettings({921600, Parity::None, 8, 1}, tio);
    // Speed has its own check, as the table above compares only size, parity and stop bits.
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B921600));
}

}  // namespace
}  // namespace kt::mscomm
