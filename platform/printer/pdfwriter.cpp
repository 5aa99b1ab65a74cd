// PdfWriter: objects, streams and the cross-reference table.
#include "pdfwriter.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "common/fileio.h"

namespace kt::printer {

namespace {

/// Numbers as PDF wants them: no exponent, a few decimals, no trailing zeros.
std::string num(double v) {
    char buf[64];
    // Four fixed decimals guarantee a point in the text, so the zeros stripped next are decimals:
    // 100 gives "100.0000", then "100." and finally "100", while 12.5 ends as "12.5".
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 rounds to "-0.0000" and would be left as "-0".
    if (s == "-0") s = "0";
    return s;
}

// Appends the file to one buffer and notes where each object begins, so that finish() can write
// the table last. Object ids must run from 1 without gaps, because finish() lists every slot above
// 0 as an object in use.
class Out {
public:
    void put(std::string_view s) { m_bytes.insert(m_bytes.end(), s.begin(), s.end()); }
    void put(const std::vector<std::uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    void beginObject(int id) {
        // The slot index is the object id, so objects may be begun in any order; slot 0 stays
        // unused.
        if (static_cast<int>(m_offsets.size()) < id + 1) m_offsets.resize(id + 1, 0);
        // The offset has to be taken before the header is appended, as the table must point at the
        // first digit of the id.
        m_offsets[id] = m_bytes.size();
        put(std::to_string(id) + " 0 obj\n");
    }
    void endObject() { put("endobj\n"); }
    void stream(int id, const std::string& dict, const std::vector<std::uint8_t>& data) {
        beginObject(id);
        // /Length counts the data alone; the line break put before "endstream" is not part of it.
        put("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
        put(data);
        put("\nendstream\n");
        endObject();
    }
    std::vector<std::uint8_t> finish(int rootId) {
        const std::size_t xref = m_bytes.size();
        const std::size_t count = m_offsets.size();
        // The count includes the free entry 0, so objects 1 to 5 give "0 6" here and /Size 6 in
        // the trailer.
        put("xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n");
        for (std::size_t i = 1; i < count; ++i) {
            char line[32];
            // Readers find an entry by multiplying, so each must be exactly 20 bytes: 10 digits,
            // blank, 5 digits, blank, "n", blank, line feed.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", m_offsets[i]);
            put(line);
        }
        put("trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(rootId) +
            " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        return std::move(m_bytes);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::size_t> m_offsets;
};

}  // namespace

void PdfWriter::addPage(double widthPt, double heightPt, std::vector<PdfPlacement> images) {
    // The negated comparisons also reject NaN, which "<= 0" would let through.
    if (!(widthPt > 0) || !(heightPt > 0)) throw std::invalid_argument("PDF page size must be positive");
    m_pages.push_back({widthPt, heightPt, std::move(images)});
}

std::vector<std::uint8_t> PdfWriter::deflate(const std::vector<std::uint8_t>& bytes) {
    // `size` goes in as the capacity, the worst case for this input, and comes back as the length
    // really used, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> PdfWriter::toBytes() const {
    // Objects: 1 catalog, 2 page tree, then per page: page, contents, images.
    Out out;
    out.put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::vector<int> pageIds;
    // The page tree is written before the pages, so their ids are worked out first. A first page
    // with two images takes 3 (page), 4 (contents), 5 and 6 (images), and the next page starts at
    // 7. The loop that writes the pages must use the same layout.
    int next = 3;
    for (const Page& p : m_pages) {
        pageIds.push_back(next);
        next += 2 + static_cast<int>(p.images.size());
    }
    out.beginObject(1);
    out.put("<< /Type /Catalog /Pages 2 0 R >>\n");
    out.endObject();
    out.beginObject(2);
    std::string kids;
    for (int id : pageIds) kids += std::to_string(id) + " 0 R ";
    out.put("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(m_pages.size()) + " >>\n");
    out.endObject();

    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const Page& p = m_pages[i];
        const int pageId = pageIds[i];
        const int contentsId = pageId + 1;
        std::string resources = "<< /XObject << ";
        std::string content;
        for (std::size_t k = 0; k < p.images.size(); ++k) {
            const PdfPlacement& im = p.images[k];
            resources += "/Im" + std::to_string(k) + " " + std::to_string(contentsId + 1 + int(k)) + " 0 R ";
            // An image fills the unit square, so the matrix scales it to its size and moves it to
            // its corner. q and Q keep that matrix from also applying to the next image.
            content += "q " + num(im.width) + " 0 0 " + num(im.height) + " " + num(im.x) + " " + num(im.y) +
                       " cm /Im" + std::to_string(k) + " Do Q\n";
        }
        resources += ">> >>";
        out.beginObject(pageId);
        out.put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width) + " " + num(p.height) +
                "] /Resources " + resources + " /Contents " + std::to_string(contentsId) + " 0 R >>\n");
        out.endObject();
        out.stream(contentsId, "", std::vector<std::uint8_t>(content.begin(), content.end()));
        for (std::size_t k = 0; k < p.images.size(); ++k) {
            const PdfImage& im = p.images[k].image;
            std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                               std::to_string(im.height) + " /ColorSpace " +
                               (im.colorSpace == PdfImage::ColorSpace::Rgb ? "/DeviceRGB" : "/DeviceGray") +
                               " /BitsPerComponent " + std::to_string(im.bitsPerComponent);
            if (im.invert) dict += " /Decode [1 0]";
            // Raw rows are deflated here and `decodeParms` is not used for them; data with a
            // filter is copied byte for byte.
            if (im.filter.empty()) {
                dict += " /Filter /FlateDecode";
                out.stream(contentsId + 1 + int(k), dict, deflate(im.data));
            } else {
                dict += " /Filter /" + im.filter;
                if (!im.decodeParms.empty()) dict += " /DecodeParms " + im.decodeParms;
                out.stream(contentsId + 1 + int(k), dict, im.data);
            }
        }
    }
    return out.finish(1);
}

void PdfWriter::write(const std::filesystem::path& target) const {
    // The whole file is built in memory first, so an error while building it leaves the target
    // untouched.
    const std::vector<std::uint8_t> bytes = toBytes();
    writeFileAtomic(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kt::printer
