// Shared fixture of the KtFileAccess tests: a private data root and temporary
// folder, the library and the scripting run time registered from this build, and
// the headless message-box record.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"

namespace fileaccesstest {

/// Sets an environment variable for the life of the object.
class EnvSetting {
public:
    EnvSetting(const char* name, std::string value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvSetting() {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

class FileAccessTest : public ::testing::Test {
protected:
    FileAccessTest() : m_tmp("TMPDIR", (m_root.path() / "usertemp").string()) {}

    void SetUp() override {
        std::filesystem::create_directories(m_root.path() / "usertemp");
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktscrrun.dll")), 0);
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("KtFileAccess.dll")), 0);
        boxes().clearAnswers();
        boxes().clearShown();
        fs = kt::createObject("KtFileAccess.KtFileSys");
        c = m_root.dir("drive_c");
        d = m_root.dir("drive_d");
        temp = m_root.path() / "usertemp";
    }

    static kt::forms::HeadlessBackend& boxes() { return *kt::forms::app().headless(); }

    kt::test::TempRoot m_root;
    EnvSetting m_tmp;
    kt::Ref<kt::Dispatch> fs;
    std::filesystem::path c, d, temp;  // drive C:, drive D:, the user's temporary folder
};

}  // namespace fileaccesstest
