// The one error type of the document engine.
#pragma once

#include <stdexcept>
#include <string>

namespace kt::imaging {

/// What went wrong, so that callers can map a failure to their own error
/// numbers without parsing the text.
enum class ErrorCode {
    FileNotFound,     ///< the file or its folder does not exist
    AccessDenied,     ///< the file or folder may not be read or written
    NotTiff,          ///< the bytes are not a TIFF file (or an image the reader knows)
    Corrupt,          ///< the file is damaged or truncated
    Unsupported,      ///< a valid file in a form the engine cannot handle
    TooLarge,         ///< the operation would need more memory than the cap allows
    PageOutOfRange,   ///< a page index or count outside the document
    InvalidArgument,  ///< any other argument that cannot be used
    WriteFailed,      ///< writing the result failed; the old file is unchanged
    DiskFull,         ///< writing the result failed for lack of space; the old file is unchanged
    Cancelled,        ///< a queued decode was dropped before it ran
};

/// An engine failure. what() is a complete sentence for an error text: the
/// operation, the file where there is one, and the library's own detail.
class ImagingError : public std::runtime_error {
public:
    ImagingError(ErrorCode code, const std::string& message)
        : std::runtime_error(message), m_code(code) {}

    ErrorCode code() const noexcept { return m_code; }

private:
    ErrorCode m_code;
};

/// Throws ImagingError for an errno value of a failed file operation:
/// ENOENT/ENOTDIR give FileNotFound, EACCES/EPERM/EROFS AccessDenied, ENOSPC/EDQUOT
/// DiskFull, anything else `fallback`. The message is "<what>: <strerror>".
[[noreturn]] void throwErrno(int err, const std::string& what, ErrorCode fallback);

}  // namespace kt::imaging
