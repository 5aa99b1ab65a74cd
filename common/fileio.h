// File I/O shared by every module: reading a whole file, the Windows read-only
// attribute, log lines, and the one atomic writer (a whole buffer, or a stream
// that the caller writes into and then commits or abandons).
//
// Paths here are local paths: callers map Windows-style texts with mapPath first.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

/// All bytes of a regular file. Throws ComError with `source`: 53 (file not found)
/// for a missing file, 75 (path/file access error) for a folder or anything else
/// that is no regular file, the errno's VB error otherwise (76 for a missing
/// folder on the way, 70 for no read access, ...).
std::string readWholeFile(const std::filesystem::path& path, std::string_view source = {});
std::vector<std::uint8_t> readWholeFileBytes(const std::filesystem::path& path, std::string_view source = {});

/// The Windows read-only attribute of an existing entry whose stat is `st`: its
/// owner may not write it, or this process may not. The owner bit counts also for
/// the super-user, who could write anyway, so that a read-only file stays
/// protected whoever runs the host.
bool isReadOnly(const std::filesystem::path& path, const struct stat& st);
/// The same for a path; false when nothing is there.
bool isReadOnly(const std::filesystem::path& path);

enum class LogMode { Append, Replace };
/// Writes one line (text + CR LF) in the ANSI code page to a log file (a path text,
/// mapped) with one open-write-close; returns false and stays silent when it cannot.
bool writeLogLine(std::string_view path, std::string_view utf8Text, LogMode mode = LogMode::Append);

/// A new version of a file that appears whole or not at all.
///
/// On Linux the data goes into an unnamed file (O_TMPFILE) in the target's own
/// folder; commit() flushes it, gives it the target's name and flushes the folder.
/// A new target is linked in directly under its name. An existing target is
/// replaced through a named step: the file is linked as ".<name>.kt-new" and
/// renamed over the target at once, so a named temporary exists only between those
/// two calls. A writer killed there leaves that one complete file, which the next
/// save of the same target removes (its owner's lock has gone with it). Where the
/// file system has no O_TMPFILE the data goes into ".<name>.kt-new" from the start,
/// under the same lock and clean-up.
///
/// A replaced file keeps its mode; a new one gets 0644. A writer destroyed without
/// commit() (an exception, an abandon()) leaves the target as it was and nothing
/// behind. Errors are std::system_error with the errno (writeFileAtomic turns them
/// into ComError); after a failed commit the target is as it was.
class AtomicWriter {
public:
    /// Checks the target (a folder or a read-only file is EACCES/EISDIR, a missing
    /// folder ENOENT) and opens the file to write into.
    explicit AtomicWriter(const std::filesystem::path& target);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    /// The open file; the caller writes, seeks and reads it back as it likes until
    /// commit. Owned by the writer: never close it.
    int fd() const { return m_fd; }
    /// Appends bytes at the file's offset, retrying short writes.
    void write(std::string_view bytes);
    /// Makes the new content the target's, durably (fsync of the file and of the
    /// folder). Throws std::system_error, leaving the target as it was.
    void commit();
    /// Drops the new content; the target stays as it was. Also done by the destructor.
    void abandon() noexcept;

private:
    std::filesystem::path m_target;
    std::filesystem::path m_folder;
    std::string m_tempName;  // the name inside m_folder while the data is named
    int m_fd = -1;
    int m_dirFd = -1;
    bool m_named = false;    // the data carries m_tempName (named fallback, or linked)
    bool m_replaces = false; // the target existed when the writer opened
    mode_t m_mode = 0644;
};

/// Replaces (or creates) a file with `bytes` through AtomicWriter. Throws ComError
/// (the VB file error matching the errno: 70 read-only, 75 a folder, 61 disk full,
/// ...) and leaves the target untouched on failure.
void writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

namespace iofault {
/// The steps of the atomic writer that a test can make fail.
enum class Step { OpenUnnamed, OpenNamed, Write, SyncFile, Link, Rename, SyncFolder };
/// A test's fault hook: called before each step, returns 0 to go on or the errno
/// the step fails with. Only tests install one; nullptr removes it.
using Hook = int (*)(Step step);
void setHook(Hook hook);
}  // namespace iofault

}  // namespace kt
