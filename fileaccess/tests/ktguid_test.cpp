/*
 * Creates the generator by its registered name and checks the form and freshness of a hundred
 * results.
 */
#include <regex>
#include <set>

#include "common/variant.h"
#include "fileaccesstest.h"

namespace {

using fileaccesstest::FileAccessTest;

TEST_F(FileAccessTest, GetGuidGivesFreshUpperCaseHexDigits) {
    kt::Ref<kt::Dispatch> g = kt::createObject("KtFileAccess.KtGUID");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = g->call("GetGUID").toUtf8();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so one repeated GUID would leave 99.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
