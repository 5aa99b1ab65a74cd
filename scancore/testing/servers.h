// Test support for the controls built on the viewing core: the platform servers they
// place, registered into the test's data root.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/testroot.h"

namespace kt::scancore::test {

/// The servers of this tree that every control on the viewing core places.
inline const std::vector<std::string> kViewerServers = {"ktimgedit.so", "kttoolbar.so", "ktimaging.so", "ktthumbnail.so"};

/// Registers the server files `files` of this tree into the test's data root; a file
/// that does not register fails the test (fatally: check HasFatalFailure() after).
inline void registerServers(const std::vector<std::string>& files) {
    for (const std::string& f : files)
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile(f)), S_OK) << f;
}

/// kViewerServers followed by `more`.
inline std::vector<std::string> viewerServersAnd(std::initializer_list<const char*> more) {
    std::vector<std::string> all = kViewerServers;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

}  // namespace kt::scancore::test
