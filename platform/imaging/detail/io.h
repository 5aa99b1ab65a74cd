// Byte sources and sinks under libtiff and the bitmap writer, and the atomic
// replacement of a file. Internal to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kt {
class AtomicWriter;
}

namespace kt::imaging::detail {

/// Random-access, read-only bytes. readAt is safe to call from several threads
/// at once, so every decode can have its own libtiff handle over one source.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    /// Reads up to n bytes at offset; returns the count read (short at the end),
    /// or -1 with errno set on an I/O error.
    virtual std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const = 0;
};

/// A file opened once; later renames or deletions of its path do not change
/// what it reads, which keeps a document's pages consistent while the file is
/// being replaced.
class FileSource final : public ByteSource {
public:
    /// Throws ImagingError (FileNotFound, AccessDenied, ...) when the file cannot be opened.
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    std::vector<std::uint8_t> m_bytes;
};

/// A seekable output with a write buffer, as libtiff's client procedures need
/// it. Errors are sticky: after the first failure every call fails and
/// error() holds the errno.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    std::int64_t write(const void* data, std::size_t n);
    std::int64_t read(void* data, std::size_t n);
    /// whence as for lseek; returns the new position or -1.
    std::int64_t seek(std::int64_t offset, int whence);
    std::uint64_t size();
    /// Writes out the buffer; false on error.
    bool flush();
    int error() const { return m_error; }

protected:
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
    virtual std::int64_t readAt(std::uint64_t offset, void* data, std::size_t n) = 0;
    virtual std::uint64_t storedSize() const = 0;
    void setError(int err) {
        if (m_error == 0) m_error = err;
    }

private:
    std::vector<std::uint8_t> m_buffer;  // bytes not yet stored, starting at m_bufferStart
    std::uint64_t m_bufferStart = 0;
    std::uint64_t m_position = 0;
    int m_error = 0;
};

class FileOutput final : public OutputStream {
public:
    explicit FileOutput(int fd) : m_fd(fd) {}

protected:
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override;
    std::int64_t readAt(std::uint64_t offset, void* data, std::size_t n) override;
    std::uint64_t storedSize() const override;

private:
    int m_fd;
};

class MemoryOutput final : public OutputStream {
public:
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

protected:
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override;
    std::int64_t readAt(std::uint64_t offset, void* data, std::size_t n) override;
    std::uint64_t storedSize() const override { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

/// A new version of a file through the project's one atomic writer
/// (kt::AtomicWriter: an unnamed file in the target's folder, linked in by
/// commit()). Until commit succeeds the target is untouched; a writer that is
/// destroyed without commit leaves nothing behind.
class AtomicFile {
public:
    /// Opens the file to write into; throws ImagingError when the folder is
    /// missing or not writable, or the target is read-only.
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int fd() const;
    /// Flushes the data and the folder to disk and gives the file the target's
    /// name. Throws ImagingError (WriteFailed, DiskFull, AccessDenied) on
    /// failure, leaving the target as it was.
    void commit();

private:
    std::filesystem::path m_target;
    std::unique_ptr<kt::AtomicWriter> m_writer;
};

/// The message text for an errno value.
std::string errnoText(int err);

}  // namespace kt::imaging::detail
