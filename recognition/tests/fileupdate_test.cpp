// FileUpdate of the deployment's Ruvofiles.DLL: found where Wine would find it,
// called with the ANSI path, skipped when there is none.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/testing/testroot.h"
#include "recognition/fileupdate.h"

namespace kt::recognition {
namespace {

namespace fs = std::filesystem;

/// The paths the plug-in loaded from `file` has recorded so far.
std::vector<std::string> recorded(const fs::path& file) {
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!h) return {};
    auto fn = reinterpret_cast<const char* (*)(int*)>(::dlsym(h, "recordedPaths"));
    int size = 0;
    const char* data = fn ? fn(&size) : nullptr;
    std::vector<std::string> out;
    for (int i = 0, start = 0; data && i < size; ++i)
        if (data[i] == '\0') {
            out.emplace_back(data + start, data + i);
            start = i + 1;
        }
    ::dlclose(h);
    return out;
}

class FileUpdateTest : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("KT_ACP"); }
    fs::path system32() {
        const fs::path dir = mapPath("C:\\windows\\system32");
        fs::create_directories(dir);
        return dir;
    }
    test::TempRoot root;
};

TEST_F(FileUpdateTest, WithoutThePluginNothingIsCalled) {
    EXPECT_FALSE(FileUpdate("C:\\temp\\~Kt1.bmp"));
    system32();  // the folder alone changes nothing
    EXPECT_FALSE(FileUpdate("C:\\temp\\~Kt1.bmp"));
}

TEST_F(FileUpdateTest, ThePluginInSystem32GetsEachPathInTheAnsiCodePage) {
    // Wine finds a DLL whatever the case of its file name.
    const fs::path plugin = system32() / "ruvofiles.dll";
    fs::copy_file(KT_TEST_PLUGIN, plugin);
    ::setenv("KT_ACP", "GBK", 1);
    EXPECT_TRUE(FileUpdate("C:\\临时\\~Kt1.bmp"));
    EXPECT_TRUE(FileUpdate("/tmp/b.bmp"));
    const std::vector<std::string> expected = {"C:\\\xC1\xD9\xCA\xB1\\~Kt1.bmp", "/tmp/b.bmp"};
    EXPECT_EQ(recorded(plugin), expected);
}

TEST_F(FileUpdateTest, AFileThatIsNoLibraryIsSkipped) {
    // A Windows build of the plug-in copied over: it cannot be loaded here.
    test::writeFile(system32() / "Ruvofiles.DLL", "MZ\x90\x00 not an ELF object");
    EXPECT_FALSE(FileUpdate("C:\\temp\\~Kt1.bmp"));
    EXPECT_FALSE(FileUpdate("C:\\temp\\~Kt2.bmp"));
}

TEST_F(FileUpdateTest, System32ComesBeforeTheServersFolder) {
    const std::vector<fs::path> folders = fileUpdateFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], mapPath("C:\\windows\\system32"));
    // Here the "server" is the test program itself.
    EXPECT_EQ(folders[1], fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace kt::recognition
