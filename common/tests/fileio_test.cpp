// The file I/O of every module: whole-file reads, log lines, and the atomic writer
// under normal use, under a killed writer and under a failing disk.
//
//   reading and logs       ReadWholeFile.*, LogLines.*
//   the writer's contract  AtomicWriter.ReplacesWholeOrNothing, .KeepsModes, .Streams
//   crashes                AtomicWriter.AKilledWriterLeavesTheOldFileAndNoTemporary,
//                          .KilledWritersFileGoesWithTheNextSave
//   a failing disk         AtomicWriter.FaultLoop (fail the N-th call, N = 1, 2, ...)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <system_error>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/testing/testroot.h"

using namespace kt;
namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(ReadWholeFile, ContentAndErrors) {
    test::TempRoot root;
    const fs::path dir = root.dir("r");
    test::writeFile(dir / "a.bin", std::string("a\0b", 3));
    EXPECT_EQ(readWholeFile(dir / "a.bin"), std::string("a\0b", 3));
    EXPECT_EQ(readWholeFileBytes(dir / "a.bin"), (std::vector<std::uint8_t>{'a', 0, 'b'}));
    EXPECT_EQ(readWholeFile(dir / "a.bin").size(), 3u);
    test::writeFile(dir / "empty", "");
    EXPECT_EQ(readWholeFile(dir / "empty"), "");
    struct Case {
        fs::path path;
        int vbError;
    };
    const Case cases[] = {
        {dir / "missing", vberr::FileNotFound},
        {dir, vberr::PathFileAccessError},                     // a folder
        {dir / "a.bin" / "x", vberr::PathNotFound},             // a file on the way
        {"/dev/null", vberr::PathFileAccessError},              // no regular file
    };
    for (const Case& k : cases) {
        EXPECT_EQ(test::errorOf([&] { readWholeFile(k.path, "Test"); }), vbErrorHr(k.vbError)) << k.path;
    }
}

TEST(LogLines, AppendOrReplaceAndFailSilently) {
    test::TempRoot root;
    ::setenv("KT_ACP", "GBK", 1);
    EXPECT_TRUE(writeLogLine("C:\\KtOCRLog.log", "一"));
    EXPECT_TRUE(writeLogLine("C:\\KtOCRLog.log", "b"));
    EXPECT_EQ(test::readFile(root.path() / "drive_c" / "KtOCRLog.log"), "\xD2\xBB\r\nb\r\n");
    EXPECT_TRUE(writeLogLine("c:\\KtOCRLog.log", "c", LogMode::Replace));
    EXPECT_EQ(test::readFile(root.path() / "drive_c" / "KtOCRLog.log"), "c\r\n");
    EXPECT_FALSE(writeLogLine("q:\\nowhere.log", "x"));
    EXPECT_FALSE(writeLogLine("C:\\no\\such\\folder\\x.log", "x"));
    EXPECT_FALSE(writeLogLine(std::string("C:\\a.log\0.txt", 13), "x"));
    EXPECT_FALSE(fs::exists(root.path() / "drive_c" / "a.log"));
    ::unsetenv("KT_ACP");
}

TEST(AtomicWriter, ReplacesWholeOrNothing) {
    test::TempRoot root;
    fs::path f = root.dir("w") / "doc.bin";
    writeFileAtomic(f, std::string(1000, 'a'));
    writeFileAtomic(f, "short");
    EXPECT_EQ(test::readFile(f), "short");
    ::chmod(f.c_str(), 0444);
    EXPECT_EQ(test::errorOf([&] { writeFileAtomic(f, "new"); }), vbErrorHr(vberr::PermissionDenied));
    EXPECT_EQ(test::readFile(f), "short");
    EXPECT_EQ(test::errorOf([&] { writeFileAtomic(root.path() / "missing" / "x", "y"); }),
              vbErrorHr(vberr::FileNotFound));
    EXPECT_EQ(test::errorOf([&] { writeFileAtomic(root.path() / "w", "y"); }), vbErrorHr(vberr::PathFileAccessError));
    EXPECT_EQ(entries(root.path() / "w"), std::set<std::string>{"doc.bin"});  // no temporary file left behind
}

