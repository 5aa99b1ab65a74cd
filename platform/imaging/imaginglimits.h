// Limits that keep hostile or broken files from exhausting memory.
#pragma once

#include <cstdint>

namespace kt::imaging {

/// The largest block of memory one engine operation may ask for. Decoding,
/// rotating or copying a page that would need more fails with
/// ErrorCode::TooLarge before anything is allocated. libtiff is given the same
/// cap for its own buffers.
struct ImagingLimits {
    static constexpr std::uint64_t kDefaultMaxAllocBytes = std::uint64_t{1} << 30;  // 1 GiB

    std::uint64_t maxAllocBytes = kDefaultMaxAllocBytes;
};

}  // namespace kt::imaging
