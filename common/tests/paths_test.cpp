#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/comerror.h"
#include "common/paths.h"
#include "common/testing/testroot.h"

using namespace kt;
namespace fs = std::filesystem;

TEST(Paths, DrivesMapThroughDosdevices) {
    test::TempRoot root;
    fs::create_directories(root.path() / "drive_c" / "Data");
    fs::path p = mapPath("C:\\data\\page.tif");  // case-insensitive match of an existing folder
    EXPECT_EQ(fs::weakly_canonical(p), fs::weakly_canonical(root.path() / "drive_c" / "Data" / "page.tif"));
    EXPECT_EQ(fs::weakly_canonical(mapPath("d:/x.log")), fs::weakly_canonical(root.path() / "drive_d" / "x.log"));
    EXPECT_EQ(fs::weakly_canonical(mapPath("z:\\etc\\hostname")), fs::path("/etc/hostname"));
    EXPECT_EQ(mapPath("/srv/scans/page.tif"), fs::path("/srv/scans/page.tif"));
    try {
        mapPath("q:\\nothing");
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.hr, vbErrorHr(vberr::DeviceUnavailable));
    }
}

TEST(Paths, LocalPathsMapBackThroughTheLongestDrive) {
    test::TempRoot root;
    fs::create_directories(root.path() / "drive_c" / "scans");
    mapPath("C:\\");  // the default drives
    const struct {
        fs::path local;
        std::string windows;
    } cases[] = {
        {root.path() / "drive_c" / "scans" / "a.tif", "C:\\scans\\a.tif"},
        {root.path() / "drive_c" / "scans" / "", "C:\\scans\\"},
        {root.path() / "drive_c", "C:\\"},
        {root.path() / "drive_d" / "x" / ".." / "y.log", "D:\\y.log"},
        {"/etc/hostname", "Z:\\etc\\hostname"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowsPath(c.local.string()), c.windows) << c.local;
        if (c.windows.back() != '\\') {
            EXPECT_EQ(fs::weakly_canonical(mapPath(windowsPath(c.local.string()))), fs::weakly_canonical(c.local));
        }
    }
    EXPECT_EQ(windowsPath("C:\\x"), "C:\\x");
    // Through a link into a drive, the drive still names it.
    fs::create_directory_symlink(root.path() / "drive_c" / "scans", root.path() / "shortcut");
    EXPECT_EQ(windowsPath((root.path() / "shortcut" / "b.tif").string()), "C:\\scans\\b.tif");
}

// "." and ".." are resolved inside the drive before the drive link is followed: on
// Windows ".." stops at the drive's root, so no path of a drive reaches the data
// root (and its registry files) or anything above it.
TEST(Paths, DotsStayInsideTheDrive) {
    test::TempRoot root;
    const fs::path c = fs::weakly_canonical(root.dir("drive_c"));
    const fs::path d = fs::weakly_canonical(root.dir("drive_d"));
    struct Case {
        const char* path;
        fs::path expected;
    };
    const Case cases[] = {
        {"C:\\..\\system.reg", c / "system.reg"},
        {"C:\\..\\..\\f", c / "f"},
        {"c:/../../../../etc/passwd", c / "etc" / "passwd"},
        {"C:\\a\\.\\b\\..\\c.txt", c / "a" / "c.txt"},
        {"C:\\a\\b\\..\\..\\..\\x", c / "x"},
        {"C:..\\x", c / "x"},
        {"D:\\.\\..\\dosdevices\\c:\\x", d / "dosdevices" / "c:" / "x"},
        {"C:\\a\\..", c},
        {"z:\\..\\etc\\hostname", fs::path("/etc/hostname")},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(fs::weakly_canonical(mapPath(k.path)), k.expected) << k.path;
    }
    // A trailing separator still says "folder".
    EXPECT_EQ(mapPath("C:\\a\\..\\b\\").filename(), "");
    // POSIX paths keep their own meaning.
    EXPECT_EQ(mapPath("/srv/a/../b"), fs::path("/srv/a/../b"));
}

// A NUL ends the name the kernel sees, so "C:\a.txt\0.jpg" would reach a.txt: such
// a path is a bad file name before anything touches the disk.
TEST(Paths, NulInANameIsABadFileName) {
    test::TempRoot root;
    using namespace std::string_literals;
    for (const std::string& p : {"C:\\a.txt\0.jpg"s, "/tmp/a\0b"s, "a\\b\0"s, "\0"s}) {
        try {
            mapPath(p);
            ADD_FAILURE() << "no error for a NUL";
        } catch (const ComError& e) {
            EXPECT_EQ(e.hr, vbErrorHr(vberr::BadFileNameOrNumber));
            EXPECT_EQ(e.description, "错误的文件名或号码");
        }
    }
}

TEST(Paths, JoinsKeepTheCallersStyle) {
    EXPECT_EQ(joinPath("C:\\tmp", "a.tif"), "C:\\tmp\\a.tif");
    EXPECT_EQ(joinPath("C:\\tmp\\", "a.tif"), "C:\\tmp\\a.tif");
    EXPECT_EQ(joinPath("/srv/scans", "a.tif"), "/srv/scans/a.tif");
    EXPECT_EQ(lastSeparator("C:\\a/b\\c"), 6u);
    EXPECT_EQ(lastSeparator("abc"), std::string::npos);
    EXPECT_EQ(tempFolder().back(), '/');
}

TEST(CodePage, GbkRoundTripsChineseText) {
    ::setenv("KT_ACP", "GBK", 1);
    const std::string text = "扫描仪扫描返回代码：0";
    std::string gbk = toAcp(text);
    EXPECT_EQ(gbk.substr(0, 2), "\xC9\xA8");  // 扫
    EXPECT_EQ(fromAcp(gbk), text);
    EXPECT_EQ(toAcp("a\xF0\x9F\x98\x80" "b"), "a?b");  // not in GBK
    ::setenv("KT_ACP", "UTF-8", 1);
    EXPECT_EQ(toAcp(text), text);
    ::unsetenv("KT_ACP");
}
