// kthost end to end: pages run headless against the test server registered into a
// private data root, checked by exit status and output.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/testroot.h"

namespace {

struct Outcome {
    // Stays -1 until the child has been waited for, a value no exit status can take.
    int status = -1;
    std::string out;
    std::string err;
};

// Headless adds the --headless switch; Window leaves it out. Both use the off-screen Qt platform,
// so neither needs a display.
enum class Mode { Headless, Window };

/// Runs kthost with `args` (headless, or in a window on the off-screen platform),
/// collecting both output streams.
Outcome runHost(const std::vector<std::string>& args, Mode mode = Mode::Headless) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // The pointers refer to strings owned by `args`, which live on in the child's copy of
        // memory until execv replaces it. The list has to end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KTHOST_EXE));
        if (mode == Mode::Headless) argv.push_back(const_cast<char*>("--headless"));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(KTHOST_EXE, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Outcome o;
    // Both pipes are watched together because a child that fills one of them blocks until it is
    // read; draining one stream to its end first could deadlock.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable: the child may have exited with output still in the pipe,
            // and reading goes on until read returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream drops out while the
                // other is still collected.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A normal exit gives its own code, and death by a signal gives 128 plus the signal number, so
    // signal 11 reads as 139. A failed execv shows up as 127.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

std::string page(const std::string& name) { return std::string(KTHOST_PAGES) + "/" + name; }

/// The 1-based line of `file` that contains `marker`.
int lineOf(const std::string& file, const std::string& marker) {
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(marker) != std::string::npos) return n;
    }
    // No line has number 0, so a marker that is absent makes the expected location fail to match
    // instead of pointing at a wrong line.
    return 0;
}

class Kthost : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before any page runs, since the pages create their objects by program
        // id. A failed ASSERT here skips the test body.
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("KtHostTest.dll")), 0);
    }
    // As a fixture member it exists before SetUp registers anything and lasts until the test is
    // over, so each test starts from its own root.
    kt::test::TempRoot m_root;
};

// Pages that check their own results: they end with status 0 and print "ok", or
// throw with the check that failed.
class SelfCheckingPage : public Kthost, public ::testing::WithParamInterface<const char*> {};

TEST_P(SelfCheckingPage, Passes) {
    // The error stream is attached to both checks below because a failing page names its broken
    // check there.
    const Outcome o = runHost({page(GetParam())});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ok\n") << o.err;
}

INSTANTIATE_TEST_SUITE_P(Pages, SelfCheckingPage,
                         ::testing::Values("values.js", "byref.js", "objects.js", "errors.js", "events.js",
                                           "control.js", "timers.js"));

