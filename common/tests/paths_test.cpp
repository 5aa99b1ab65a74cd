#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(Paths, JoinsKeepTheCallersStyle) {
    EXPECT_EQ(joinPath("C:\\tmp", "a.tif"), "C:\\tmp\\a.tif");
    EXPECT_EQ(joinPath("C:\\tmp\\", "a.tif"), "C:\\tmp\\a.tif");
    EXPECT_EQ(joinPath("/srv/scans", "a.tif"), "/srv/scans/a.tif");
    EXPECT_EQ(lastSeparator("C:\\a/b\\c"), 6u);
    EXPECT_EQ(lastSeparator("abc"), std::string::npos);
    EXPECT_EQ(tempFolder().back(), '/');
}

TEST(Paths, GbkRoundTripsChineseText) {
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

TEST(Paths, LogLinesAppendOrReplaceAndFailSilently) {
    test::TempRoot root;
    ::setenv("KT_ACP", "GBK", 1);
    EXPECT_TRUE(writeLogLine("C:\\KtOCRLog.log", "一"));
    EXPECT_TRUE(writeLogLine("C:\\KtOCRLog.log", "b"));
    EXPECT_EQ(test::readFile(root.path() / "drive_c" / "KtOCRLog.log"), "\xD2\xBB\r\nb\r\n");
    EXPECT_TRUE(writeLogLine("c:\\KtOCRLog.log", "c", LogMode::Replace));
    EXPECT_EQ(test::readFile(root.path() / "drive_c" / "KtOCRLog.log"), "c\r\n");
    EXPECT_FALSE(writeLogLine("q:\\nowhere.log", "x"));
    EXPECT_FALSE(writeLogLine("C:\\no\\such\\folder\\x.log", "x"));
    ::unsetenv("KT_ACP");
}

TEST(Paths, DateTexts) {
    std::tm t{};
    t.tm_year = 106;
    t.tm_mon = 0;
    t.tm_mday = 4;
    t.tm_hour = 15;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(shortDate(t), "2006/1/4");
    EXPECT_EQ(longTime(t), "15:05:07");
    EXPECT_EQ(formatTime("%Y-%m-%d %H:%M", t), "2006-01-04 15:05");
    EXPECT_EQ(formatTime("%I:%M:%S", t), "03:05:07");
    std::tm back = fromOleDate(toOleDate(t));
    EXPECT_EQ(back.tm_year, 106);
    EXPECT_EQ(back.tm_mday, 4);
    EXPECT_EQ(back.tm_hour, 15);
    EXPECT_EQ(back.tm_sec, 7);
    EXPECT_EQ(back.tm_wday, 3);  // a Wednesday
}

TEST(Paths, AtomicWritesReplaceWholeOrNothing) {
    test::TempRoot root;
    fs::path f = root.dir("w") / "doc.bin";
    writeFileAtomic(f, std::string(1000, 'a'));
    writeFileAtomic(f, "short");
    EXPECT_EQ(test::readFile(f), "short");
    ::chmod(f.c_str(), 0444);
    if (::geteuid() != 0) {
        EXPECT_THROW(writeFileAtomic(f, "new"), ComError);
        EXPECT_EQ(test::readFile(f), "short");
    }
    EXPECT_THROW(writeFileAtomic(root.path() / "missing" / "x", "y"), ComError);
    EXPECT_THROW(writeFileAtomic(root.path() / "w", "y"), ComError);  // a folder
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(root.path() / "w")) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}
