// The values of the runtime (strings, variants, conversions) know objects only
// through the seam that variant.h declares: none of their files includes the
// dispatch layer or anything above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(Layers, ValuesDoNotIncludeTheDispatchLayer) {
    const std::filesystem::path common = std::filesystem::path(KT_SOURCE_DIR) / "common";
    const char* values[] = {"bstr.h", "bstr.cpp", "variant.h", "variant.cpp", "convert.h", "convert.cpp",
                            "text.h", "text.cpp", "types.h", "object.h", "object.cpp", "comerror.h", "comerror.cpp"};
    const std::regex above(R"(#include\s+"(common/)?(dispatch|server|registry)\.h")");
    for (const char* file : values) {
        std::ifstream in(common / file);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            EXPECT_FALSE(std::regex_search(line, above)) << file << ":" << n << ": " << line;
        }
    }
}

}  // namespace
