// KtFileSys through late binding, on real files under a private data root.
//
//   the member table      - order, dispatch ids, earlier interface ids
//   binary data           - binary strings of odd length, byte arrays, read and write
//                           failures with their texts, the log and the box
//   paths                 - `..` kept inside the drive, names with NUL refused
//   text files            - the ANSI code page, failures
//   names                 - temporary names, the path-splitting helpers (table)
//   files                 - comparing, sizes, deleting with wildcards, the folder
//                           sweep, DealControl, ComputerName and XmlToFile
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "common/codepage.h"
#include "common/comerror.h"
#include "common/variant.h"
#include "fileaccess/guids.h"
#include "fileaccess/ktfilesys.h"
#include "fileaccesstest.h"

namespace {

using namespace fileaccesstest;
using kt::Variant;
using kt::test::readFile;
using kt::test::writeFile;
namespace fsys = std::filesystem;

// The leading .* accepts any folder in front. Used with regex_match, so nothing may follow the
// extension, and lower-case digits fail.
const std::regex kTempName(".*~Kt[0-9A-F]{32}\\.tif");

// Adds by-reference calls and a message-box check to the fixture; each test starts with its own
// drives, an empty box record and a new object in fs.
class KtFileSysTest : public FileAccessTest {
protected:
    // Calls a member the way a host page does: every argument by reference.
    Variant call(const char* name, std::vector<Variant*> refs) {
        // Each argument only points at the caller's Variant, so what a member writes, such as the
        // data of ReadFile, lands there. The variants must therefore outlive the call.
        std::vector<Variant> args;
        for (Variant* r : refs) args.push_back(Variant::byRef(r));
        return fs->call(name, std::move(args));
    }
    // These two forms pass references to their own copies, so anything the member writes back is
    // lost. Tests that check an output pass pointers instead.
    Variant call(const char* name, Variant a) { return call(name, std::vector<Variant*>{&a}); }
    Variant call(const char* name, Variant a, Variant b) { return call(name, std::vector<Variant*>{&a, &b}); }

    // Expects exactly one box since the record was last cleared, then clears it so the next round
    // of a loop starts from none. A wrong count ends only this helper, not the calling test.
    void expectOneBox(const std::string& text) {
        auto shown = boxes().messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].caption, "KtFileAccess");
        EXPECT_EQ(shown[0].style, 0);
        boxes().clearShown();
    }
};

TEST_F(KtFileSysTest, MemberTableKeepsItsOrderAndAnswersEarlierInterfaceIds) {
    // The position in this list decides the expected dispatch id, so entries must stay in place:
    // WriteFile at index 5 must have id 6.
    const std::vector<std::string> order = {
        "GetTempName2", "GetTempName", "FileCompare", "GetFilePath", "GetFileExt", "WriteFile", "ReadFile",
        "ComputerName", "KillFile", "WriteTxtFile", "ReadTxtFile", "ReadFileV", "xmlToFile", "getTmpPath",
        "DealControl", "ReadFileEx", "getFileSize", "KillFilesFromTmpFolder", "KillFilesFromFolder", "GetRealFileName"};
    const kt::TypeInfo& t = fs->typeInfo();
    EXPECT_EQ(t.name, "_KtFileSys");
    ASSERT_EQ(t.members.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(t.members[i].name, order[i]);
        EXPECT_EQ(t.members[i].id, static_cast<kt::DispId>(i + 1));
        for (const kt::ParamInfo& p : t.members[i].params) EXPECT_TRUE(kt::has(p.flags, kt::ParamFlag::ByRef)) << order[i];
    }
    using namespace kt::fileaccess;
    // Five earlier ids and the current one make the six queried below; each must answer with the
    // very same object.
    ASSERT_EQ(t.olderIids.size(), 5u);
    for (const kt::Guid& iid : {kIidKtFileSys, kIidKtFileSysV1, kIidKtFileSysV2, kIidKtFileSysV3, kIidKtFileSysV4,
                                kIidKtFileSysV5}) {
        EXPECT_EQ(fs->queryInterface(iid), fs.get()) << iid.toString();
    }

    try {
        // A missing argument is raised as an error to the caller. It does not take WriteFile's own
        // failure path, which shows a box and returns "".
        fs->call("WriteFile", {Variant("C:\\x.bin")});
        ADD_FAILURE() << "WriteFile needs its data";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.hr, kt::DISP_E_PARAMNOTOPTIONAL);
    }

    // A client of an earlier version calls WriteTxtFile and ReadTxtFile by position.
    auto* old = static_cast<kt::Dispatch*>(fs->queryInterface(kIidKtFileSysV1));
    // Calling by number skips the name lookup, so this breaks if a member is moved or inserted
    // before position 11. Arguments stand in declaration order, the name first.
    Variant name("C:\\OCRParm.p"), text("2,50");
    Variant args[2] = {Variant::byRef(&name), Variant::byRef(&text)};
    EXPECT_EQ(old->invoke(10, kt::InvokeKind::Method, args).toUtf8(), "");
    Variant back("   ");
    Variant readArgs[2] = {Variant::byRef(&name), Variant::byRef(&back)};
    EXPECT_EQ(old->invoke(11, kt::InvokeKind::Method, readArgs).toUtf8(), "");
    // The read gives back the line end that WriteTxtFile added: four characters written, six
    // returned. The three blanks held before are replaced.
    EXPECT_EQ(back.toUtf8(), "2,50\r\n");
}