TEST(AtomicWriter, KeepsModes) {
    test::TempRoot root;
    const fs::path dir = root.dir("m");
    const mode_t old = ::umask(077);
    writeFileAtomic(dir / "new.bin", "n");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::chmod((dir / "new.bin").c_str(), 0640);
    writeFileAtomic(dir / "new.bin", "again");
    ASSERT_EQ(::stat((dir / "new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The streaming form: the caller writes into the file, may read it back, and only
// commit() makes it the target; a writer dropped without commit leaves no trace.
TEST(AtomicWriter, Streams) {
    test::TempRoot root;
    const fs::path dir = root.dir("s");
    const fs::path f = dir / "doc.tif";
    test::writeFile(f, "old");
    {
        AtomicWriter w(f);
        w.write("new ");
        ASSERT_EQ(::pwrite(w.fd(), "NEW", 3, 0), 3);
        char back[4] = {};
        ASSERT_EQ(::pread(w.fd(), back, 4, 0), 4);
        EXPECT_EQ(std::string(back, 4), "NEW ");
        EXPECT_EQ(test::readFile(f), "old");
    }
    EXPECT_EQ(test::readFile(f), "old");
    EXPECT_EQ(entries(dir), std::set<std::string>{"doc.tif"});
    {
        AtomicWriter w(f);
        w.write("content");
        w.abandon();
    }
    EXPECT_EQ(test::readFile(f), "old");
    AtomicWriter w(f);
    w.write("content");
    w.commit();
    EXPECT_EQ(test::readFile(f), "content");
    EXPECT_EQ(entries(dir), std::set<std::string>{"doc.tif"});
    AtomicWriter fresh(dir / "fresh.tif");
    fresh.write("x");
    fresh.commit();
    EXPECT_EQ(test::readFile(dir / "fresh.tif"), "x");
    EXPECT_THROW(AtomicWriter(dir / "no" / "x"), std::system_error);
}

// A writer killed at any moment of a save (fork, SIGKILL after a random delay)
// leaves the old file or the new one, whole, and no temporary: the one moment that
// leaves a file (between link and rename) leaves the complete new version under
// the writer's own name, which the next save removes.
TEST(AtomicWriter, AKilledWriterLeavesTheOldFileAndNoTemporary) {
    test::TempRoot root;
    const fs::path dir = root.dir("kill");
    const fs::path f = dir / "doc.bin";
    constexpr std::size_t kSize = 4u << 20;
    writeFileAtomic(f, std::string(kSize, 'a'));
    std::mt19937 rng(20061124);
    int betweenLinkAndRename = 0;
    for (int i = 0; i < 80; ++i) {
        const std::string next(kSize, static_cast<char>('b' + i % 20));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "x", 1) != 1) ::_exit(2);
            for (;;) writeFileAtomic(f, next);  // saves until killed
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(rng() % 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = test::readFile(f);
        ASSERT_EQ(now.size(), kSize) << "iteration " << i;
        ASSERT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "iteration " << i;
        std::set<std::string> left = entries(dir);
        left.erase("doc.bin");
        if (left == std::set<std::string>{".doc.bin.kt-new"}) {
            ++betweenLinkAndRename;
            const std::string named = test::readFile(dir / ".doc.bin.kt-new");
            EXPECT_EQ(named, next) << "the named file is the complete new version";
            writeFileAtomic(f, now);
            left = entries(dir);
            left.erase("doc.bin");
        }
        ASSERT_TRUE(left.empty()) << "iteration " << i << ": " << *left.begin();
    }
    std::printf("kills between link and rename: %d of 80\n", betweenLinkAndRename);
}

// A file of a live writer (it holds its lock) stays; a killed writer's goes.
TEST(AtomicWriter, KilledWritersFileGoesWithTheNextSave) {
    test::TempRoot root;
    const fs::path dir = root.dir("stale");
    const fs::path f = dir / "doc.bin";
    test::writeFile(f, "old");
    test::writeFile(dir / ".doc.bin.kt-new", "left by a killed writer");
    writeFileAtomic(f, "new");
    EXPECT_EQ(entries(dir), std::set<std::string>{"doc.bin"});

    int live = ::open((dir / ".doc.bin.kt-new").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(live, 0);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(live, F_OFD_SETLK, &l), 0);
    writeFileAtomic(f, "newer");
    EXPECT_EQ(test::readFile(f), "newer");
    EXPECT_EQ(entries(dir), (std::set<std::string>{".doc.bin.kt-new", "doc.bin"}));
    ::close(live);
}

// In the manner of SQLite's I/O error tests: fail the N-th step of the writer for
// N = 1, 2, ... until a save gets through, each time with and without unnamed
// files, for a new and for an existing target, whole and streamed; after every
// failure the old file is as it was and nothing else is in the folder.
namespace {
int g_failAt = 0;
int g_calls = 0;
bool g_noUnnamedFiles = false;
int faultHook(iofault::Step step) {
    if (g_noUnnamedFiles && step == iofault::Step::OpenUnnamed) return EOPNOTSUPP;
    return ++g_calls == g_failAt ? EIO : 0;
}
}  // namespace

TEST(AtomicWriter, FaultLoop) {
    test::TempRoot root;
    const fs::path dir = root.dir("faults");
    const fs::path f = dir / "doc.bin";
    const std::string oldBytes(70000, 'o'), newBytes(90000, 'n');
    for (bool unnamed : {true, false}) {
        for (bool existing : {true, false}) {
            for (bool streamed : {false, true}) {
                SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (existing ? ", existing" : ", new") +
                             (streamed ? ", streamed" : ", whole"));
                int failures = 0;
                for (int n = 1;; ++n) {
                    ASSERT_LT(n, 100) << "the save never got through";
                    std::error_code ec;
                    fs::remove(f, ec);
                    if (existing) test::writeFile(f, oldBytes);
                    g_calls = 0;
                    g_failAt = n;
                    g_noUnnamedFiles = !unnamed;
                    iofault::setHook(faultHook);
                    bool saved = true;
                    if (streamed) {
                        try {
                            AtomicWriter w(f);
                            for (std::size_t at = 0; at < newBytes.size(); at += 30000) {
                                w.write(std::string_view(newBytes).substr(at, 30000));
                            }
                            w.commit();
                        } catch (const std::system_error& e) {
                            EXPECT_EQ(e.code().value(), EIO);
                            saved = false;
                        }
                    } else {
                        int hr = test::errorOf([&] { writeFileAtomic(f, newBytes); });
                        saved = hr == 0;
                        if (!saved) {
                            EXPECT_EQ(hr, vbErrorHr(vberr::DeviceIoError));
                        }
                    }
                    iofault::setHook(nullptr);
                    const std::set<std::string> only = existing || saved ? std::set<std::string>{"doc.bin"}
                                                                         : std::set<std::string>{};
                    EXPECT_EQ(entries(dir), only) << "N = " << n;
                    if (saved) {
                        EXPECT_EQ(test::readFile(f), newBytes) << "N = " << n;
                    } else {
                        ++failures;
                        if (existing) {
                            EXPECT_EQ(test::readFile(f), oldBytes) << "N = " << n;
                        }
                    }
                    if (g_calls < n) break;  // the fault never fired: the save went through
                }
                EXPECT_GE(failures, 4);
            }
        }
    }
}
