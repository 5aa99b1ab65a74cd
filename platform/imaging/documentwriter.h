// Composes a multi-page TIFF from pages of open documents and new images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "imaging/image.h"
#include "imaging/imaginglimits.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {

namespace detail {
class OutputStream;
}

/// Collects pages, then writes them as one TIFF file.
///
/// A page taken from a document is copied raw: its compressed strips or
/// tiles and its tags go into the new file unchanged, as `tiffcp` and
/// `tiffsplit` copy them, so a G4 or JPEG page is never re-encoded. The
/// exceptions are the pages whose PageInfo::rawCopy is false (old-style
/// JPEG, broken strip sizes): they are decoded and written as new images, and
/// one that cannot be decoded fails the write. A page given as an image is encoded in
/// its own type: 1-bit pages in CCITT G4, gray, palette and colour pages with
/// lossless Deflate.
///
/// Pages added after every page of one document, in its order, are appended to
/// a copy of that document's file: the old pages keep their directories too.
///
/// write() goes through a temporary file in the target's folder that is
/// flushed to disk and renamed over the target, so the target is either the
/// old file or the complete new one. The source documents may be the target
/// itself: they read through descriptors opened before the write.
class DocumentWriter {
public:
    explicit DocumentWriter(const ImagingLimits& limits = {});
    ~DocumentWriter();
    DocumentWriter(DocumentWriter&&) noexcept;
    DocumentWriter& operator=(DocumentWriter&&) noexcept;

    /// Adds pages first..first+count-1 of a document. Throws PageOutOfRange,
    /// or Corrupt for a document that is damaged() (opened with
    /// DamagePolicy::KeepReadablePages): its lost pages would go unnoticed.
    void addPages(std::shared_ptr<const TiffDocument> document, int first, int count = 1);
    /// Adds a new page. Throws InvalidArgument for an empty image.
    void addImage(std::shared_ptr<const Image> image);
    void addImage(Image image);
    int pageCount() const { return static_cast<int>(m_pages.size()); }

    /// Writes the pages to `target` atomically. Throws ImagingError: InvalidArgument
    /// (no pages), FileNotFound/AccessDenied (the folder), DiskFull or
    /// WriteFailed (the target is unchanged), Corrupt (a source page cannot be read).
    void write(const std::filesystem::path& target) const;
    /// The same file as bytes.
    std::vector<std::uint8_t> toBytes() const;

private:
    struct RawPage {
        std::shared_ptr<const TiffDocument> document;
        int index;
    };
    using Page = std::variant<RawPage, std::shared_ptr<const Image>>;
    class Encoder;
    void writeTo(detail::OutputStream& output, const std::string& name) const;
    /// n when the pages begin with all n pages of one document in order and more follow, else 0.
    int wholeDocumentPrefix() const;
    /// Copies that document's file and appends the other pages; false (nothing
    /// written) when its layout does not allow it.
    bool appendTo(detail::OutputStream& output, const std::string& name, int prefix) const;

    ImagingLimits m_limits;
    std::vector<Page> m_pages;
};

}  // namespace kt::imaging