TEST_F(KtFileSysTest, BinaryStringsKeepOddLengthsAndByteArraysKeepBytes) {
    // The explicit length keeps the final zero byte, which a plain C string would lose.
    writeFile(c / "three.bin", std::string("\x01\xFF\x00", 3));
    Variant data;
    // This first read fills a temporary, so only its result text can be checked; the next one
    // keeps the data.
    EXPECT_EQ(call("ReadFile", Variant("C:\\three.bin"), Variant()).toUtf8(), "");
    Variant name("C:\\three.bin");
    EXPECT_EQ(call("ReadFile", {&name, &data}).toUtf8(), "");
    ASSERT_TRUE(data.isString());
    // Length counts whole two-byte characters, so three bytes give 3 / 2 = 1. Only the byte length
    // still shows the odd last byte, and WriteFile has to go by it for the copy to match.
    EXPECT_EQ(data.bstr().byteLength(), 3u);
    EXPECT_EQ(data.bstr().length(), 1u);
    EXPECT_EQ(call("WriteFile", Variant("C:\\copy.bin"), data).toUtf8(), "");
    EXPECT_EQ(readFile(c / "copy.bin"), std::string("\x01\xFF\x00", 3));

    Variant bytes;
    EXPECT_EQ(call("ReadFileV", {&name, &bytes}).toUtf8(), "");
    ASSERT_TRUE(bytes.isByteArray());
    EXPECT_EQ(bytes.array()->lowerBound(), 0);
    EXPECT_EQ(bytes.array()->byteData(), (std::vector<std::uint8_t>{1, 0xFF, 0}));
    Variant ex = call("ReadFileEx", Variant("C:\\three.bin"));
    EXPECT_EQ(ex.array()->byteData(), bytes.array()->byteData());
    // ReadFileEx has no error text to return, so Empty is the caller's only sign of failure.
    EXPECT_TRUE(call("ReadFileEx", Variant("C:\\missing.bin")).isEmpty());

    // An ordinary string is written as its two bytes per character.
    EXPECT_EQ(call("WriteFile", Variant("C:\\text.bin"), Variant("AB")).toUtf8(), "");
    // "A" is stored as 41 00 and "B" as 42 00, so two characters give four bytes, with no code
    // page conversion and no line end.
    EXPECT_EQ(readFile(c / "text.bin"), std::string("A\0B\0", 4));
    // A longer old content does not survive; a byte array is written unchanged.
    EXPECT_EQ(call("WriteFile", Variant("C:\\text.bin"), Variant::bytes({7})).toUtf8(), "");
    // The four bytes written before must be gone: an overwrite without truncation would leave
    // three of them behind the 07.
    EXPECT_EQ(readFile(c / "text.bin"), "\x07");

    writeFile(c / "empty.bin", "");
    Variant emptyName("C:\\empty.bin");
    // An empty file is a success with empty data, not an error. Both variables still hold three
    // bytes from above, so the checks also show that the old content is replaced.
    EXPECT_EQ(call("ReadFileV", {&emptyName, &bytes}).toUtf8(), "");
    EXPECT_EQ(bytes.array()->size(), 0u);
    EXPECT_EQ(call("ReadFile", {&emptyName, &data}).toUtf8(), "");
    EXPECT_TRUE(data.isString() && data.bstr().empty());
}

