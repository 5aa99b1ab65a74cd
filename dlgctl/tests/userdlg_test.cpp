// UserDlg over the real common dialog component (headless answers) and a folder tree
// made by each test.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/comerror.h"
#include "common/paths.h"
#include "common/testing/testroot.h"
#include "dlgctl/guids.h"
#include "dlgctl/userdlg.h"
#include "platform/comdlg/module.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"

namespace kt::dlgctl {
namespace {

namespace fs = std::filesystem;
using kt::forms::app;

// Gives each test a new control, a new headless backend and its own folder tree under a temporary
// root. Members are destroyed in reverse order, so dlg goes before the tree and the root.
class UserDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        kt::comdlg::registerComDlgInProcess();
        // app() is shared by the tests, so the backend is replaced each time and the answers
        // queued in one test do not serve the next.
        app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        dlg = kt::Ref<UserDlg>(new UserDlg);
        // tree/ a.txt B.TXT c.tif readme sub.txt/ sub/(x.txt deep/(y.txt z.tif)) loop -> .
        tree = root.path() / "drive_c" / "tree";
        fs::create_directories(tree / "sub" / "deep");
        fs::create_directories(tree / "sub.txt");
        kt::test::writeFile(tree / "a.txt", "12345");
        kt::test::writeFile(tree / "B.TXT", "1");
        // The explicit length keeps the final zero byte, making the file four bytes long; the size
        // totals below count on that.
        kt::test::writeFile(tree / "c.tif", std::string("II*\0", 4));
        kt::test::writeFile(tree / "readme", "r");
        kt::test::writeFile(tree / "sub" / "x.txt", "xx");
        kt::test::writeFile(tree / "sub" / "deep" / "y.txt", "yyy");
        kt::test::writeFile(tree / "sub" / "deep" / "z.tif", "z");
        // Points at tree itself, so following it would lead straight back into the folder being
        // searched.
        fs::create_directory_symlink(".", tree / "loop");
        // Resolved from deep, "../.." is tree: a loop across several levels when the search starts
        // at tree.
        fs::create_directory_symlink("../..", tree / "sub" / "deep" / "up");
    }
    // Needs the backend installed by SetUp; with another kind of backend there would be no
    // headless one to dereference.
    kt::forms::HeadlessBackend& headless() { return *app().headless(); }
    std::string local(const std::string& rel) { return (tree / rel).string(); }

    kt::test::TempRoot root;
    fs::path tree;
    kt::Ref<UserDlg> dlg;
};

TEST_F(UserDlgTest, StripNulls) {
    // The length 7 is needed: without it the constructor would stop at the first null and there
    // would be nothing to strip.
    std::string s("abc\0def", 7);
    EXPECT_EQ(UserDlg::StripNulls(s), "abc");
    // The argument is taken by reference and shortened itself, not just the returned copy.
    EXPECT_EQ(s, "abc");
    std::string plain = "abc";
    EXPECT_EQ(UserDlg::StripNulls(plain), "abc");
    // Through dispatch the caller's variable is cut too.
    kt::Variant arg(std::string("x\0y", 3));
    EXPECT_EQ(dlg->call("StripNulls", {kt::Variant::byRef(&arg)}).toUtf8(), "x");
    EXPECT_EQ(arg.toUtf8(), "x");
}

// Covers the order of results, the three totals and the treatment of links in one recursive run.
TEST_F(UserDlgTest, RecursiveSearchFollowsTheTreeAndSkipsLinkLoops) {
    std::string path = tree.string();  // no final separator
    std::int16_t files = 0, dirs = 0;
    const double total = dlg->FindFilesAPI(path, "*.txt", files, dirs, true);
    // The call appends the missing separator to the caller's own string.
    EXPECT_EQ(path, tree.string() + "/");
    const std::vector<std::string> expected = {
        local("a.txt"), local("B.TXT"), local("sub.txt"),  // the folder matches as well
        local("sub/x.txt"), local("sub/deep/y.txt"),
    };
    EXPECT_EQ(dlg->collected(), expected);
    // Files and matching folders share this counter: four files and the folder sub.txt.
    EXPECT_EQ(files, 5);
    // loop, sub, sub.txt, then deep and its link up, which both lead back into folders
    // being searched and are counted but not entered.
    EXPECT_EQ(dirs, 5);
    // a.txt, B.TXT, x.txt and y.txt give 11 bytes; the folder sub.txt adds 0.
    EXPECT_EQ(total, 5 + 1 + 2 + 3);
    // The same with the final separator given.
    std::string again = tree.string() + "/";
    std::int16_t f2 = 0, d2 = 0;
    dlg->FindFilesAPI(again, "*.txt", f2, d2, true);
    EXPECT_EQ(again, tree.string() + "/");
    EXPECT_EQ(f2, 5);
}