/// The PNG's width and height from its header, or {0, 0} when it is no PNG.
std::pair<int, int> pngSize(const std::string& bytes) {
    // 24 bytes cover the 8-byte signature, the chunk length, the IHDR tag at offset 12, and the
    // two 4-byte sizes at 16 and 20.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto be32 = [&](std::size_t at) {
        // The casts keep bytes from 0x80 up from being sign-extended. The bytes 00 00 01 90 give
        // 256 + 144 = 400.
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

TEST_F(Kthost, ScreenshotsHeadlessAndInAWindow) {
    const std::filesystem::path dir = m_root.dir("shots");
    const std::string page = (dir / "shot.js").string();
    const std::string panel = (dir / "panel.png").string(), window = (dir / "page.png").string();
    kt::test::writeFile(page,
                        "var p = host.createControl('KtHostTest.Panel', 10, 20, 250, 70);\n"
                        "host.resize(400, 150);\n"
                        "host.screenshot(p, host.args[0]);\n"
                        "host.screenshot(null, host.args[1]);\n"
                        "host.answers.push(7);\n"
                        "print(p.Ask('after the first screenshot'), host.messages.length);\n");
    Outcome o = runHost({page, panel, window});
    EXPECT_EQ(o.status, 0) << o.err;
    // The 7 is the answer pushed by the page and the 1 is the single message that Ask recorded.
    EXPECT_EQ(o.out, "7 1\n") << "the answers stay scripted once widgets exist";
    // The first picture has the size given to createControl, the second the page size set by
    // host.resize.
    EXPECT_EQ(pngSize(kt::test::readFile(panel)), std::make_pair(250, 70));
    EXPECT_EQ(pngSize(kt::test::readFile(window)), std::make_pair(400, 150));

    const std::string shot = (dir / "window.png").string();
    // The same program now runs without --headless, and the page takes the picture's path as its
    // argument.
    o = runHost({std::string(KTHOST_PAGES) + "/window.js", shot}, Mode::Window);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ok\n") << o.err;
    EXPECT_EQ(pngSize(kt::test::readFile(shot)), std::make_pair(250, 70));
}

TEST_F(Kthost, UncaughtAutomationErrorEndsWithStatusOneAtItsLine) {
    const std::string file = page("uncaught.js");
    const Outcome o = runHost({file});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "before\n");
    // The marker is looked up at run time, so the page can be edited without changing a line
    // number here.
    const std::string where = file + ":" + std::to_string(lineOf(file, "uncaught here")) + ": ";
    // The low word of the code, 0x35, is the VB error number 53.
    EXPECT_NE(o.err.find(where + "Error: 文件未找到 (0x800A0035, KtHostTest)"), std::string::npos) << o.err;
}

TEST_F(Kthost, ErrorInAnEventHandlerEndsThePage) {
    const std::string file = page("handler_error.js");
    const Outcome o = runHost({file});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "before\n") << "the script goes no further than the call that raised the event";
    const std::string where = file + ":" + std::to_string(lineOf(file, "thrown here")) + ": ";
    EXPECT_NE(o.err.find(where + "Error: the handler failed"), std::string::npos) << o.err;
}

TEST_F(Kthost, EmptyArraysCrossBothWaysFromTheRealComponents) {
    // SetUp registers only the test server, so the components this page uses are added to the same
    // root.
    for (const char* server : {"KtFileAccess.dll", "ktscrrun.dll", "ktado.dll", "ktmsxml.dll"}) {
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile(server)), 0) << server;
    }
    const Outcome o = runHost({page("empty.js"), m_root.dir("files").string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ok\n") << o.err;
}

TEST_F(Kthost, QuitEndsAtOnceWithItsStatus) {
    const Outcome o = runHost({page("quit.js")});
    // The status is the page's own, distinct from the 1 of an uncaught error.
    EXPECT_EQ(o.status, 3) << o.err;
    EXPECT_EQ(o.out, "before\ntick 1\n");
}

TEST_F(Kthost, ScriptErrorsAndArguments) {
    const std::filesystem::path dir = m_root.dir("pages");
    const std::string syntax = (dir / "syntax.js").string();
    kt::test::writeFile(syntax, "var a = 1;\nvar b = ;\n");
    Outcome o = runHost({syntax});
    EXPECT_EQ(o.status, 1);
    // The broken declaration is on the second line of the text written above.
    EXPECT_NE(o.err.find(syntax + ":2: SyntaxError"), std::string::npos) << o.err;

    const std::string thrown = (dir / "thrown.js").string();
    kt::test::writeFile(thrown, "print(host.args.join('|'));\nconsole.log('x', 1);\nthrow 'plain';\n");
    o = runHost({thrown, "a b", "中"});
    EXPECT_EQ(o.status, 1);
    // Joining with a bar shows that "a b" arrived as one argument and that the non-ASCII one
    // survived the command line.
    EXPECT_EQ(o.out, "a b|中\nx 1\n");
    EXPECT_NE(o.err.find(thrown + ":3: uncaught exception: plain"), std::string::npos) << o.err;

    o = runHost({(dir / "missing.js").string()});
    // A page that cannot be found has its own status, apart from the 1 of a script that fails.
    EXPECT_EQ(o.status, 2);
}

}  // namespace
