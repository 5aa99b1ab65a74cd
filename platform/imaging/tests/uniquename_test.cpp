/*
 * Checks uniqueFileName() in real temporary folders, both the form and freshness of its names and
 * the error codes it throws for bad input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fixtures.h"
#include "imaging/uniquename.h"

namespace kt::imaging {
namespace {

TEST(UniqueNameTest, GivesUnusedNamesWithPrefixAndExtension) {
    test::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name = uniqueFileName(dir.path(), "~KT", i % 2 ? "tif" : ".tif");
        // Prefix 3, unique part 8, extension 4: "tif" and ".tif" must both end up with exactly one
        // dot.
        ASSERT_EQ(name.size(), 3u + 8u + 4u) << name;
        EXPECT_EQ(name.substr(0, 3), "~KT");
        EXPECT_EQ(name.substr(name.size() - 4), ".tif");
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / name));
        // Creating the file makes the name taken, so later rounds must avoid it.
        std::ofstream(dir / name) << "x";  // used from now on
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    // An empty extension adds no dot: 3 + 8 = 11.
    EXPECT_EQ(uniqueFileName(dir.path(), "~Kt", "").size(), 11u);
}

TEST(UniqueNameTest, RejectsMissingFoldersAndPaths) {
    test::TempDir dir;
    auto code = [](auto&& call) {
        try {
            call();
        } catch (const ImagingError& e) {
            return e.code();
        }
        // Reached only when nothing was thrown; no case below expects this code.
        return ErrorCode::Cancelled;
    };
    EXPECT_EQ(code([&] { uniqueFileName(dir / "missing", "~Kt", "bmp"); }), ErrorCode::FileNotFound);
    EXPECT_EQ(code([&] { uniqueFileName(dir.path(), "../~Kt", "bmp"); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(code([&] { uniqueFileName(dir.path(), "~Kt", "b\\mp"); }), ErrorCode::InvalidArgument);
}

}  // namespace
}  // namespace kt::imaging
