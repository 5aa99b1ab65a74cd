// Byte sources, buffered outputs and atomic file replacement.
//
//   FileSource, MemorySource    pread-style reading shared by threads
//   OutputStream                write buffer with seek, for libtiff and the BMP writer
//   FileOutput, MemoryOutput    where the buffered bytes go
//   AtomicFile                  the project's atomic writer, with the engine's errors

#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fileio.h"
#include "imaging/imagingerror.h"

namespace kt::imaging {

// Turns an errno value into the engine's error code; a value not listed here, such as EIO, keeps
// the caller's fallback. ENOTDIR counts as not found, because a folder in the path is really a
// file.
[[noreturn]] void throwErrno(int err, const std::string& what, ErrorCode fallback) {
    ErrorCode code = fallback;
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        code = ErrorCode::FileNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = ErrorCode::AccessDenied;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        code = ErrorCode::DiskFull;
        break;
    default:
        break;
    }
    throw ImagingError(code, what + ": " + detail::errnoText(err));
}

namespace detail {

std::string errnoText(int err) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // The return copies the text into a string, so nothing refers to the local buffer afterwards.
    return text;
}

// ---------------------------------------------------------------- sources

FileSource::FileSource(const std::filesystem::path& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throwErrno(errno, "cannot open \"" + path.string() + "\"", ErrorCode::AccessDenied);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        // close may change errno, so the value is saved first. The destructor does not run when a
        // constructor throws, hence the explicit close here and below.
        int err = errno;
        ::close(m_fd);
        throwErrno(err, "cannot read \"" + path.string() + "\"", ErrorCode::AccessDenied);
    }
    // Opening a folder for reading succeeds, so the file type has to be checked separately.
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw ImagingError(ErrorCode::NotTiff, "\"" + path.string() + "\" is not a file");
    }
    // The size is taken once, at opening, and does not follow later changes of the file.
    m_size = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    if (m_fd >= 0) ::close(m_fd);
}

std::int64_t FileSource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // pread takes its own offset and leaves the descriptor's position alone, so threads can
        // share m_fd. It may return less than asked, so the loop goes on until n bytes or the end:
        // 100 bytes at offset 950 of a 1000-byte file give 50.
        ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t MemorySource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
    // This check also keeps the subtraction below from wrapping. With 10 bytes, offset 8 and n =
    // 5, the count is min(5, 2) = 2.
    if (offset >= m_bytes.size()) return 0;
    std::size_t count = std::min<std::uint64_t>(n, m_bytes.size() - offset);
    std::memcpy(buffer, m_bytes.data() + offset, count);
    return static_cast<std::int64_t>(count);
}

// ---------------------------------------------------------------- outputs

namespace {
constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;
}

