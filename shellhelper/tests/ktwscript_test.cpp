#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/registry.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "common/variant.h"

namespace {

using kt::Variant;
namespace fs = std::filesystem;

class KtwscriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktscrrun.dll")), 0);
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("Ktwscript.dll")), 0);
        ws = kt::createObject("KtWshell.Ktwscript");
    }
    // Calls a member as a page does: the argument by reference.
    Variant call(const char* member, Variant arg) { return ws->call(member, {Variant::byRef(&arg)}); }

    kt::test::TempRoot m_root;
    kt::Ref<kt::Dispatch> ws;
};

TEST_F(KtwscriptTest, RegReadReturnsTheShellObjectsValueUnchanged) {
    kt::Registry::current().edit([](kt::RegistryData& r) {
        r.setValue("HKEY_LOCAL_MACHINE\\Software\\Kt\\Setup", "Path", kt::RegValue::sz("C:\\Kt\\扫描"));
        r.setValue("HKEY_LOCAL_MACHINE\\Software\\Kt\\Setup", "Level", kt::RegValue::dw(3));
    });
    Variant path = call("RegRead", Variant("HKLM\\Software\\Kt\\Setup\\Path"));
    EXPECT_EQ(path.vt(), kt::VT_BSTR);
    EXPECT_EQ(path.toUtf8(), "C:\\Kt\\扫描");
    Variant level = call("RegRead", Variant("HKEY_LOCAL_MACHINE\\Software\\Kt\\Setup\\Level"));
    EXPECT_EQ(level.vt(), kt::VT_I4);
    EXPECT_EQ(level.i4(), 3);
    try {
        call("RegRead", Variant("HKLM\\Software\\Kt\\Setup\\Missing"));
        ADD_FAILURE() << "a missing value must raise";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.hr, kt::hresult(0x80070002));
        EXPECT_NE(e.description.find("HKLM\\Software\\Kt\\Setup\\Missing"), std::string::npos) << e.description;
    }
}

TEST_F(KtwscriptTest, RunStartsTheProgramAndReturnsEmptyAtOnce) {
    const fs::path marker = m_root.path() / "started by run";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(call("run", Variant("sleep 2")).isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(call("run", Variant("touch \"" + marker.string() + "\"")).isEmpty());
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(marker));
    try {
        call("run", Variant("kt-no-such-program"));
        ADD_FAILURE() << "a program that cannot be started must raise";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.hr, kt::hresult(0x80070002));
    }
}

// A shell object that counts its instances, to see what each call creates and
// releases, including on the error path.
class CountingShell : public kt::Dispatch {
public:
    static inline int created = 0;
    static inline int alive = 0;
    CountingShell() { ++created, ++alive; }
    ~CountingShell() override { --alive; }
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t =
            kt::Members<CountingShell>("IWshShell", kt::Guid::of("{B0ADB0B8-0EDA-4207-A3C4-B138D5844B02}"))
                .method("RegRead", 1, {kt::in("Name", kt::VT_BSTR)}, kt::VT_VARIANT,
                        [](CountingShell&, kt::Args a) {
                            if (a[0].bstr().utf8() == "fail") kt::raise(kt::hresult(0x80070002), "gone");
                            return Variant(std::int32_t(alive));
                        })
                .method("Run", 2, {kt::in("Command", kt::VT_BSTR)}, kt::VT_I4,
                        [](CountingShell&, kt::Args) { return Variant(std::int32_t(0)); })
                .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }
};

TEST_F(KtwscriptTest, EachCallHasItsOwnShellObject) {
    kt::registerInProcess({kt::Guid::generate(), "WScript.Shell", "WshShell", &CountingShell::info(),
                           [] { return kt::Ref<kt::Dispatch>(new CountingShell); }});
    EXPECT_EQ(call("RegRead", Variant("x")).toI4(), 1);  // one shell object alive during the call
    EXPECT_EQ(call("RegRead", Variant("y")).toI4(), 1);
    EXPECT_TRUE(call("run", Variant("anything")).isEmpty());
    EXPECT_THROW(call("RegRead", Variant("fail")), kt::ComError);
    EXPECT_EQ(CountingShell::created, 4);
    EXPECT_EQ(CountingShell::alive, 0);
    kt::unregisterInProcess("WScript.Shell");
}

}  // namespace
