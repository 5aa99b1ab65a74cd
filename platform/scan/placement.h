// Placing scanned sheets into the working document.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/image.h"
#include "imaging/tiffdocument.h"

namespace kt::scan {

/// Page placement modes of the scan component (member 6).
enum class PageOption : int {
    Append = 2,     ///< after the last page
    Insert = 3,     ///< at the given page: the first scanned page becomes that page
    Overwrite = 4,  ///< the given page is replaced by the scanned pages
};

/// The document a scan writes into, checked before any paper moves: its folder
/// exists, an existing file is a TIFF document, and the page fits the mode
/// (Insert: 1 … pages + 1, Overwrite: 1 … pages). A file that does not exist yet
/// is a new document whatever the mode. Throws ScanError (FileError,
/// InvalidSetting) with a Chinese message.
class TargetDocument {
public:
    TargetDocument(const std::filesystem::path& path, int mode, int page);

    /// The existing document, nullptr for a new one.
    const std::shared_ptr<const imaging::TiffDocument>& existing() const { return m_existing; }
    int oldPageCount() const { return m_existing ? m_existing->pageCount() : 0; }

    /// Writes the document with the scanned sheets placed (1-bit pages in G4,
    /// others lossless); pages not replaced are copied raw. The file is replaced
    /// atomically: a failure leaves it as it was. Throws ScanError(FileError).
    void write(std::vector<std::shared_ptr<const imaging::Image>> sheets) const;

private:
    std::filesystem::path m_path;
    int m_mode;
    int m_page;
    std::shared_ptr<const imaging::TiffDocument> m_existing;
};

}  // namespace kt::scan