// Runs the search as an automation caller would, with arguments by reference and a path whose case
// differs from the folder on disk.
TEST_F(UserDlgTest, WindowsPathsThroughTheDriveMapping) {
    kt::Variant path("C:\\TREE"), pattern("*.TIF"), files(std::int16_t(0)), dirs(std::int16_t(0)), all(true);
    const kt::Variant total = dlg->call("FindFilesAPI", {kt::Variant::byRef(&path), kt::Variant::byRef(&pattern),
                                                         kt::Variant::byRef(&files), kt::Variant::byRef(&dirs),
                                                         kt::Variant::byRef(&all)});
    // A Windows path gets a backslash, and the caller's spelling "TREE" is kept rather than the
    // disk's "tree".
    EXPECT_EQ(path.toUtf8(), "C:\\TREE\\");
    EXPECT_EQ(files.i2(), 2);
    // c.tif has four bytes and z.tif one.
    EXPECT_EQ(total.toR8(), 4 + 1);
    // c.tif comes first because a folder's own matches are recorded before its sub-folders are
    // entered.
    const std::vector<std::string> expected = {"C:\\TREE\\c.tif", "C:\\TREE\\sub\\deep\\z.tif"};
    EXPECT_EQ(dlg->collected(), expected);
}

// Each pattern runs on the top folder alone, so the expected names are direct entries of tree in
// case-insensitive order.
TEST_F(UserDlgTest, WildcardRulesOfTheSystem) {
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"?.txt", {"a.txt", "B.TXT"}},  // letters in either case
        {"*.", {"loop", "readme", "sub"}},
        {"a.*", {"a.txt"}},
        {"*b*", {"B.TXT", "sub", "sub.txt"}},
        {"readme.*", {"readme"}},
    };
    for (const auto& c : cases) {
        std::string path = tree.string();
        std::int16_t files = 0, dirs = 0;
        std::vector<std::string> found;
        // FindFilesAPI adds to the collection without emptying it, so only entries from this
        // position on belong to the current pattern.
        const auto before = dlg->collected().size();
        dlg->FindFilesAPI(path, c.pattern, files, dirs, false);
        for (std::size_t i = before; i < dlg->collected().size(); ++i)
            found.push_back(fs::path(dlg->collected()[i]).filename().string());
        EXPECT_EQ(found, c.names) << c.pattern;
        // Sub-folders are counted only in a recursive search, even when, as with "*b*", some of
        // them match.
        EXPECT_EQ(dirs, 0) << c.pattern;
    }
}