std::int64_t OutputStream::write(const void* data, std::size_t n) {
    if (m_error != 0) return -1;
    // The buffer holds one contiguous run, so it can only grow at its end. After a seek or a read
    // elsewhere, the old bytes are stored at their own place and a new run starts. With 100 bytes
    // buffered from 0 and a seek to 4, bytes 0 to 99 are written and the buffer restarts at 4.
    if (m_position != m_bufferStart + m_buffer.size()) {
        if (!flush()) return -1;
        m_bufferStart = m_position;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (n >= kFlushThreshold) {
        // Large blocks go straight through; buffering them would only copy.
        if (!flush()) return -1;
        if (!writeAt(m_position, bytes, n)) return -1;
        m_position += n;
        // The empty buffer must start at the position, or the next write would take this for a
        // seek.
        m_bufferStart = m_position;
        return static_cast<std::int64_t>(n);
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    m_position += n;
    if (m_buffer.size() >= kFlushThreshold && !flush()) return -1;
    return static_cast<std::int64_t>(n);
}

std::int64_t OutputStream::read(void* data, std::size_t n) {
    // Buffered bytes are stored first, so that a read sees what was just written.
    if (m_error != 0 || !flush()) return -1;
    std::int64_t got = readAt(m_position, data, n);
    if (got > 0) m_position += static_cast<std::uint64_t>(got);
    return got;
}

std::int64_t OutputStream::seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    // Any whence other than SEEK_CUR and SEEK_END counts from 0. Seeking only moves the position;
    // the buffer stays as it is until the next read or write.
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(m_position);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(size());
    std::int64_t target = base + offset;
    if (target < 0) {
        // A target before the start is recorded as an error, so later writes and reads fail too.
        setError(EINVAL);
        return -1;
    }
    m_position = static_cast<std::uint64_t>(target);
    return target;
}

std::uint64_t OutputStream::size() {
    // The buffer may lie inside the stored bytes or reach past them. With 1000 stored, 8 buffered
    // at 4 give 1000, and 200 buffered at 1000 give 1200.
    return std::max<std::uint64_t>(storedSize(), m_bufferStart + m_buffer.size());
}

bool OutputStream::flush() {
    if (m_error != 0) return false;
    if (!m_buffer.empty()) {
        if (!writeAt(m_bufferStart, m_buffer.data(), m_buffer.size())) return false;
        // The start moves past the stored bytes, so the position still matches the end of the now
        // empty buffer.
        m_bufferStart += m_buffer.size();
        m_buffer.clear();
    }
    return true;
}

bool FileOutput::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(m_fd, bytes + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            setError(errno);
            return false;
        }
        // A write that stores nothing is treated as a full disk; otherwise the loop would never
        // end.
        if (put == 0) {
            setError(ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::int64_t FileOutput::readAt(std::uint64_t offset, void* data, std::size_t n) {
    for (;;) {
        ssize_t got = ::pread(m_fd, data, n, static_cast<off_t>(offset));
        // Only an interrupted call is repeated; a short count is returned as it is.
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::uint64_t FileOutput::storedSize() const {
    struct stat st {};
    // On failure size() falls back to the end of the buffer.
    if (::fstat(m_fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool MemoryOutput::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    // Growing fills a gap with zeros, as a hole in a file reads. With 10 bytes stored, 4 bytes at
    // offset 20 give 24, and bytes 10 to 19 are zero.
    if (offset + n > m_bytes.size()) m_bytes.resize(offset + n);
    std::memcpy(m_bytes.data() + offset, data, n);
    return true;
}

std::int64_t MemoryOutput::readAt(std::uint64_t offset, void* data, std::size_t n) {
    if (offset >= m_bytes.size()) return 0;
    std::size_t count = std::min<std::uint64_t>(n, m_bytes.size() - offset);
    std::memcpy(data, m_bytes.data() + offset, count);
    return static_cast<std::int64_t>(count);
}

// ---------------------------------------------------------------- atomic file

AtomicFile::AtomicFile(const std::filesystem::path& target) : m_target(target) {
    // A path that ends in a separator has an empty file name and is refused before anything is
    // created.
    if (target.filename().empty())
        throw ImagingError(ErrorCode::InvalidArgument, "no file name in \"" + target.string() + "\"");
    try {
        m_writer = std::make_unique<kt::AtomicWriter>(target);
    } catch (const std::system_error& e) {
        // The system error's value is passed on as an errno, so a missing folder is reported as
        // FileNotFound.
        throwErrno(e.code().value(), "cannot create \"" + target.string() + "\"", ErrorCode::WriteFailed);
    }
}

// The destructor is defined here because the header only declares kt::AtomicWriter, and unique_ptr
// needs the complete type to delete it.
AtomicFile::~AtomicFile() = default;

// The descriptor stays with the writer; a FileOutput over it does not close it.
int AtomicFile::fd() const { return m_writer->fd(); }

void AtomicFile::commit() {
    try {
        m_writer->commit();
    } catch (const std::system_error& e) {
        throwErrno(e.code().value(), "cannot replace \"" + m_target.string() + "\"", ErrorCode::WriteFailed);
    }
}

}  // namespace detail
}  // namespace kt::imaging