TEST_F(KtFileSysTest, ReadFailuresReturnTheErrorTextAndLeaveTheDataAlone) {
    // The cases cover three kinds of failure: no such file, a folder in place of a file, and a
    // drive letter the fixture does not provide.
    fsys::create_directory(c / "folder");
    struct Case {
        const char* name;
        const char* description;
    } cases[] = {{"C:\\missing.bin", "文件未找到"}, {"C:\\folder", "路径/文件访问错误"}, {"Q:\\x.bin", "设备不可用"}};
    for (const Case& k : cases) {
        // The variable starts with known text in every round, so a member that clears or half
        // fills it before failing is caught.
        Variant name(k.name), data("before");
        EXPECT_EQ(call("ReadFile", {&name, &data}).toUtf8(), std::string("读文件错误,错误描述:") + k.description);
        EXPECT_EQ(data.toUtf8(), "before");
        EXPECT_EQ(call("ReadFileV", {&name, &data}).toUtf8(), std::string("读文件错误,错误描述:") + k.description);
        EXPECT_EQ(data.toUtf8(), "before");
    }
    // Read errors are told through the returned text alone; a box here would mean they took
    // WriteFile's path.
    EXPECT_TRUE(boxes().messages().empty());
}

TEST_F(KtFileSysTest, WriteFailuresAreLoggedShownAndLeaveTargetsWhole) {
    // Fixes the ANSI code page, because the log is compared byte for byte with the GBK form of the
    // message.
    EnvSetting acp("KT_ACP", "GBK");
    writeFile(c / "ro.bin", "protected");
    ::chmod((c / "ro.bin").c_str(), 0444);
    fsys::create_directory(c / "folder");
    struct Case {
        const char* name;
        const char* description;
    } cases[] = {{"C:\\ro.bin", "路径/文件访问错误"},
                 {"C:\\folder", "路径/文件访问错误"},
                 {"C:\\nofolder\\x.bin", "未找到路径"},
                 {"Q:\\x.bin", "设备不可用"}};
    for (const Case& k : cases) {
        // The headless box needs a queued answer; without one, showing it raises FormsError.
        boxes().pushAnswer(1);
        // The result is "" on failure too, so the box and the log are the only places where the
        // error can be seen.
        EXPECT_EQ(call("WriteFile", Variant(k.name), Variant::bytes({1, 2, 3})).toUtf8(), "");
        const std::string text = std::string("写文件错误，错误描述:") + k.description;
        expectOneBox(text);
        // The whole file is compared in every round, so the log holds just the latest failure: a
        // second line appended by the next case would fail here.
        EXPECT_EQ(readFile(d / "fileAccessERR.log"), kt::convertCharset(text, "UTF-8", "GBK") + "\r\n") << k.name;
    }
    EXPECT_EQ(readFile(c / "ro.bin"), "protected");
    // A missing parent folder is reported and not created on the way.
    EXPECT_FALSE(fsys::exists(c / "nofolder"));
    // Looks for leftovers with a leading dot in the drive's root, where a write that first fills a
    // temporary file could leave one after failing.
    for (const auto& e : fsys::directory_iterator(c)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "temporary file left: " << e.path();
    }
}

// ".." stops at the drive's root, as on Windows: a page cannot reach the data root
// (the registry files) or anything above it through a drive.
TEST_F(KtFileSysTest, DotDotStopsAtTheDriveRoot) {
    // Taken before the writes, so any change to the registry file in the data root shows up in the
    // comparison below.
    const std::string registry = readFile(m_root.path() / "system.reg");
    // The folder above the data root may be shared with other runs; the process id keeps their
    // names apart.
    const std::string escaped = "kt-escape-" + std::to_string(::getpid());
    EXPECT_EQ(call("WriteFile", Variant("C:\\..\\system.reg"), Variant::bytes({1, 2})).toUtf8(), "");
    EXPECT_EQ(call("WriteFile", Variant("C:\\..\\..\\" + escaped), Variant::bytes({3})).toUtf8(), "");
    // The first ".." leaves sub, and the other two find themselves at the root already, so the
    // file becomes t.txt directly in drive D. The folder sub is never created, yet the write
    // succeeds.
    EXPECT_EQ(call("WriteTxtFile", Variant("D:\\sub\\..\\..\\..\\t.txt"), Variant("t")).toUtf8(), "");
    // The finding is stored first because the stray file is removed before the check reports it.
    const bool above = fsys::exists(m_root.path().parent_path() / escaped);
    fsys::remove(m_root.path().parent_path() / escaped);
    EXPECT_FALSE(above) << "written above the data root";
    EXPECT_EQ(readFile(m_root.path() / "system.reg"), registry);
    // The writes succeeded, but inside the drive: "C:\..\system.reg" names the same file as
    // "C:\system.reg".
    EXPECT_EQ(readFile(c / "system.reg"), std::string("\x01\x02"));
    EXPECT_EQ(readFile(c / escaped), std::string("\x03"));
    EXPECT_EQ(readFile(d / "t.txt"), "t\r\n");
    EXPECT_TRUE(boxes().messages().empty());
}