// Checks the joined listing for one folder, for a whole tree with links, and for folders that
// yield nothing.
TEST_F(UserDlgTest, FolderListingsJoinedWithSemicolons) {
    std::string dir = tree.string() + "/sub";
    const std::string one = dlg->getFilesFromDir(dir, false);
    // As with FindFilesAPI, the caller's string receives the final separator.
    EXPECT_EQ(dir, tree.string() + "/sub/");
    // Without iAll the sub-folder is an entry, its files are not listed.
    EXPECT_EQ(one, local("sub/deep") + ";" + local("sub/x.txt"));
    EXPECT_EQ(dlg->getFilesFromDir(dir, false), one);  // the collection is emptied first
    // With iAll the tree: the link "up" leads to tree/, which is searched once; its
    // "loop" and "sub" lead back into folders being searched and are listed, not entered.
    const std::string all = dlg->getFilesFromDir(dir, true);
    // The order is sub, then deep, then tree through the link. The search starts at sub here, so
    // tree is not yet open when "up" is reached and is entered this time.
    std::string expected = local("sub/deep") + ";" + local("sub/x.txt") + ";" + local("sub/deep/up") + ";" +
                           local("sub/deep/y.txt") + ";" + local("sub/deep/z.tif");
    // sub.txt is entered too but is empty, so it adds no entry beyond its own name.
    for (const char* n : {"a.txt", "B.TXT", "c.tif", "loop", "readme", "sub", "sub.txt"})
        expected += ";" + local("sub/deep/up/") + n;
    EXPECT_EQ(all, expected);
    fs::create_directory(tree / "empty");
    std::string empty = local("empty");
    EXPECT_EQ(dlg->getFilesFromDir(empty, true), "");
    std::string missing = local("missing");
    // A folder that does not exist gives the same empty text as an empty one, with no error.
    EXPECT_EQ(dlg->getFilesFromDir(missing, true), "");
}

