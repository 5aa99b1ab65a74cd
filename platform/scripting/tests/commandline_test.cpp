/*
 * Checks how splitCommandLine cuts a Windows command line into a program name and its arguments,
 * running one test body over pairs of a line and the expected list.
 */
#include <gtest/gtest.h>

#include "platform/scripting/commandline.h"

namespace {

using Args = std::vector<std::string>;

struct Case {
    const char* line;
    Args args;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SplitsAsWindowsDoes) {
    EXPECT_EQ(kt::scripting::splitCommandLine(GetParam().line), GetParam().args) << GetParam().line;
}

// In the program name a backslash never escapes a quote, so "C:\Program Files\x\" ends at its
// second quote. In arguments, backslashes before a quote are halved: a\\\"b gives one backslash
// and a literal quote, while a\\\\"b c" gives two and opens a quoted part. A doubled quote inside
// quotes yields one quote and ends the quoted part.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(Case{"", {}}, Case{"   \t ", {}}, Case{"notepad", {"notepad"}},
                      Case{"  prog  a\tb  ", {"prog", "a", "b"}},
                      Case{R"("C:\Program Files\x\" a)", {R"(C:\Program Files\x\)", "a"}},
                      Case{R"("C:\a b\p.exe"arg)", {R"(C:\a b\p.exe)", "arg"}},
                      Case{R"(p "hello there.txt")", {"p", "hello there.txt"}},
                      Case{R"(p "C:\Hello there.txt")", {"p", R"(C:\Hello there.txt)"}},
                      Case{R"(p "hello\"there")", {"p", R"(hello"there)"}},
                      Case{R"(p "hello\\")", {"p", R"(hello\)"}},
                      Case{R"(p a\\\"b)", {"p", R"(a\"b)"}},
                      Case{R"(p a\\\\"b c" d)", {"p", R"(a\\b c)", "d"}},
                      Case{R"(p C:\dir\file)", {"p", R"(C:\dir\file)"}},
                      Case{R"(p "" x)", {"p", "", "x"}},
                      Case{R"(p "a""b" c)", {"p", R"(a"b c)"}},
                      Case{R"(p "a"""b" c)", {"p", R"(a"b)", "c"}},
                      Case{R"(p $HOME ; | > x)", {"p", "$HOME", ";", "|", ">", "x"}},
                      Case{R"(p "unterminated arg)", {"p", "unterminated arg"}}));

}  // namespace
