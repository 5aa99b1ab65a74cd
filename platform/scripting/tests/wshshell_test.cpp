/*
 * Tests the shell object in two areas: RegRead, which must turn prepared registry values into
 * variants of the right type, and Run, which starts real programs with and without waiting for
 * them. Started programs are judged by their exit code, by the arguments a helper writes to a file
 * and by what they leave behind in /proc.
 */
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/registry.h"
#include "common/variant.h"
#include "scriptingtest.h"

namespace {

using namespace scriptingtest;
using kt::RegValue;
using kt::Variant;
namespace fs = std::filesystem;

class WshShellTest : public ScriptingTest {
protected:
    void SetUp() override {
        // Must come first, because it registers the server that provides WScript.Shell.
        ScriptingTest::SetUp();
        shell = kt::createObject("WScript.Shell");
    }
    kt::Ref<kt::Dispatch> shell;
};

TEST_F(WshShellTest, RegReadGivesEachValueTypeItsVariantType) {
    EnvSetting var("KT_SHELL_TEST_DIR", "/opt/kt");
    kt::Registry::current().edit([](kt::RegistryData& r) {
        const char* key = "HKEY_CURRENT_USER\\Software\\Kt\\Test";
        r.setValue(key, "", RegValue::sz("默认值"));
        r.setValue(key, "Name", RegValue::sz("扫描"));
        r.setValue(key, "Count", RegValue::dw(0xFFFFFFFEu));
        RegValue bin;
        bin.type = RegValue::Binary;
        bin.data = {0x00, 0xAB, 0x10};
        r.setValue(key, "Blob", bin);
        RegValue exp;
        exp.type = RegValue::ExpandSz;
        exp.text = "%KT_SHELL_TEST_DIR%\\bin;%NO_SUCH_VAR_KT%";
        r.setValue(key, "Path", exp);
        RegValue multi;
        multi.type = RegValue::MultiSz;
        multi.list = {"one", "二"};
        r.setValue(key, "List", multi);
        r.setValue("HKEY_LOCAL_MACHINE\\Software\\Classes\\Kt.Thing\\CLSID", "", RegValue::sz("{X}"));
    });
    auto read = [&](const char* path) { return shell->call("RegRead", {Variant(path)}); };

    EXPECT_EQ(read("HKCU\\Software\\Kt\\Test\\Name").toUtf8(), "扫描");
    EXPECT_EQ(read("hkey_current_user\\software\\kt\\test\\name").toUtf8(), "扫描");
    // A path ending in a backslash names the key itself and reads its default value, stored above
    // under the empty name.
    EXPECT_EQ(read("HKCU\\Software\\Kt\\Test\\").toUtf8(), "默认值");
    Variant count = read("HKCU\\Software\\Kt\\Test\\Count");
    EXPECT_EQ(count.vt(), kt::VT_I4);
    // The value comes back as a signed 32-bit number, so 0xFFFFFFFE (4294967294) reads as -2.
    EXPECT_EQ(count.i4(), -2);
    Variant blob = read("HKCU\\Software\\Kt\\Test\\Blob");
    ASSERT_TRUE(blob.isByteArray());
    EXPECT_EQ(blob.array()->byteData(), (std::vector<std::uint8_t>{0x00, 0xAB, 0x10}));
    // A variable that is not set stays in the text, percent signs included.
    EXPECT_EQ(read("HKCU\\Software\\Kt\\Test\\Path").toUtf8(), "/opt/kt\\bin;%NO_SUCH_VAR_KT%");
    Variant list = read("HKCU\\Software\\Kt\\Test\\List");
    ASSERT_EQ(list.type(), kt::VarType(kt::VT_ARRAY | kt::VT_VARIANT));
    ASSERT_EQ(list.array()->size(), 2u);
    EXPECT_EQ(list.array()->items()[1].toUtf8(), "二");
    // HKCR must show what was stored under HKEY_LOCAL_MACHINE\Software\Classes.
    EXPECT_EQ(read("HKCR\\Kt.Thing\\CLSID\\").toUtf8(), "{X}");
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE\\Software\\Classes\\Kt.Thing\\CLSID\\").toUtf8(), "{X}");
}

TEST_F(WshShellTest, RegReadOfAMissingPathIsAnErrorThatNamesIt) {
    // The misses differ in kind: a value, the default value of a key, a root without any key below
    // it, and a path under another root.
    for (const char* path : {"HKCU\\Software\\Kt\\Nothing\\Value", "HKLM\\Software\\Missing\\", "HKCU", "HKU\\x\\y"}) {
        try {
            shell->call("RegRead", {Variant(path)});
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // paths run.
            ADD_FAILURE() << path << " was read";
        } catch (const kt::ComError& e) {
            EXPECT_EQ(e.hr, kt::hresult(0x80070002)) << path;
            EXPECT_NE(e.description.find(path), std::string::npos) << e.description;
        }
    }
    EXPECT_EQ(hrOf([&] { shell->call("RegRead", {Variant("HKXX\\Software\\a")}); }), kt::hresult(0x80070002));
}

// A file that cannot be opened gives an empty list, which then fails the comparison in the caller.
std::vector<std::string> lines(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

TEST_F(WshShellTest, RunPassesArgumentsAsWindowsSplitsThemWithoutAShell) {
    // The output path goes into the command line without quotes, so it must not contain blanks. Of
    // the rest, c\"d arrives with a plain quote and "e\\" with one backslash, while $HOME, the
    // semicolon, the backquotes and > must arrive untouched, which a shell would not allow.
    const fs::path out = work / "args.txt";
    const std::string cmd = std::string("\"") + KT_ARGV_DUMP + "\" " + out.string() +
                            R"( "a b" c\"d "e\\" $HOME;echo `x` > C:\x\y)";
    Variant code = shell->call("Run", {Variant(cmd), Variant(std::int32_t(1)), Variant(true)});
    // The helper ends with 7 on success, so this shows that Run waited and returned the program's
    // own exit code.
    EXPECT_EQ(code.toI4(), 7);
    EXPECT_EQ(lines(out), (std::vector<std::string>{"a b", "c\"d", "e\\", "$HOME;echo", "`x`", ">", "C:\\x\\y"}));
}

TEST_F(WshShellTest, RunFindsProgramsOnPathAndDoesNotWait) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(shell->call("Run", {Variant("sleep 2")}).toI4(), 0);
    // The limit lies below the two seconds of sleep, so a Run that waited would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(hrOf([&] { shell->call("Run", {Variant("kt-no-such-program-here --x")}); }), kt::hresult(0x80070002));
    EXPECT_EQ(hrOf([&] { shell->call("Run", {Variant("")}); }), kt::hresult(0x80070002));
    const fs::path notExec = work / "data.txt";
    kt::test::writeFile(notExec, "not a program");
    // The file exists but is not executable, which must give access denied (5) and not file not
    // found (2).
    EXPECT_EQ(hrOf([&] { shell->call("Run", {Variant(notExec.string())}); }), kt::hresult(0x80070005));
}

// Children of this process that have ended but were not reaped.
int zombieChildren() {
    int zombies = 0;
    DIR* d = ::opendir("/proc");
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        std::size_t close = line.rfind(')');
        // The command name may itself contain blanks or parentheses, so the fields are read after
        // the last one: "12 (a) b) Z 7" gives state Z and parent 7.
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' && ppid == ::getpid()) {
            ++zombies;
        }
    }
    if (d) ::closedir(d);
    return zombies;
}

TEST_F(WshShellTest, FinishedProgramsLeaveNoZombies) {
    for (int i = 0; i < 20; ++i) shell->call("Run", {Variant("true")});
    int zombies = -1;
    // Ended programs may be reaped a little later, so this polls for up to 50 times 100 ms, about
    // five seconds. Starting at -1 forces at least one count.
    for (int tries = 0; tries < 50 && zombies != 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zombies = zombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