// A NUL would cut the name the disk sees ("a.txt\0.jpg" is a.txt): every member
// refuses such a name as a bad file name and touches nothing.
TEST_F(KtFileSysTest, NamesWithNulTouchNothing) {
    using namespace std::string_literals;
    // One text serves both writers: WriteTxtFile returns it, while WriteFile shows it in its box.
    const std::string bad = "写文件错误，错误描述:错误的文件名或号码";
    // The s suffix keeps the characters after the NUL. A plain literal would end there and test
    // the valid name C:\a.txt instead.
    EXPECT_EQ(call("WriteTxtFile", Variant("C:\\a.txt\0.jpg"s), Variant("t")).toUtf8(), bad);
    EXPECT_FALSE(fsys::exists(c / "a.txt"));
    boxes().pushAnswer(1);
    EXPECT_EQ(call("WriteFile", Variant("C:\\b.bin\0.jpg"s), Variant::bytes({1})).toUtf8(), "");
    expectOneBox(bad);
    EXPECT_FALSE(fsys::exists(c / "b.bin"));

    writeFile(c / "victim.txt", "keep");
    // Cut at the NUL, the name would match victim.txt and delete it, so both the false result and
    // the surviving content matter.
    EXPECT_FALSE(call("KillFile", Variant("C:\\victim.txt\0.jpg"s)).toBool());
    EXPECT_EQ(readFile(c / "victim.txt"), "keep");
    Variant name("C:\\victim.txt\0.jpg"s), data;
    EXPECT_EQ(call("ReadFile", std::vector<Variant*>{&name, &data}).toUtf8(),
              "读文件错误,错误描述:错误的文件名或号码");
}

TEST_F(KtFileSysTest, TextFilesUseTheAnsiCodePage) {
    // The setting lasts for one round and is restored at its end. Both rounds use the same object,
    // so a code page remembered from the first would fail the second.
    for (const char* cp : {"GBK", "UTF-8"}) {
        EnvSetting acp("KT_ACP", cp);
        EXPECT_EQ(call("WriteTxtFile", Variant("C:\\OCRParm.p"), Variant("3,100")).toUtf8(), "");
        // Digits and commas have the same bytes in both code pages, so this file must not differ
        // between rounds.
        EXPECT_EQ(readFile(c / "OCRParm.p"), "3,100\r\n");

        EXPECT_EQ(call("WriteTxtFile", Variant("C:\\zh.txt"), Variant("扫描结果")).toUtf8(), "");
        // The four characters take two bytes each in GBK and three in UTF-8, so with CR LF the
        // file has 10 or 14 bytes.
        const std::string expected = kt::convertCharset("扫描结果", "UTF-8", cp) + "\r\n";
        EXPECT_EQ(readFile(c / "zh.txt"), expected) << cp;
        Variant name("C:\\zh.txt"), text("   ");
        EXPECT_EQ(call("ReadTxtFile", {&name, &text}).toUtf8(), "");
        EXPECT_EQ(text.toUtf8(), "扫描结果\r\n") << cp;
    }
    // Guards the test itself: if the conversion returned its input unchanged, the GBK round would
    // prove nothing.
    EXPECT_NE(kt::convertCharset("扫描结果", "UTF-8", "GBK"), "扫描结果");
}

