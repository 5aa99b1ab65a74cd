// For the benchmarks that place components created from the servers of the build
// tree: a data root of their own with those servers registered.
#pragma once

#include <initializer_list>
#include <memory>

#include "common/testing/testroot.h"

namespace kt::bench {

/// A data root of the benchmark's own with `servers` (files of the build tree's
/// server folder) registered in it; it ends with the pointer.
inline std::unique_ptr<kt::test::TempRoot> rootWithServers(std::initializer_list<const char*> servers) {
    auto root = std::make_unique<kt::test::TempRoot>();
    for (const char* f : servers) kt::test::registerServerFile(kt::test::serverFile(f));
    return root;
}

}  // namespace kt::bench
