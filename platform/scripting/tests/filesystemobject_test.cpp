/*
 * Drives the file-system object through late-bound calls on Windows paths and checks both what a
 * call returns or throws and what happened to the real files below the fixture's private root.
 * Expected failures go through hrOf, which turns a thrown ComError into an HRESULT to compare with
 * vb(number). A second, parameterised fixture covers the members that only take path text apart.
 */
#include <sys/stat.h>

#include <regex>

#include "common/codepage.h"
#include "common/convert.h"
#include "common/variant.h"
#include "scriptingtest.h"

namespace {

using namespace scriptingtest;
using kt::Variant;
using kt::test::readFile;
using kt::test::writeFile;
namespace vberr = kt::vberr;
namespace fs = std::filesystem;

class FileSystemObjectTest : public ScriptingTest {
protected:
    // The tests use the raw numbers of the interface: mode 1 reads, 2 replaces and 8 appends;
    // format 0 is text in the code page and -1 is UTF-16.
    kt::Ref<kt::Dispatch> openText(const std::string& path, int mode, bool create = false, int format = 0) {
        return obj(fso->call("OpenTextFile", {Variant(path), Variant(std::int32_t(mode)), Variant(create),
                                              Variant(std::int32_t(format))}));
    }
    std::vector<std::string> names(const kt::Variant& collection) {
        std::vector<std::string> out;
        // Kept in a named variable so that the array it holds outlives the loop below.
        Variant items = obj(collection)->call("_NewEnum");
        for (const Variant& item : items.array()->items()) out.push_back(obj(item)->get("Name").toUtf8());
        return out;
    }
};

TEST_F(FileSystemObjectTest, WritesAndReadsAnsiTextInTheCodePage) {
    for (const char* acp : {"GBK", "UTF-8"}) {
        // Declared before the streams and so destroyed after them: text is encoded at Close and
        // decoded on opening, and both must happen under the same setting.
        EnvSetting cp("KT_ACP", acp);
        auto ts = obj(fso->call("CreateTextFile", {Variant("C:\\work\\t.txt")}));
        ts->call("WriteLine", {Variant("视图,3")});
        ts->call("Write", {Variant("末行")});
        ts->call("Close");
        const std::string expected = kt::toAcp("视图,3") + "\r\n" + kt::toAcp("末行");
        EXPECT_EQ(readFile(work / "t.txt"), expected) << acp;
        // Guards the test itself. Under GBK the bytes must differ from the UTF-8 literal (true
        // against false), under UTF-8 they must equal it (false against true). A setting without
        // effect would fail one of the two rounds.
        EXPECT_NE(std::string(acp) == "GBK", expected == "视图,3\r\n末行") << "the code pages must differ";

        // The path is given in other letter case and must still find t.txt.
        auto in = openText("c:\\WORK\\T.TXT", 1);
        EXPECT_EQ(in->call("ReadLine").toUtf8(), "视图,3");
        EXPECT_FALSE(in->get("AtEndOfStream").toBool());
        EXPECT_EQ(in->get("Line").toI4(), 2);
        EXPECT_EQ(in->call("ReadAll").toUtf8(), "末行");
        EXPECT_TRUE(in->get("AtEndOfStream").toBool());
        // Reading at the end raises an error instead of returning an empty string.
        EXPECT_EQ(hrOf([&] { in->call("ReadLine"); }), vb(vberr::InputPastEnd));
        in->call("Close");
    }
}

TEST_F(FileSystemObjectTest, UnicodeFilesCarryAByteOrderMark) {
    auto ts = obj(fso->call("CreateTextFile", {Variant("C:\\work\\u.txt"), Variant(true), Variant(true)}));
    ts->call("WriteLine", {Variant("é")});
    ts->call("Close");
    // Little-endian UTF-16: FF FE is the mark, E9 00 the letter, then CR and LF with a zero byte
    // each. The length 8 must be given because the literal contains zero bytes, at which the
    // string would otherwise end.
    EXPECT_EQ(readFile(work / "u.txt"), std::string("\xFF\xFE\xE9\x00\r\x00\n\x00", 8));
    auto in = openText("C:\\work\\u.txt", 1, false, -1);
    EXPECT_EQ(in->call("ReadLine").toUtf8(), "é");
}

TEST_F(FileSystemObjectTest, WritingReplacesTheFileOnlyWhenClosed) {
    writeFile(work / "keep.txt", "old content that is long");
    auto ts = openText("C:\\work\\keep.txt", 2);
    ts->call("WriteLine", {Variant("new")});
    // Written text stays in memory until Close, so the old content must still be on disk here.
    EXPECT_EQ(readFile(work / "keep.txt"), "old content that is long");
    ts->call("Close");
    EXPECT_EQ(readFile(work / "keep.txt"), "new\r\n");

    auto app = openText("C:\\work\\keep.txt", 8);
    app->call("WriteLine", {Variant("more")});
    app = nullptr;  // released without Close: the text is still written
    EXPECT_EQ(readFile(work / "keep.txt"), "new\r\nmore\r\n");

    // A new file exists as soon as it is opened.
    auto fresh = openText("C:\\work\\fresh.txt", 2, true);
    EXPECT_TRUE(fs::exists(work / "fresh.txt"));
    // The stream is open for writing, so the read is refused because of its mode, not because the
    // file is empty.
    EXPECT_EQ(hrOf([&] { fresh->call("ReadLine"); }), vb(vberr::BadFileMode));
}

TEST_F(FileSystemObjectTest, OpeningReportsTheRunTimesErrors) {
    writeFile(work / "ro.txt", "read only");
    ::chmod((work / "ro.txt").c_str(), 0444);
    fs::create_directory(work / "folder");
    // The lambdas delay each call until the loop runs it under hrOf. Four rows share ro.txt, and
    // the checks after the loop prove that no refused call changed it or left a missing.txt
    // behind.
    struct Case {
        std::function<void()> call;
        kt::HRESULT hr;
    } cases[] = {
        {[&] { openText("C:\\work\\missing.txt", 1); }, vb(vberr::FileNotFound)},
        {[&] { openText("C:\\work\\folder", 1); }, vb(vberr::PermissionDenied)},
        {[&] { openText("C:\\work\\ro.txt", 2); }, vb(vberr::PermissionDenied)},
        {[&] { openText("C:\\work\\ro.txt", 8); }, vb(vberr::PermissionDenied)},
        {[&] { openText("C:\\work\\nofolder\\x.txt", 2, true); }, vb(vberr::PathNotFound)},
        {[&] { openText("Q:\\x.txt", 2, true); }, vb(vberr::DeviceUnavailable)},
        {[&] { openText("C:\\work\\ro.txt", 3); }, vb(vberr::InvalidCall)},
        {[&] { fso->call("CreateTextFile", {Variant("C:\\work\\ro.txt"), Variant(false)}); }, vb(vberr::FileAlreadyExists)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(hrOf(cases[i].call), cases[i].hr) << "case " << i;
    EXPECT_EQ(readFile(work / "ro.txt"), "read only");
    EXPECT_FALSE(fs::exists(work / "missing.txt"));
}

TEST_F(FileSystemObjectTest, DeleteFileAppliesWildcardsToTheLastPartOnly) {
    for (const char* n : {"a.txt", "B.TXT", "c.log", "noext"}) writeFile(work / n, "x");
    fs::create_directories(work / "sub.txt");
    writeFile(work / "sub.txt" / "d.txt", "x");

    // The pattern ignores letter case and so takes B.TXT too, but it matches files only: the
    // folder sub.txt fits the pattern and must survive with its content.
    fso->call("DeleteFile", {Variant("C:\\work\\*.txt")});
    EXPECT_FALSE(fs::exists(work / "a.txt"));
    EXPECT_FALSE(fs::exists(work / "B.TXT"));
    EXPECT_TRUE(fs::exists(work / "c.log"));
    EXPECT_TRUE(fs::exists(work / "sub.txt" / "d.txt"));
    // A pattern that matches nothing is an error, just like a plain name that does not exist.
    EXPECT_EQ(hrOf([&] { fso->call("DeleteFile", {Variant("C:\\work\\*.txt")}); }), vb(vberr::FileNotFound));
    // Expanding the folder part would reach c.log in C:\work; it is not expanded, so nothing is
    // found.
    EXPECT_EQ(hrOf([&] { fso->call("DeleteFile", {Variant("C:\\*\\c.log")}); }), vb(vberr::FileNotFound));

    writeFile(work / "ro.bin", "x");
    ::chmod((work / "ro.bin").c_str(), 0444);
    EXPECT_EQ(hrOf([&] { fso->call("DeleteFile", {Variant("C:\\work\\ro.bin")}); }), vb(vberr::PermissionDenied));
    EXPECT_TRUE(fs::exists(work / "ro.bin"));
    // Naming a folder without a wildcard does not delete it either; to DeleteFile it is a file
    // that does not exist.
    EXPECT_EQ(hrOf([&] { fso->call("DeleteFile", {Variant("C:\\work\\sub.txt")}); }), vb(vberr::FileNotFound));

    // Tests two rules at once: *.* also matches noext, which has no dot, and the second argument
    // forces the deletion of the read-only ro.bin.
    fso->call("DeleteFile", {Variant("C:\\work\\*.*"), Variant(true)});
    EXPECT_FALSE(fs::exists(work / "noext"));
    EXPECT_FALSE(fs::exists(work / "ro.bin"));
    EXPECT_TRUE(fs::exists(work / "sub.txt" / "d.txt"));
}

TEST_F(FileSystemObjectTest, FolderListsItsFilesAndSubFolders) {
    for (const char* n : {"b.tif", "A.tif", "c"}) writeFile(work / n, "x");
    fs::create_directories(work / "inner");
    writeFile(work / "inner" / "deep.tif", "x");

    Variant folder = fso->call("GetFolder", {Variant("C:\\work\\")});
    EXPECT_EQ(kt::CStr(folder), "C:\\work");  // Path is the default member
    Variant files = obj(folder)->get("Files");
    EXPECT_EQ(obj(files)->get("Count").toI4(), 3);
    // The order is by name and not by creation, since b.tif was made before A.tif. Neither the
    // folder inner nor the file inside it is listed.
    EXPECT_EQ(names(files), (std::vector<std::string>{"A.tif", "b.tif", "c"}));
    // Item looks the name up without regard to case, yet Path shows the name as it is on disk.
    EXPECT_EQ(obj(files)->get("Item", {Variant("B.TIF")}).dispatch()->get("Path").toUtf8(), "C:\\work\\b.tif");
    EXPECT_EQ(names(obj(folder)->get("SubFolders")), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(hrOf([&] { fso->call("GetFolder", {Variant("C:\\nowhere")}); }), vb(vberr::PathNotFound));

    auto file = obj(fso->call("GetFile", {Variant("C:\\work\\c")}));
    EXPECT_EQ(file->get("Size").toI4(), 1);
    file->call("Delete");
    EXPECT_FALSE(fs::exists(work / "c"));
    EXPECT_EQ(hrOf([&] { fso->call("GetFile", {Variant("C:\\work\\inner")}); }), vb(vberr::FileNotFound));
}

TEST_F(FileSystemObjectTest, CopyFileReplacesOrRefuses) {
    writeFile(work / "src.ocx", "payload");
    fso->call("CopyFile", {Variant("C:\\work\\src.ocx"), Variant("C:\\work\\dst.ocx")});
    EXPECT_EQ(readFile(work / "dst.ocx"), "payload");

    writeFile(work / "src.ocx", "second");
    // False as the third argument forbids replacing an existing target.
    EXPECT_EQ(hrOf([&] { fso->call("CopyFile", {Variant("C:\\work\\src.ocx"), Variant("C:\\work\\dst.ocx"), Variant(false)}); }),
              vb(vberr::FileAlreadyExists));
    fso->call("CopyFile", {Variant("C:\\work\\src.ocx"), Variant("C:\\work\\dst.ocx"), Variant(true)});
    EXPECT_EQ(readFile(work / "dst.ocx"), "second");

    ::chmod((work / "dst.ocx").c_str(), 0444);
    // With the third argument left out, replacing is allowed, so it is the read-only target that
    // stops the copy: hence PermissionDenied and not FileAlreadyExists.
    EXPECT_EQ(hrOf([&] { fso->call("CopyFile", {Variant("C:\\work\\src.ocx"), Variant("C:\\work\\dst.ocx")}); }),
              vb(vberr::PermissionDenied));
    EXPECT_EQ(readFile(work / "dst.ocx"), "second");
    EXPECT_EQ(hrOf([&] { fso->call("CopyFile", {Variant("C:\\work\\none.ocx"), Variant("C:\\work\\x.ocx")}); }),
              vb(vberr::FileNotFound));

    fs::create_directory(work / "to");
    // The target is an existing folder, so each match keeps its own name inside it. A read-only
    // source such as dst.ocx can still be copied.
    fso->call("CopyFile", {Variant("C:\\work\\*.ocx"), Variant("C:\\work\\to")});
    EXPECT_EQ(readFile(work / "to" / "src.ocx"), "second");
    EXPECT_TRUE(fs::exists(work / "to" / "dst.ocx"));
}

TEST_F(FileSystemObjectTest, FoldersAreCreatedCheckedAndDeleted) {
    fso->call("CreateFolder", {Variant("C:\\work\\new")});
    EXPECT_TRUE(fso->call("FolderExists", {Variant("c:\\work\\NEW")}).toBool());
    EXPECT_FALSE(fso->call("FileExists", {Variant("c:\\work\\new")}).toBool());
    // An unknown drive simply answers False here, whereas opening a file on it raises
    // DeviceUnavailable.
    EXPECT_FALSE(fso->call("FileExists", {Variant("Q:\\anything")}).toBool());
    EXPECT_EQ(hrOf([&] { fso->call("CreateFolder", {Variant("C:\\work\\new")}); }), vb(vberr::FileAlreadyExists));
    // Only the last part of the path is created; the missing parent a is not made along the way.
    EXPECT_EQ(hrOf([&] { fso->call("CreateFolder", {Variant("C:\\work\\a\\b")}); }), vb(vberr::PathNotFound));

    writeFile(work / "new" / "ro", "x");
    ::chmod((work / "new" / "ro").c_str(), 0444);
    // One read-only file inside is enough to refuse the deletion, and that file must still be
    // there afterwards. The forced call below removes it and shows that wildcards work for folders
    // too.
    EXPECT_EQ(hrOf([&] { fso->call("DeleteFolder", {Variant("C:\\work\\new")}); }), vb(vberr::PermissionDenied));
    EXPECT_TRUE(fs::exists(work / "new" / "ro"));
    fso->call("DeleteFolder", {Variant("C:\\work\\ne*"), Variant(true)});
    EXPECT_FALSE(fs::exists(work / "new"));
}

TEST_F(FileSystemObjectTest, SpecialFoldersLieInTheDriveMapping) {
    Variant sys = fso->call("GetSpecialFolder", {Variant(std::int32_t(1))});
    EXPECT_EQ(kt::CStr(sys), "C:\\windows\\system32");
    // The returned path must stand for a real directory below the private root, not just be a
    // text.
    EXPECT_TRUE(fs::is_directory(m_root.path() / "drive_c" / "windows" / "system32"));
    EXPECT_EQ(kt::CStr(fso->call("GetSpecialFolder", {Variant(std::int32_t(0))})), "C:\\windows");
    EXPECT_EQ(hrOf([&] { fso->call("GetSpecialFolder", {Variant(std::int32_t(7))}); }), vb(vberr::InvalidCall));
}

struct PathCase {
    const char* member;
    const char* path;
    const char* result;
};

// Adds only the parameter interface, because ScriptingTest already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class PathTextTest : public ScriptingTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTextTest, SplitsPathTexts) {
    const PathCase& c = GetParam();
    EXPECT_EQ(fso->call(c.member, {Variant(c.path)}).toUtf8(), c.result) << c.member << "(" << c.path << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PathTextTest,
    ::testing::Values(PathCase{"GetFileName", "C:\\a\\b.tif", "b.tif"}, PathCase{"GetFileName", "C:\\a\\", "a"},
                      PathCase{"GetFileName", "C:\\", ""}, PathCase{"GetFileName", "/tmp/x.log", "x.log"},
                      PathCase{"GetFileName", "b.tif", "b.tif"},
                      PathCase{"GetParentFolderName", "C:\\a\\b.tif", "C:\\a"},
                      PathCase{"GetParentFolderName", "C:\\a", "C:\\"},
                      PathCase{"GetParentFolderName", "C:\\a\\b\\", "C:\\a"},
                      PathCase{"GetParentFolderName", "b.tif", ""},
                      PathCase{"GetParentFolderName", "/tmp/x.log", "/tmp"}));

TEST_F(FileSystemObjectTest, BuildsPathsAndTempNames) {
    // A separator is added only where the folder text lacks one, and a path written with forward
    // slashes gets a forward slash.
    EXPECT_EQ(fso->call("BuildPath", {Variant("C:\\a"), Variant("b.tif")}).toUtf8(), "C:\\a\\b.tif");
    EXPECT_EQ(fso->call("BuildPath", {Variant("C:\\a\\"), Variant("b.tif")}).toUtf8(), "C:\\a\\b.tif");
    EXPECT_EQ(fso->call("BuildPath", {Variant("/tmp"), Variant("b.tif")}).toUtf8(), "/tmp/b.tif");
    const std::string name = fso->call("GetTempName").toUtf8();
    // Only the shape of the name can be checked: rad, five upper-case hexadecimal digits and .tmp.
    EXPECT_TRUE(std::regex_match(name, std::regex("rad[0-9A-F]{5}\\.tmp"))) << name;
}

}  // namespace