TEST_F(KtFileSysTest, TextFailuresReturnTheErrorText) {
    writeFile(c / "ro.txt", "old");
    ::chmod((c / "ro.txt").c_str(), 0444);
    // The scripting run time words a read-only target as a permission error, unlike WriteFile,
    // which reports a path/file access error for the same situation.
    EXPECT_EQ(call("WriteTxtFile", Variant("C:\\ro.txt"), Variant("new")).toUtf8(), "写文件错误，错误描述:没有权限");
    EXPECT_EQ(readFile(c / "ro.txt"), "old");
    EXPECT_EQ(call("WriteTxtFile", Variant("Q:\\x.txt"), Variant("new")).toUtf8(), "写文件错误，错误描述:设备不可用");

    // A failed read decodes what the variable held: three blanks stay blanks (with
    // the zero bytes of their storage) and hold no comma.
    Variant name("C:\\none.p"), text("   ");
    // The returned text is that of the failed read, although the decoding step still runs
    // afterwards and changes the variable.
    EXPECT_EQ(call("ReadTxtFile", {&name, &text}).toUtf8(), "读文件错误,错误描述:文件未找到");
    // Three blanks are stored as 20 00 20 00 20 00. Decoded one byte at a time, they become six
    // characters, blank and NUL in turn.
    EXPECT_EQ(text.toUtf8(), std::string(" \0 \0 \0", 6));
}

TEST_F(KtFileSysTest, TemporaryNames) {
    // The folder and the kill flag are left out, so the name lies in the user's temporary folder,
    // comes back as a full path, and the file is created.
    std::string full = call("GetTempName2", Variant("tif")).toUtf8();
    EXPECT_TRUE(std::regex_match(full, kTempName)) << full;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(full.rfind(temp.string() + "/~Kt", 0), 0u) << full;
    EXPECT_TRUE(fsys::exists(full));
    EXPECT_EQ(fsys::file_size(full), 0u);

    // An empty folder text counts as none, so the full path is returned again; the kill flag then
    // leaves no file under that name.
    Variant ext("tif"), none(""), kill(true);
    std::string notMade = call("GetTempName2", {&ext, &none, &kill}).toUtf8();
    EXPECT_TRUE(std::regex_match(notMade, kTempName));
    EXPECT_FALSE(fsys::exists(notMade));
    EXPECT_NE(notMade, full);

    fsys::create_directory(c / "data");
    Variant folder("C:\\data");
    std::string bare = call("GetTempName2", std::vector<Variant*>{&ext, &folder}).toUtf8();
    // The folder text is only put in front of the name. Without a closing separator, "C:\data"
    // gives C:\data~Kt..., a file beside the folder, and its bare name begins with "data".
    EXPECT_TRUE(std::regex_match(bare, std::regex("data~Kt[0-9A-F]{32}\\.tif"))) << bare;
    EXPECT_TRUE(fsys::exists(c / bare));
    Variant inside("C:\\data\\");
    bare = call("GetTempName2", std::vector<Variant*>{&ext, &inside}).toUtf8();
    // With the closing separator the file lies inside the folder and the bare name starts at
    // "~Kt".
    EXPECT_TRUE(std::regex_match(bare, std::regex("~Kt[0-9A-F]{32}\\.tif"))) << bare;
    EXPECT_TRUE(fsys::exists(c / "data" / bare));
    Variant badDrive("Q:\\");
    // The file cannot be created on a drive that does not exist, and the member answers "" instead
    // of raising an error.
    EXPECT_EQ(call("GetTempName2", std::vector<Variant*>{&ext, &badDrive}).toUtf8(), "");

    std::string bmp = call("GetTempName", Variant("bmp")).toUtf8();
    EXPECT_TRUE(std::regex_match(bmp, std::regex(temp.string() + "/~Kt[0-9A-F]{32}\\.bmp"))) << bmp;
    EXPECT_FALSE(fsys::exists(bmp));
    EXPECT_EQ(call("getTmpPath", std::vector<Variant*>{}).toUtf8(), temp.string() + "/");

    // Ten characters: the five of C:\x\, the NUL, and four of junk that must not reach the result.
    Variant path(std::string("C:\\x\\\0junk", 10)), tif("tif");
    std::string real = call("GetRealFileName", {&path, &tif}).toUtf8();
    EXPECT_TRUE(std::regex_match(real, std::regex("C:\\\\x\\\\~Kt[0-9A-F]{32}\\.tif"))) << real;
    // The cut path is written back through the reference, so the caller's own variable changes
    // too.
    EXPECT_EQ(path.toUtf8(), "C:\\x\\");
}

// One row for the path helpers: the member to call, its single argument and the expected text.
struct TextCase {
    const char* member;
    const char* input;
    const char* result;
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PathTextTest : public KtFileSysTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PathTextTest, SplitsNames) {
    EXPECT_EQ(call(GetParam().member, Variant(GetParam().input)).toUtf8(), GetParam().result);
}

