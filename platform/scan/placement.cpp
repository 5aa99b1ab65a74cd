/*
 * Checks where scanned sheets are to go and later writes them there. The constructor refuses a bad
 * path, mode or page and keeps an existing document open in m_existing; write then puts old pages
 * and new sheets together in one DocumentWriter. Because mode and page were checked against that
 * same document, write computes its page ranges without checking them again.
 */
#include "placement.h"

#include "imaging/documentwriter.h"
#include "scanerror.h"

namespace kt::scan {

TargetDocument::TargetDocument(const std::filesystem::path& path, int mode, int page)
    : m_path(path), m_mode(mode), m_page(page) {
    std::error_code ec;
    // A bare file name has an empty parent, which would fail the folder test, so the current
    // folder stands in.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (path.empty() || path.filename().empty())
        throw ScanError(ScanStatus::FileError, "没有指定扫描文件");
    if (!std::filesystem::is_directory(folder, ec))
        throw ScanError(ScanStatus::FileError, "无法写入扫描文件：文件夹“" + folder.string() + "”不存在");
    // Leaving m_existing null is what tells write to create a new document.
    if (!std::filesystem::exists(path, ec)) return;
    if (std::filesystem::is_directory(path, ec))
        throw ScanError(ScanStatus::FileError, "无法写入扫描文件：“" + path.string() + "”是文件夹");
    try {
        m_existing = imaging::TiffDocument::open(path);
    } catch (const imaging::ImagingError& e) {
        throw ScanError(ScanStatus::FileError, std::string("无法读取要扫描进的文件（") + e.what() + "）");
    }
    const int pages = m_existing->pageCount();
    switch (static_cast<PageOption>(mode)) {
    case PageOption::Append: return;
    case PageOption::Insert:
        if (page < 1 || page > pages + 1)
            throw ScanError(ScanStatus::InvalidSetting, "插入扫描的页码 " + std::to_string(page) + " 不在 1 到 " +
                                                            std::to_string(pages + 1) + " 之间");
        return;
    case PageOption::Overwrite:
        if (page < 1 || page > pages)
            throw ScanError(ScanStatus::InvalidSetting,
                            "重扫的页码 " + std::to_string(page) + " 不在 1 到 " + std::to_string(pages) + " 之间");
        return;
    }
    throw ScanError(ScanStatus::InvalidSetting, "不支持的页面放置方式 " + std::to_string(mode));
}

void TargetDocument::write(std::vector<std::shared_ptr<const imaging::Image>> sheets) const {
    imaging::DocumentWriter writer;
    auto addSheets = [&] {
        for (auto& s : sheets) writer.addImage(s);
    };
    const int pages = oldPageCount();
    if (!m_existing) {
        addSheets();
    } else {
        // Before: pages ahead of the placement; after: the pages behind it.
        int before = pages, after = 0;
        if (static_cast<PageOption>(m_mode) == PageOption::Insert) before = m_page - 1;
        if (static_cast<PageOption>(m_mode) == PageOption::Overwrite) before = m_page - 1;
        const int skip = static_cast<PageOption>(m_mode) == PageOption::Overwrite ? 1 : 0;
        after = pages - before - skip;
        if (before > 0) writer.addPages(m_existing, 0, before);
        addSheets();
        if (after > 0) writer.addPages(m_existing, before + skip, after);
    }
    try {
        writer.write(m_path);
    } catch (const imaging::ImagingError& e) {
        throw ScanError(ScanStatus::FileError, std::string("无法写入扫描文件（") + e.what() + "）");
    }
}

}  // namespace kt::scan
