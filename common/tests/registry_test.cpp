/*
 * Checks the registry at two levels. RegistryData is exercised purely in memory: values are set,
 * turned into text, parsed back and compared. Registry is then run against files in a temporary
 * root, where edits must add up and a damaged file must be reported as a ComError.
 */
#include <gtest/gtest.h>

#include "common/comerror.h"
#include "common/registry.h"
#include "common/testing/testroot.h"

using namespace kt;

TEST(Registry, RoundTripsEveryValueTypeThroughRegedit4Text) {
    RegistryData d;
    // The empty name stands for the key's default value. Its quotes and backslash must be escaped
    // in the text, or parsing would end the string early.
    d.setValue("HKCU\\Software\\Kt\\Test", "", RegValue::sz("default \"quoted\" \\ back"));
    d.setValue("HKEY_CURRENT_USER\\Software\\Kt\\Test", "Count", RegValue::dw(0xDEADBEEF));
    RegValue bin;
    bin.type = RegValue::Binary;
    // The products pass 255 and wrap, for example 37 * 7 = 259 is stored as 3, so the bytes cover
    // low and high values.
    for (int i = 0; i < 60; ++i) bin.data.push_back(static_cast<std::uint8_t>(i * 7));
    d.setValue("HKCU\\Software\\Kt\\Test", "Bin", bin);
    RegValue exp;
    exp.type = RegValue::ExpandSz;
    exp.text = "%HOME%\\x";
    d.setValue("HKCU\\Software\\Kt\\Test", "Exp", exp);
    RegValue multi;
    multi.type = RegValue::MultiSz;
    multi.list = {"一", "two"};
    d.setValue("HKCU\\Software\\Kt\\Test", "Multi", multi);

    RegistryData back;
    back.parse(d.serialize("HKEY_CURRENT_USER"));
    // Key and value names are looked up in another case than they were written in.
    for (const char* name : {"", "count", "BIN", "Exp", "Multi"}) {
        EXPECT_EQ(back.value("hkcu\\software\\kt\\test", name), d.value("HKCU\\Software\\Kt\\Test", name)) << name;
    }
    EXPECT_EQ(back.value("HKCU\\Software\\Kt\\Test", "Count")->dword, 0xDEADBEEFu);
}

TEST(Registry, ClassesRootReadsUserOverMachine) {
    RegistryData d;
    // With only the machine entry present, HKCR falls back to it; once the user entry exists as
    // well, that one hides it.
    d.setValue("HKLM\\Software\\Classes\\A.B\\CLSID", "", RegValue::sz("machine"));
    EXPECT_EQ(d.value("HKCR\\A.B\\CLSID", "")->text, "machine");
    d.setValue("HKCU\\Software\\Classes\\A.B\\CLSID", "", RegValue::sz("user"));
    EXPECT_EQ(d.value("HKEY_CLASSES_ROOT\\a.b\\clsid", "")->text, "user");
    d.deleteTree("HKCR\\A.B");  // writes and deletes go to the machine part
    EXPECT_EQ(d.value("HKLM\\Software\\Classes\\A.B\\CLSID", ""), std::nullopt);
}

TEST(Registry, MalformedTextNamesTheLine) {
    // In order: no header, a value before any key, a dword that is not hexadecimal, a byte with a
    // single digit, and a name whose closing quote is not followed by an equals sign.
    const char* bad[] = {"not a registry", "REGEDIT4\n\n\"x\"=\"y\"\n", "REGEDIT4\n[K]\n\"a\"=dword:xyz\n",
                         "REGEDIT4\n[K]\n\"a\"=hex:1\n", "REGEDIT4\n[K]\n\"a=\"b\"\n"};
    for (const char* text : bad) {
        RegistryData d;
        EXPECT_THROW(d.parse(text), std::runtime_error) << text;
    }
}

TEST(Registry, EditsAreAtomicAndMalformedFilesAreReported) {
    test::TempRoot root;
    Registry reg(root.path());
    reg.edit([](RegistryData& d) { d.setValue("HKLM\\Software\\Kt", "v", RegValue::sz("1")); });
    // This edit must keep what the previous one stored; both values are read back below.
    reg.edit([](RegistryData& d) { d.setValue("HKCU\\Software\\Kt", "u", RegValue::dw(2)); });
    EXPECT_EQ(reg.value("HKLM\\Software\\Kt", "v")->text, "1");
    EXPECT_EQ(reg.value("HKCU\\Software\\Kt", "u")->dword, 2u);
    // The bad value stands on the third line of the file, the number the error text has to give.
    test::writeFile(root.path() / "system.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=garbage\n");
    try {
        reg.read();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.hr, REGDB_E_READREGDB);
        EXPECT_NE(e.description.find("line 3"), std::string::npos) << e.description;
    }
}