// The extension is looked for in the whole text, not just its last part: in C:\a.b\c the last dot
// belongs to the folder, so the result is b\c. A text that ends with its dot gives "".
INSTANTIATE_TEST_SUITE_P(Texts, PathTextTest,
                         ::testing::Values(TextCase{"GetFilePath", "C:\\a\\b.tif", "C:\\a\\"},
                                           TextCase{"GetFilePath", "b.tif", ""},
                                           TextCase{"GetFilePath", "/srv/x/b.tif", "/srv/x/"},
                                           TextCase{"GetFileExt", "C:\\a.b\\c", "b\\c"},
                                           TextCase{"GetFileExt", "c", ""}, TextCase{"GetFileExt", "c.", ""},
                                           TextCase{"GetFileExt", "C:\\a\\b.tif", "tif"}));

// Beyond equal files, the cases cover two empty files, a difference in the last byte only, a file
// that is the beginning of a longer one, and a missing file. A folder compared with itself is
// false because it cannot be read as a file.
TEST_F(KtFileSysTest, FileCompareComparesBytes) {
    writeFile(c / "e1", "");
    writeFile(c / "e2", "");
    writeFile(c / "a", "same bytes");
    writeFile(c / "b", "same bytes");
    writeFile(c / "x", "same bytez");
    writeFile(c / "long", "same bytes!");
    fsys::create_directory(c / "dir");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"C:\\e1", "C:\\e2", true}, {"C:\\a", "C:\\b", true},     {"C:\\a", "C:\\x", false},
                 {"C:\\a", "C:\\long", false}, {"C:\\a", "C:\\none", false}, {"C:\\dir", "C:\\dir", false}};
    for (const Case& k : cases) EXPECT_EQ(call("FileCompare", Variant(k.a), Variant(k.b)).toBool(), k.equal) << k.a << k.b;
}

// Unlike the read members, a failed size query both shows a box and returns -1, so each round
// queues an answer first.
TEST_F(KtFileSysTest, GetFileSizeShowsABoxOnFailure) {
    writeFile(c / "five", "12345");
    EXPECT_EQ(call("getFileSize", Variant("C:\\five")).toI4(), 5);
    fsys::create_directory(c / "folder");
    struct Case {
        const char* name;
        const char* description;
    } cases[] = {{"C:\\none", "文件未找到"}, {"C:\\folder", "路径/文件访问错误"}, {"Q:\\x", "设备不可用"}};
    for (const Case& k : cases) {
        boxes().pushAnswer(1);
        EXPECT_EQ(call("getFileSize", Variant(k.name)).toI4(), -1);
        expectOneBox(std::string("返回文件大小出错：") + k.description);
    }
}

// The names differ in letter case, one has no dot, and one lies in a sub-folder, so each wildcard
// rule has a file that would reveal a mistake.
TEST_F(KtFileSysTest, KillFileFollowsWindowsWildcards) {
    for (const char* n : {"~Kt1.tif", "~Kt2.TIF", "page.bmp", "noext"}) writeFile(temp / n, "x");
    fsys::create_directory(temp / "sub");
    writeFile(temp / "sub" / "~Kt3.tif", "x");
    const std::string t = temp.string() + "/";
    // The lower-case pattern must find both ~Kt1.tif and ~Kt2.TIF: letter case is ignored even
    // where the disk's own names are case-sensitive.
    EXPECT_TRUE(call("KillFile", Variant(t + "~kt*.tif")).toBool());
    EXPECT_FALSE(fsys::exists(temp / "~Kt1.tif"));
    EXPECT_FALSE(fsys::exists(temp / "~Kt2.TIF"));
    EXPECT_TRUE(fsys::exists(temp / "sub" / "~Kt3.tif"));
    // Everything it could match is gone by now, and matching nothing counts as failure. The file
    // in sub does not count, since the search stays in one folder.
    EXPECT_FALSE(call("KillFile", Variant(t + "~Kt*.tif")).toBool());

    writeFile(temp / "ro", "x");
    ::chmod((temp / "ro").c_str(), 0444);
    // A read-only file is refused, although a POSIX system would let the owner of the folder
    // remove it.
    EXPECT_FALSE(call("KillFile", Variant(t + "ro")).toBool());
    EXPECT_TRUE(fsys::exists(temp / "ro"));
    ::chmod((temp / "ro").c_str(), 0644);
    // "*.*" also matches noext, which has no dot, as on Windows. The file ro is writable again by
    // now, so nothing makes the sweep fail, and the folder sub is left alone.
    EXPECT_TRUE(call("KillFile", Variant(t + "*.*")).toBool());
    EXPECT_FALSE(fsys::exists(temp / "noext"));
    EXPECT_FALSE(fsys::exists(temp / "page.bmp"));
    EXPECT_TRUE(fsys::exists(temp / "sub" / "~Kt3.tif"));
    EXPECT_FALSE(call("KillFile", Variant("Q:\\*.*")).toBool());
}

