// Shared fixture of the scripting stand-in tests: a private data root with
// ktscrrun.dll registered, and small helpers for late-bound calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/comerror.h"
#include "common/server.h"
#include "common/testing/testroot.h"

namespace scriptingtest {

inline kt::Ref<kt::Dispatch> obj(const kt::Variant& v) { return kt::Ref<kt::Dispatch>(v.dispatch()); }

/// The HRESULT a call throws, or S_OK.
inline kt::HRESULT hrOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const kt::ComError& e) {
        return e.hr;
    }
    return kt::S_OK;
}

inline kt::HRESULT vb(int number) { return kt::vbErrorHr(number); }

/// Sets an environment variable for the life of the object.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        ::setenv(name, value, 1);
    }
    ~EnvSetting() {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

class ScriptingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktscrrun.dll")), 0);
        fso = kt::createObject("Scripting.FileSystemObject");
        work = m_root.dir("drive_c/work");
    }

    kt::test::TempRoot m_root;
    kt::Ref<kt::Dispatch> fso;
    std::filesystem::path work;  // C:\work
};

}  // namespace scriptingtest
