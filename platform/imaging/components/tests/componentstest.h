// Shared fixture of the imaging component tests: a private data root with the
// server of this build registered, and calls by dispatch id.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/server.h"
#include "common/testing/testroot.h"

namespace kt::imaging::test {

class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktimaging.so")), 0);
        work = m_root.dir("drive_c") / "work";
        std::filesystem::create_directories(work);
    }

    static Variant get(const Ref<Dispatch>& object, DispId id) { return object->invoke(id, InvokeKind::PropertyGet, {}); }
    static void put(const Ref<Dispatch>& object, DispId id, Variant value) {
        Variant args[1] = {std::move(value)};
        object->invoke(id, InvokeKind::PropertyPut, args);
    }
    static Variant call(const Ref<Dispatch>& object, DispId id, std::vector<Variant> args = {}) {
        return object->invoke(id, InvokeKind::Method, args);
    }
    /// The automation error a call raises; fails the test when it raises none.
    template <class F>
    static ComError errorOf(F&& f) {
        try {
            f();
        } catch (const ComError& e) {
            return e;
        }
        ADD_FAILURE() << "no automation error";
        return {};
    }

    kt::test::TempRoot m_root;
    std::filesystem::path work;  // C:\work of the data root
};

}  // namespace kt::imaging::test
