/*
 * Tests object creation from the registry entry to the live object. One test registers the real
 * test server with KT_REGSVR and lets KT_PROBE drive it in a process of its own, comparing the
 * printed lines. Others point a registration at unusable files and compare the error codes, or
 * block the registry itself. The last one works inside this process, with a registered class and a
 * hand-built ServerModule. Each test starts with its own TempRoot, so registrations do not carry
 * over between them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "common/comerror.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "counter.h"
#include "guids.h"

using namespace kt;
namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns its output. Standard error is merged in, so a failing assertion
// can show what the tool complained about.
std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen((cmd + " 2>&1").c_str(), "r"), ::pclose);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) out += buf;
    // The exit status is available only from pclose itself. Releasing the pointer first keeps its
    // deleter from closing the same stream again.
    int st = ::pclose(p.release());
    if (status) *status = WEXITSTATUS(st);
    return out;
}

// Turns the exception of a failed creation into its code so that it can be compared; S_OK means an
// object was created, and it is dropped at once.
HRESULT createError(const std::string& name) {
    try {
        createObject(name);
    } catch (const ComError& e) {
        return e.hr;
    }
    return S_OK;
}

}  // namespace

// The whole path: register with ktregsvr, create by ProgID in another process,
// drive it by name, unregister.
TEST(Server, RegisteredServerIsDrivenFromAnotherProcess) {
    test::TempRoot root;
    int status = -1;
    std::string out = run(std::string(KT_REGSVR) + " " + KT_TEST_SERVER, &status);
    ASSERT_EQ(status, 0) << out;
    // Read after the tool has ended, since the entries were written by that other process.
    RegistryData d = Registry::current().read();
    EXPECT_TRUE(d.keyExists("HKCR\\TypeLib\\" + kttest::kLibidTestServer.toString() + "\\1.0"));
    EXPECT_TRUE(d.keyExists("HKCR\\Interface\\" + kttest::kIidCounterV1.toString()));

    out = run(KT_PROBE, &status);
    EXPECT_EQ(status, 0) << out;
    // The probe sets the value to 40 and adds 1 * 2, giving 42; the next call adds 3 with the
    // default factor 1, giving 45.
    EXPECT_NE(out.find("add=42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("addDefault=45\n"), std::string::npos) << out;
    EXPECT_NE(out.find("swap=right,left\n"), std::string::npos) << out;
    EXPECT_NE(out.find("secret=hidden\n"), std::string::npos) << out;
    EXPECT_NE(out.find("older=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ask=from sink\n"), std::string::npos) << out;
    // The low word 0x35 is 53, the Visual Basic number for a file that is not found.
    EXPECT_NE(out.find("fail=800A0035 文件未找到\n"), std::string::npos) << out;

    out = run(std::string(KT_REGSVR) + " /u /s " + KT_TEST_SERVER, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(createError("KtTest.Counter"), CO_E_CLASSSTRING);
    d = Registry::current().read();
    EXPECT_FALSE(d.keyExists("HKCR\\CLSID\\" + kttest::kClsidCounter.toString()));
    EXPECT_FALSE(d.keyExists("HKCR\\TypeLib\\" + kttest::kLibidTestServer.toString()));
}

TEST(Server, BadRegistrationsGiveTheirErrors) {
    test::TempRoot root;
    // A name that leads to no CLSID and a CLSID that has no registration fail with different
    // codes.
    EXPECT_EQ(createError("No.Such.Thing"), CO_E_CLASSSTRING);
    EXPECT_EQ(createError("{00000000-1111-2222-3333-444444444444}"), REGDB_E_CLASSNOTREG);

    const std::string clsid = kttest::kClsidCounter.toString();
    // Ties a made-up ProgID to the Counter class and names the given file as its server. Each call
    // overwrites the path of the previous one, so the cases below differ only in the file.
    auto pointAt = [&](const std::string& file) {
        Registry::current().edit([&](RegistryData& d) {
            d.setValue("HKCR\\Fake.Thing\\CLSID", "", RegValue::sz(clsid));
            d.setValue("HKCR\\CLSID\\" + clsid + "\\InprocServer32", "", RegValue::sz(file));
        });
    };
    pointAt((root.path() / "missing.dll").string());
    EXPECT_EQ(createError("Fake.Thing"), CO_E_DLLNOTFOUND);
    test::writeFile(root.path() / "junk.dll", "not an ELF file");
    pointAt((root.path() / "junk.dll").string());
    EXPECT_EQ(createError("Fake.Thing"), CO_E_ERRORINDLL);
    pointAt(KT_REGSVR);  // an executable, no server entry points
    // The exact code is left open; what counts is that no object comes back.
    EXPECT_NE(createError("Fake.Thing"), S_OK);

    int status = 0;
    run(std::string(KT_REGSVR) + " /s " + (root.path() / "junk.dll").string(), &status);
    EXPECT_NE(status, 0);

    // This has to come last, because the damaged file makes later reads of this root fail.
    test::writeFile(root.path() / "system.reg", "garbage");
    EXPECT_EQ(createError("Fake.Thing"), REGDB_E_READREGDB);
}

TEST(Server, RegistrationFailuresReportSelfregCodes) {
    test::TempRoot root;
    // A data root that is a file cannot hold the registry.
    fs::path blocked = root.path() / "blocked";
    test::writeFile(blocked, "x");
    ::setenv("KT_ROOT", blocked.c_str(), 1);
    // The blocked root would stop the class entries as well, yet the code expected is the one for
    // the type library.
    EXPECT_EQ(test::registerServerFile(KT_TEST_SERVER), SELFREG_E_TYPELIB);
    ::setenv("KT_ROOT", root.path().c_str(), 1);
}

TEST(Server, InProcessClassesWinAndCountLiveObjects) {
    test::TempRoot root;
    // No registry entry is written in this test, so the objects below can come only from this
    // in-process registration.
    registerInProcess({kttest::kClsidCounter, "KtTest.Counter", "Counter", &kttest::Counter::info(),
                       [] { return Ref<Dispatch>(new kttest::Counter); }});
    Ref<Dispatch> c = createObject("kttest.counter");
    // A new Counter starts at 0 and the omitted factor defaults to 1, so the result is 0 + 2 * 1 =
    // 2.
    EXPECT_EQ(c->call("Add", {Variant(std::int32_t(2))}).i4(), 2);
    Ref<Dispatch> byId = createObject(kttest::kClsidCounter.toString());
    EXPECT_TRUE(byId);
    unregisterInProcess("KtTest.Counter");
    EXPECT_EQ(createError("KtTest.Counter"), CO_E_CLASSSTRING);

    // A module built by hand lets the class object functions be called directly, without loading a
    // library.
    ServerModule module{"x.dll", {}, {{kttest::kClsidCounter, "KtTest.Counter", "Counter", &kttest::Counter::info(),
                                       [] { return Ref<Dispatch>(new kttest::Counter); }}}};
    void* pv = nullptr;
    ASSERT_EQ(getClassObject(module, kttest::kClsidCounter, IID_IClassFactory, &pv), S_OK);
    Ref<ClassFactory> f(static_cast<ClassFactory*>(pv));
    // Gives up the reference that getClassObject handed out; f holds its own, which keeps the
    // factory usable below.
    f->release();
    {
        Ref<Dispatch> obj = f->createInstance();
        // The module must stay loaded while an object from its factory lives, here until the end
        // of the inner block.
        EXPECT_EQ(canUnloadNow(module), S_FALSE);
    }
    // c, byId and the factory f are still held at this point, and none of them keeps this module
    // loaded.
    EXPECT_EQ(canUnloadNow(module), S_OK);
    // This is the id of an interface, not of a class, so the module has nothing to offer for it.
    EXPECT_EQ(getClassObject(module, kttest::kIidCounter, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
}
