/*
 * Rebuilds a TIFF file for each edit instead of patching it in place. The multi-page edits reject
 * a bad count, open the documents, check the page ranges, then queue spans of old and new pages on
 * a DocumentWriter in their final order. Nothing touches the target until write, the last step, so
 * a failed check leaves it alone. Spans are half-open and zero-based, and an empty one adds
 * nothing, which lets edits at the first or last page run through the same code.
 */
#include "imaging/pageedit.h"

#include <string>

#include "imaging/documentwriter.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {

namespace {

// Called before any file is opened. Without it a count of 0 would pass through addSpan as a silent
// no-op, and a negative one would put first + count before first, so the two outer spans would
// overlap.
void requireCount(std::int64_t count) {
    if (count < 1)
        throw ImagingError(ErrorCode::InvalidArgument, "the page count must be at least 1, not " + std::to_string(count));
}

// Adds pages [first, end) of the document, if any. Only called with bounds
// that checkRange has accepted, so both fit the document's int page numbers.
void addSpan(DocumentWriter& writer, const std::shared_ptr<const TiffDocument>& document, std::int64_t first,
             std::int64_t end) {
    // The subtraction gives the length because end is exclusive: first 5 and end 10 add pages 5 to
    // 9.
    if (end > first) writer.addPages(document, static_cast<int>(first), static_cast<int>(end - first));
}

// The writer only borrows the caller's image; it does not outlive the call.
std::shared_ptr<const Image> borrow(const Image& image) {
    // The empty deleter keeps the last shared_ptr from deleting an image that the caller owns.
    return std::shared_ptr<const Image>(&image, [](const Image*) {});
}

}  // namespace

// Keeps what lies on either side of the gap. For 10 pages with first 3 and count 2 the spans are
// [0, 3) and [5, 10).
void deletePages(const std::filesystem::path& file, std::int64_t first, std::int64_t count,
                 const ImagingLimits& limits) {
    requireCount(count);
    auto document = TiffDocument::open(file, limits);
    document->checkRange(first, count);
    // The range has been accepted by now, so a count equal to the page count can only mean the
    // whole file.
    if (count == document->pageCount())
        throw ImagingError(ErrorCode::InvalidArgument, "deleting every page would leave \"" + file.string() +
                                                           "\" without pages; remove the file instead");
    DocumentWriter writer(limits);
    addSpan(writer, document, 0, first);
    addSpan(writer, document, first + count, document->pageCount());
    writer.write(file);
}

// The source may be the target itself, since both are read as they were before the write. With 5
// pages, first 1, sourceFirst 3 and count 2, the result is old pages 0, 3, 4, 3, 4.
void replacePages(const std::filesystem::path& file, std::int64_t first, const std::filesystem::path& source,
                  std::int64_t sourceFirst, std::int64_t count, const ImagingLimits& limits) {
    requireCount(count);
    auto document = TiffDocument::open(file, limits);
    auto from = TiffDocument::open(source, limits);
    document->checkRange(first, count);
    from->checkRange(sourceFirst, count);
    DocumentWriter writer(limits);
    addSpan(writer, document, 0, first);
    addSpan(writer, from, sourceFirst, sourceFirst + count);
    addSpan(writer, document, first + count, document->pageCount());
    writer.write(file);
}

void insertPages(const std::filesystem::path& file, std::int64_t before, const std::filesystem::path& source,
                 std::int64_t sourceFirst, std::int64_t count, const ImagingLimits& limits) {
    requireCount(count);
    auto document = TiffDocument::open(file, limits);
    auto from = TiffDocument::open(source, limits);
    // Tested by hand because before is a position between pages and may equal the page count, one
    // past the last page. The message adds 1 to turn the index into a page number.
    if (before < 0 || before > document->pageCount())
        throw ImagingError(ErrorCode::PageOutOfRange, "pages cannot be inserted before page " +
                                                          std::to_string(before + 1) + " of \"" + file.string() +
                                                          "\" (" + std::to_string(document->pageCount()) + " pages)");
    from->checkRange(sourceFirst, count);
    DocumentWriter writer(limits);
    addSpan(writer, document, 0, before);
    addSpan(writer, from, sourceFirst, sourceFirst + count);
    addSpan(writer, document, before, document->pageCount());
    writer.write(file);
}

// Opens the target just to learn its page count, which as an insert position leaves the span after
// the new pages empty.
void appendPages(const std::filesystem::path& file, const std::filesystem::path& source, std::int64_t sourceFirst,
                 std::int64_t count, const ImagingLimits& limits) {
    requireCount(count);
    auto document = TiffDocument::open(file, limits);
    insertPages(file, document->pageCount(), source, sourceFirst, count, limits);
}

void replacePage(const std::filesystem::path& file, std::int64_t index, const Image& image,
                 const ImagingLimits& limits) {
    auto document = TiffDocument::open(file, limits);
    document->checkRange(index, 1);
    DocumentWriter writer(limits);
    addSpan(writer, document, 0, index);
    writer.addImage(borrow(image));
    addSpan(writer, document, index + 1, document->pageCount());
    writer.write(file);
}

// The target is not opened as a document, so it need not exist or hold a TIFF.
void writeImage(const std::filesystem::path& file, const Image& image, const ImagingLimits& limits) {
    DocumentWriter writer(limits);
    writer.addImage(borrow(image));
    writer.write(file);
}

}  // namespace kt::imaging
