// A multi-page TIFF document opened for reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/imaginglimits.h"
#include "imaging/pageinfo.h"

namespace kt::imaging {

namespace detail {
class ByteSource;
}

/// What open() does with a file that is damaged after its first pages (cut
/// short, a later page directory or strip table broken).
enum class DamagePolicy {
    /// Fail with Corrupt. Every operation that rewrites the document needs
    /// this, so that no page is ever dropped silently.
    Refuse,
    /// Open the pages before the first damaged one, read-only: damaged()
    /// tells, and DocumentWriter refuses to copy from such a document. A
    /// document whose first page is already damaged still fails.
    KeepReadablePages,
};

/// The pages of a TIFF file. open() reads every page directory and checks it
/// (sizes, strip counts, strip data inside the file), so a document that opens
/// can be decoded and copied page by page without surprises about its
/// structure. The file is read through one descriptor held for the
/// document's lifetime: replacing or deleting the file afterwards does not
/// change what this object sees.
///
/// Pages are numbered from 0. All const members may be called from several
/// threads at once; every decode uses its own libtiff handle.
class TiffDocument {
public:
    /// Opens and checks a file. Throws ImagingError: FileNotFound,
    /// AccessDenied, NotTiff (not a TIFF, or empty), Corrupt (truncated, no
    /// page, a directory or strip table that cannot be read, strips beyond the
    /// end of the file or claiming more bytes than it has). With
    /// DamagePolicy::KeepReadablePages, Corrupt is thrown only when not even
    /// the first page can be read; damage after it ends the page list instead.
    static std::shared_ptr<const TiffDocument> open(const std::filesystem::path& path,
                                                    const ImagingLimits& limits = {},
                                                    DamagePolicy damage = DamagePolicy::Refuse);
    /// The same for bytes in memory; `name` is used in messages.
    static std::shared_ptr<const TiffDocument> openBytes(std::vector<std::uint8_t> bytes,
                                                         const ImagingLimits& limits = {},
                                                         const std::string& name = "memory",
                                                         DamagePolicy damage = DamagePolicy::Refuse);

    ~TiffDocument();
    TiffDocument(const TiffDocument&) = delete;
    TiffDocument& operator=(const TiffDocument&) = delete;

    /// The path given to open(); empty for documents in memory.
    const std::filesystem::path& path() const { return m_path; }
    /// The name used in messages.
    const std::string& name() const { return m_name; }
    /// The pages that can be read: for a damaged document, those before the damage.
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    /// Whether the file goes on beyond pageCount() pages but the rest cannot
    /// be read (only ever true with DamagePolicy::KeepReadablePages). Such a
    /// document is for looking at: DocumentWriter::addPages refuses it.
    bool damaged() const { return !m_damage.empty(); }
    /// Why the rest cannot be read, as a sentence for an error text (the page
    /// where the damage starts and libtiff's reason); empty when not damaged().
    const std::string& damage() const { return m_damage; }
    /// Throws ImagingError(Corrupt) with damage() when the document is
    /// damaged(): for every caller about to write a document from it.
    void requireWhole() const;
    /// Throws ImagingError(PageOutOfRange).
    const PageInfo& page(int index) const;
    std::uint64_t fileSize() const;
    const ImagingLimits& limits() const { return m_limits; }

    /// Decodes a page into an image of its own type: 1-bit black and white,
    /// 2/4/8-bit gray, colour-mapped 1/2/4/8-bit, or 32-bit RGB for every other
    /// kind (16-bit gray becomes 8-bit). Throws ImagingError: PageOutOfRange,
    /// TooLarge (the image would exceed the memory cap), Corrupt (the page data
    /// cannot be decoded), Unsupported.
    Image decode(int index) const;

    /// The page reduced to fit maxWidth x maxHeight: the same image as
    /// decode(index).fitted(maxWidth, maxHeight, limits()), pixel for pixel.
    /// Black-and-white strip pages are decoded and reduced to gray a band of
    /// rows at a time, never holding the whole page (thumbnails of many pages
    /// at once); other pages go through decode. Throws what decode and
    /// Image::fitted throw.
    Image decodeFitted(int index, int maxWidth, int maxHeight) const;

    /// The bytes under the document, for the document writer's raw page copy.
    const std::shared_ptr<const detail::ByteSource>& source() const { return m_source; }

    /// Throws ImagingError(PageOutOfRange) unless first..first+count-1 are
    /// pages of this document and count >= 1. Any values may be given (the
    /// 64 bits hold a 32-bit page number turned into an index, or a sum of
    /// two ints); the text names the pages as given, counting from 1.
    void checkRange(std::int64_t first, std::int64_t count) const;

private:
    TiffDocument(std::shared_ptr<const detail::ByteSource> source, std::filesystem::path path, std::string name,
                 const ImagingLimits& limits);
    void readDirectories(DamagePolicy damage);
    void readPages();

    std::shared_ptr<const detail::ByteSource> m_source;
    std::filesystem::path m_path;
    std::string m_name;
    ImagingLimits m_limits;
    std::vector<PageInfo> m_pages;
    std::string m_damage;
};

}  // namespace kt::imaging
