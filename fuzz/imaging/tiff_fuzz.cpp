// Fuzz entry of the document engine: arbitrary bytes read as a bitmap and
// opened as a TIFF (keeping the readable pages of a damaged one), every page
// (up to four) decoded, reduced, turned and cut,
// the pages copied raw into a new document that must open again with the
// same page count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/bmpfile.h"
#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

using namespace kt::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImagingLimits limits;
    limits.maxAllocBytes = std::uint64_t{64} << 20;
    try {
        decodeBmp(data, size, limits);  // the bitmaps the engine reads back
    } catch (const ImagingError&) {
    }
    std::shared_ptr<const TiffDocument> document;
    try {
        document = TiffDocument::openBytes(std::vector<std::uint8_t>(data, data + size), limits, "input",
                                           DamagePolicy::KeepReadablePages);
    } catch (const ImagingError&) {
        return 0;  // refused cleanly
    }
    const int pages = std::min(document->pageCount(), 4);
    for (int i = 0; i < pages; ++i) {
        try {
            Image page = document->decode(i);
            Image small = page.fitted(48, 48, limits);
            Image turned = small.rotated(7.5, Rgb::white(), limits).cropped({2, 2, 40, 40}, Rgb::white(), limits);
            encodeBmp(turned);
            encodeBmp(small.rotated(QuarterTurn::Cw90, limits));
        } catch (const ImagingError&) {
        }
    }
    // A damaged document is refused by the strict open and by the writer.
    if (document->damaged()) {
        bool refused = false;
        try {
            TiffDocument::openBytes(std::vector<std::uint8_t>(data, data + size), limits, "strict");
        } catch (const ImagingError&) {
            refused = true;
        }
        if (!refused) std::abort();
    }
    // A raw copy of pages that opened must itself open: a page operation may
    // never turn a readable document into an unreadable one.
    std::vector<std::uint8_t> copy;
    try {
        DocumentWriter writer(limits);
        writer.addPages(document, 0, pages);
        if (document->damaged()) std::abort();
        copy = writer.toBytes();
    } catch (const ImagingError&) {
        return 0;
    }
    if (document->damaged()) return 0;
    try {
        if (TiffDocument::openBytes(std::move(copy), limits, "copy")->pageCount() != pages) std::abort();
    } catch (const ImagingError&) {
        std::abort();
    }
    return 0;
}
