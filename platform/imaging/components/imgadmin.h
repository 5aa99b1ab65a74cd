// ImgAdmin: the image administration control ("AdminLibCtl.ImgAdmin").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/dispatch.h"

namespace kt::imaging::components {

/// File and page operations on multi-page TIFF files for the scan controls,
/// which call it by dispatch id. Paths are the host's (Windows-style paths are
/// mapped to this machine); pages are numbered from 1.
///
/// Every member sets the status (member 5): 0 after success, else the VB error
/// number of the failure (53 file not found, 321 invalid file format, 9 a page
/// that does not exist, 61 disk full, ...). Setting the path never raises: it
/// checks the file, and the caller reads the status. The methods raise the
/// automation error of the failure as well, with the system's description and
/// the reason. A page operation that fails leaves the file exactly as it was;
/// pages it does not change keep their compressed data bit for bit.
class ImgAdmin : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    enum Member : DispId {
        kImage = 4,           ///< property: path of the file it works on
        kStatusCode = 5,      ///< property, read: status of the last operation
        kGetUniqueName = 101, ///< (folder by reference, prefix, extension) -> unused name, without the folder
        kDelete = 103,        ///< (path): removes the document file
        kDeletePages = 109,   ///< (first page, count): deletes pages of its file
        kReplace = 111,       ///< (source path, source page, target page, count)
    };

    const std::string& image() const { return m_image; }
    /// Points the control at a file ("" for none) and checks it: the status
    /// becomes 0 for "" or a readable TIFF file, else the failure's number.
    void setImage(const std::string& path);
    std::int16_t statusCode() const { return m_status; }

    /// A file name not yet used in `folder`: prefix + eight hexadecimal digits +
    /// "." + extension, without the folder (the folder argument is left as it is).
    std::string GetUniqueName(const std::string& folder, const std::string& prefix, const std::string& extension);
    /// Removes the file.
    void Delete(const std::string& path);
    /// Deletes `count` pages from `firstPage` on from the file of member 4.
    void DeletePages(std::int32_t firstPage, std::int32_t count);
    /// Replaces `count` pages from `targetPage` on in the file of member 4 by
    /// the pages from `sourcePage` on of `sourcePath` (which may be the same file).
    void Replace(const std::string& sourcePath, std::int32_t sourcePage, std::int32_t targetPage, std::int32_t count);

private:
    // Runs an operation with the status and error rules above.
    void run(const std::function<void()>& operation);
    std::filesystem::path imagePath() const;

    std::string m_image;
    std::int16_t m_status = 0;
};

}  // namespace kt::imaging::components
