// A small PDF writer: pages that show images, for printing scanned documents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kt::printer {

/// One image XObject as it goes into the file. `data` is already encoded for
/// `filter` ("" for none): CCITT G4 data for /CCITTFaxDecode, a JPEG stream for
/// /DCTDecode; raw pixel rows given with `filter` "" are compressed with
/// /FlateDecode by the writer.
struct PdfImage {
    enum class ColorSpace { Gray, Rgb };
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    ColorSpace colorSpace = ColorSpace::Gray;
    std::string filter;        ///< "", "CCITTFaxDecode" or "DCTDecode"
    std::string decodeParms;   ///< the dictionary of /DecodeParms, e.g. "<< /K -1 /Columns 2480 >>"
    bool invert = false;       ///< /Decode [1 0]: samples of 0 are white
    std::vector<std::uint8_t> data;
};

/// An image placed on a page, in points from the page's lower left corner.
struct PdfPlacement {
    PdfImage image;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// Collects pages and writes them as one PDF 1.4 file: a catalog, a page tree,
/// per page a content stream that paints its images and the image XObjects,
/// and a cross-reference table. Nothing is re-encoded except raw rows (Flate).
class PdfWriter {
public:
    /// A page of widthPt x heightPt points (1/72 inch) showing `images`.
    /// Throws std::invalid_argument for a size that is not positive.
    void addPage(double widthPt, double heightPt, std::vector<PdfPlacement> images);
    int pageCount() const { return static_cast<int>(m_pages.size()); }

    /// The file as bytes.
    std::vector<std::uint8_t> toBytes() const;
    /// Writes the file atomically (temporary file in the same folder, renamed).
    /// Throws kt::ComError with the file error.
    void write(const std::filesystem::path& target) const;

    /// Deflates bytes (zlib format, as /FlateDecode wants).
    static std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& bytes);

private:
    struct Page {
        double width;
        double height;
        std::vector<PdfPlacement> images;
    };
    std::vector<Page> m_pages;
};

}  // namespace kt::printer