TEST_F(KtFileSysTest, KillFilesFromFolderDeletesOnlyFilesDirectlyInside) {
    fsys::create_directories(c / "tmp" / "inner");
    // The read-only file makes one deletion fail in the middle of the sweep; the others must still
    // go, and the call must return without an error.
    for (const char* n : {"a.tif", "b", "ro.bmp"}) writeFile(c / "tmp" / n, "x");
    writeFile(c / "tmp" / "inner" / "keep.tif", "x");
    ::chmod((c / "tmp" / "ro.bmp").c_str(), 0444);
    call("KillFilesFromFolder", Variant("C:\\tmp"));
    EXPECT_FALSE(fsys::exists(c / "tmp" / "a.tif"));
    EXPECT_FALSE(fsys::exists(c / "tmp" / "b"));
    EXPECT_TRUE(fsys::exists(c / "tmp" / "ro.bmp"));
    EXPECT_TRUE(fsys::exists(c / "tmp" / "inner" / "keep.tif"));
    try {
        // A file that cannot be deleted is passed over, but a folder that cannot be found raises
        // an error, since then nothing was swept.
        call("KillFilesFromFolder", Variant("C:\\nowhere"));
        ADD_FAILURE() << "a missing folder must reach the caller";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.description, "未找到路径");
    }

    // The same rule for the temporary folder: the file goes, while the empty folder beside it
    // stays.
    writeFile(temp / "scan.tif", "x");
    fsys::create_directory(temp / "kept");
    call("KillFilesFromTmpFolder", std::vector<Variant*>{});
    EXPECT_FALSE(fsys::exists(temp / "scan.tif"));
    EXPECT_TRUE(fsys::exists(temp / "kept"));
}

TEST_F(KtFileSysTest, DealControlRenamesTheControlInTheSystemFolder) {
    const fsys::path sys = c / "windows" / "system32";
    // With neither file present, the rename has no source, and its error comes back behind the
    // fixed prefix.
    EXPECT_EQ(call("DealControl", std::vector<Variant*>{}).toUtf8(), "ktDoc.ocx 错误：文件未找到");
    writeFile(sys / "ktDoc.ocx", "control");
    EXPECT_EQ(call("DealControl", std::vector<Variant*>{}).toUtf8(), "");
    EXPECT_FALSE(fsys::exists(sys / "ktDoc.ocx"));
    EXPECT_EQ(readFile(sys / "ktDoc1.ocx"), "control");
    // Now both names exist. The call still returns "" but renames nothing, so the newer file stays
    // and the earlier ktDoc1.ocx is not overwritten.
    writeFile(sys / "ktDoc.ocx", "newer");
    EXPECT_EQ(call("DealControl", std::vector<Variant*>{}).toUtf8(), "");
    EXPECT_EQ(readFile(sys / "ktDoc.ocx"), "newer");
    EXPECT_EQ(readFile(sys / "ktDoc1.ocx"), "control");
}

TEST_F(KtFileSysTest, ComputerNameAndXmlToFile) {
    // The zeroed buffer is one byte longer than the size passed to gethostname, so the name is
    // terminated even if it is cut.
    char host[256] = {};
    ::gethostname(host, 255);
    // Read as a property, where the other members are called as methods.
    Variant name = fs->get("ComputerName");
    EXPECT_EQ(name.vt(), kt::VT_BSTR);
    EXPECT_EQ(name.toUtf8(), host);
    EXPECT_EQ(call("xmlToFile", Variant("http://x/y.xml"), Variant("C:\\y.xml")).toUtf8(), "");
    EXPECT_FALSE(fsys::exists(c / "y.xml"));
}

}  // namespace
