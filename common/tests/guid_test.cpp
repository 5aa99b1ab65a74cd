/*
 * Checks how Guid reads and writes its text form, and scans the source tree for fixed identifiers
 * used twice. The second test reads each guids.h under KT_SOURCE_DIR as plain text, so an
 * identifier counts even when no compiled code uses it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "common/guid.h"
#include "common/text.h"

using namespace kt;

TEST(Guid, ParsesAndFormatsLikeStringFromGuid2) {
    Guid g = Guid::of("{07afa6f6-e053-4ad7-bc05-4167407afd25}");
    EXPECT_EQ(g.toString(), "{07AFA6F6-E053-4AD7-BC05-4167407AFD25}");
    EXPECT_EQ(Guid::parse("07AFA6F6-E053-4AD7-BC05-4167407AFD25"), g);
    // The last group is one digit short here; on the next line it has its twelve characters, but Z
    // is not a hexadecimal digit.
    EXPECT_FALSE(Guid::parse("{07AFA6F6-E053-4AD7-BC05-4167407AFD2}"));
    EXPECT_FALSE(Guid::parse("{07AFA6F6-E053-4AD7-BC05-4167407AFDZ5}"));
    std::set<Guid> many;
    for (int i = 0; i < 1000; ++i) many.insert(Guid::generate());
    EXPECT_EQ(many.size(), 1000u);
}

// Every fixed identifier of the project lives in a guids.h; no two may be equal.
TEST(Guid, NoTwoFixedIdentifiersOfTheProjectAreEqual) {
    namespace fs = std::filesystem;
    const std::regex literal("\\{?([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\}?");
    std::map<std::string, std::string> seen;
    int files = 0;
    for (auto it = fs::recursive_directory_iterator(KT_SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
        // A search from position 0 can match only at the start of the name, so "build" and
        // "build-debug" are both skipped.
        if (it->is_directory() && (it->path().filename().string().rfind("build", 0) == 0 || it->path().filename() == ".git")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() != "guids.h") continue;
        ++files;
        std::ifstream f(it->path());
        std::string line;
        int n = 0;
        while (std::getline(f, line)) {
            ++n;
            for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                // Group 1 leaves out the braces, and upper case makes two spellings of one
                // identifier collide.
                const std::string id = kt::toUpperAscii((*m)[1].str());
                std::string where = it->path().string() + ":" + std::to_string(n);
                // When the id is already present, emplace keeps the old entry, so pos->second is
                // the earlier place.
                auto [pos, fresh] = seen.emplace(id, where);
                EXPECT_TRUE(fresh) << id << " at " << where << " repeats " << pos->second;
            }
        }
    }
    // Without this, a tree with no guids.h at all would pass.
    EXPECT_GE(files, 1);
}