// The child process reports through its exit status: 0 when open.txt was found and secret.txt was
// not.
TEST_F(UserDlgTest, UnreadableFoldersContributeNothing) {
    fs::create_directory(tree / "closed");
    kt::test::writeFile(tree / "closed" / "secret.txt", "s");
    kt::test::writeFile(tree / "open.txt", "o");
    fs::permissions(tree / "closed", fs::perms::none);
    // Root reads every folder: the search runs as nobody in a child process.
    const pid_t child = ::fork();
    // The child leaves through _exit on each path shown here, so it does not return into the test
    // framework or destroy the fixture that the parent still uses.
    if (child == 0) {
        // The group goes first, because after giving up the root user the process may no longer
        // change it. An ordinary user skips this, as the closed folder already shuts out its
        // owner.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string path = tree.string();
        std::int16_t files = 0, dirs = 0;
        dlg->FindFilesAPI(path, "*.txt", files, dirs, true);
        bool sawSecret = false, sawOpen = false;
        for (const auto& f : dlg->collected()) {
            sawSecret = sawSecret || f.find("secret") != std::string::npos;
            sawOpen = sawOpen || f.find("open.txt") != std::string::npos;
        }
        ::_exit(sawSecret ? 1 : sawOpen ? 0 : 2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // Restored before the assertions, since a failing ASSERT_TRUE returns at once and would leave
    // a folder whose content an ordinary user cannot delete.
    fs::permissions(tree / "closed", fs::perms::owner_all);
    // WEXITSTATUS has meaning only for a child that exited normally, so this must hold first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the closed folder was read, 2: the search stopped, 3: no user nobody";
}

TEST_F(UserDlgTest, CountersOverflowAt32767) {
    std::string path = tree.string();
    // One below the limit: a.txt brings the counter to 32767 and B.TXT, the next match, raises the
    // error.
    std::int16_t files = 32766, dirs = 0;
    EXPECT_EQ(kt::test::errorOf([&] { dlg->FindFilesAPI(path, "*.txt", files, dirs, true); }),
              kt::vbErrorHr(kt::vberr::Overflow));
}

// Checks that several chosen files come back as full paths joined by semicolons, while the
// dialog's own FileName keeps a different form.
TEST_F(UserDlgTest, MultiFileSelection) {
    fs::create_directories(root.path() / "drive_c" / "d");
    for (const char* n : {"a.txt", "b.txt", "年 报.txt"}) kt::test::writeFile(root.path() / "drive_c" / "d" / n, "x");
    headless().pushAnswer(std::vector<std::string>{"C:\\d\\a.txt", "C:\\d\\b.txt"});
    EXPECT_EQ(dlg->showMultiFile(), "C:\\d\\a.txt;C:\\d\\b.txt");
    const auto& box = headless().shown().back();
    EXPECT_EQ(box.text, "All Files|*.*|");
    // Tests a single bit, so other flags may be set beside it.
    EXPECT_EQ(dlg->commDlg().get("Flags").i4() & 512, 512);
    // The dialog lists the folder once, then the bare names, each followed by a blank;
    // showMultiFile has to rebuild the full paths.
    EXPECT_EQ(dlg->commDlg().get("FileName").toUtf8(), "C:\\d a.txt b.txt ");
    headless().pushAnswer(std::vector<std::string>{"C:\\d\\a.txt"});
    EXPECT_EQ(dlg->showMultiFile(), "C:\\d\\a.txt");
    // An empty answer stands for a cancelled dialog and yields an empty text, not the previous
    // selection.
    headless().pushAnswer(std::string());
    EXPECT_EQ(dlg->showMultiFile(), "");
    // A name with a blank in it stays one name.
    headless().pushAnswer(std::vector<std::string>{"C:\\d\\年 报.txt", "C:\\d\\b.txt"});
    // In a blank-separated list this name would look like two, so splitting at each blank would
    // fail here.
    EXPECT_EQ(dlg->showMultiFile(), "C:\\d\\年 报.txt;C:\\d\\b.txt");
}

// Follows the control's properties into the dialog component and back, then tries the colour and
// folder dialogs and an error.
TEST_F(UserDlgTest, DialogPropertiesAndFolderPicker) {
    dlg->put("Filter", kt::Variant("TIFF files (*.tif)|*.tif|"));
    dlg->put("DefaultEx", kt::Variant("tif"));
    EXPECT_EQ(dlg->commDlg().get("DefaultExt").toUtf8(), "tif");
    headless().pushAnswer(std::string("C:\\out\\page"));
    dlg->call("ShowSave");
    // The answer had no extension, so ".tif" comes from the DefaultEx value set above.
    EXPECT_EQ(dlg->get("FileName").toUtf8(), "C:\\out\\page.tif");
    headless().pushAnswer(0x00FF00);
    // No result is compared; the step passes if the call raises no error.
    dlg->call("ShowColor");
    // The folder picker: cancelled, then a local folder handed back as a Windows path.
    headless().pushAnswer(std::string());
    EXPECT_EQ(dlg->call("ShowDir").toUtf8(), "");
    EXPECT_EQ(headless().shown().back().text, "请选择一个目录");
    headless().pushAnswer(tree.string());
    // The answer was a host path below drive_c and returns as its drive C form.
    EXPECT_EQ(dlg->call("ShowDir").toUtf8(), "C:\\tree");
    kt::Variant hwnd(std::int32_t(0)), prompt("选择保存位置");
    headless().pushAnswer(std::string("D:\\归档"));
    // An answer that is already a Windows path comes back unchanged.
    EXPECT_EQ(dlg->call("BrowseForFolder", {kt::Variant::byRef(&hwnd), kt::Variant::byRef(&prompt)}).toUtf8(),
              "D:\\归档");
    // The dialog component's errors reach the host.
    dlg->put("Filter", kt::Variant("no patterns"));
    // Only the presence of an error is checked, not its code.
    EXPECT_NE(kt::test::errorOf([&] { dlg->call("ShowOpen"); }), 0);
}

// Guards what existing callers bind to: the older interface ids and the sequence of members.
TEST_F(UserDlgTest, EarlierInterfaceIdsAndMemberOrder) {
    // Each id must lead to the same object, compared as its Object base.
    for (const auto& iid : {kIidUserDlg, kIidUserDlgV1, kIidUserDlgV2, kIidUserDlgV3})
        EXPECT_EQ(dlg->queryInterface(iid), static_cast<kt::Object*>(dlg.get()));
    std::vector<std::string> order;
    // Neighbouring entries with one name count once. A name that returned later in the table would
    // be listed twice and fail the comparison.
    for (const auto& m : UserDlg::info().members)
        if (order.empty() || order.back() != m.name) order.push_back(m.name);
    const std::vector<std::string> expected = {"FileName", "Filter", "DefaultEx", "ShowOpen", "ShowSave",
                                               "ShowColor", "showMultiFile", "StripNulls", "FindFilesAPI",
                                               "getFilesFromDir", "BrowseForFolder", "ShowDir"};
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace kt::dlgctl
