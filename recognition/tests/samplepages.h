// The result window's tests load the first three pages of the sample scan.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "scanctl/testing/ktocrfixture.h"

namespace kt::recognition {

/// Pages 1 to 3 of the sample scan as the document `to` (tiffcp); fails the test
/// (fatally) when tiffcp does.
inline void writeSamplePages(const std::filesystem::path& to) {
    int status = 0;
    imaging::test::runCommand(
        "tiffcp " + imaging::test::quoted(scanctl::testing::sampleScan().string() + ",0,1,2") + " " + imaging::test::quoted(to),
        &status);
    ASSERT_EQ(status, 0);
}

}  // namespace kt::recognition
