// File I/O shared by every module:
//   reading       readWholeFile, readWholeFileBytes
//   attributes    isReadOnly
//   logs          writeLogLine
//   atomic files  AtomicWriter (unnamed file, link, rename, folder flush; the named
//                 fallback; clean-up of a killed writer's file), writeFileAtomic
//   tests         the fault hook
#include "fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "codepage.h"
#include "comerror.h"
#include "paths.h"

namespace kt {

namespace fs = std::filesystem;

// --- reading ------------------------------------------------------------------------

namespace {

// Reads to the end into a container sized from fstat; a small probe detects a file
// that grew meanwhile without reallocating the whole content.
template <class Container>
Container readAll(const fs::path& path, std::string_view source) {
    const std::string src(source);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) raiseVb(vberr::FileNotFound, {}, src);
        raiseErrno(errno, src);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) raiseErrno(errno, src);
    if (!S_ISREG(st.st_mode)) raiseVb(vberr::PathFileAccessError, {}, src);
    Container data;
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    char probe[8192];
    for (;;) {
        const bool intoData = used < data.size();
        ssize_t n = intoData ? ::read(fd, reinterpret_cast<char*>(data.data()) + used, data.size() - used)
                             : ::read(fd, probe, sizeof probe);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseErrno(errno, src);
        if (n == 0) break;
        if (!intoData) data.insert(data.end(), probe, probe + n);
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

}  // namespace

std::string readWholeFile(const fs::path& path, std::string_view source) { return readAll<std::string>(path, source); }

std::vector<std::uint8_t> readWholeFileBytes(const fs::path& path, std::string_view source) {
    return readAll<std::vector<std::uint8_t>>(path, source);
}

// --- attributes -----------------------------------------------------------------------

bool isReadOnly(const fs::path& path, const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool isReadOnly(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && isReadOnly(path, st);
}

// --- logs -------------------------------------------------------------------------------

bool writeLogLine(std::string_view path, std::string_view utf8Text, LogMode mode) {
    try {
        fs::path p = mapPath(path);
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == LogMode::Append ? O_APPEND : O_TRUNC);
        int fd = ::open(p.c_str(), flags, 0644);
        if (fd < 0) return false;
        std::string line = toAcp(utf8Text) + "\r\n";
        bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

// --- atomic files -----------------------------------------------------------------------

namespace iofault {
namespace {
std::atomic<Hook> g_hook{nullptr};
}
void setHook(Hook hook) { g_hook.store(hook); }
}  // namespace iofault

namespace {

using IoStep = iofault::Step;

// 0 to go on, or the errno a test wants this step to fail with.
int fault(IoStep step) {
    iofault::Hook hook = iofault::g_hook.load(std::memory_order_relaxed);
    return hook ? hook(step) : 0;
}

[[noreturn]] void fail(int err, const char* what) { throw std::system_error(err, std::generic_category(), what); }

// A live writer holds an open-file-description lock on its file for as long as the
// file carries a name; the lock goes with the process. So a file of ours that can
// be locked belongs to a writer that was killed, and may go.
bool lockFile(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Makes `name` in the folder free when it is a killed writer's file. Returns false
// when a live writer holds it (or it is something else that must stay).
bool clearStale(int dirFd, const std::string& name) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat held {}, now {};
    bool free = false;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockFile(fd, F_RDLCK)) {
        // Remove the name only while it is still the file that was checked.
        if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == held.st_ino &&
            now.st_dev == held.st_dev) {
            free = ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
        } else {
            free = true;
        }
    }
    ::close(fd);
    return free;
}

// A live writer holds the name only for a moment (between link and rename); wait a
// little for it before taking a name of our own.
constexpr int kClaimTries = 50;
// Attempts at a name at all, so that a folder that keeps answering "exists" ends
// in an error rather than a loop.
constexpr int kNameTries = 8;
void pause() {
    struct timespec t {0, 200000};
    ::nanosleep(&t, nullptr);
}

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

AtomicWriter::AtomicWriter(const fs::path& target) : m_target(target) {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") fail(EISDIR, "writeFile");
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(EISDIR, "writeFile");
        // A read-only target stays as it is, as it would on Windows: renaming over
        // it would otherwise succeed.
        if (isReadOnly(target, st)) fail(EACCES, "writeFile");
        m_replaces = true;
        m_mode = st.st_mode & 07777;
    }
    m_folder = target.parent_path();
    if (m_folder.empty()) m_folder = ".";
    m_tempName = "." + name + ".kt-new";
    m_dirFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) fail(errno, "writeFile");

    int err = fault(IoStep::OpenUnnamed);
    if (!err) {
        m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) err = errno;
    }
    if (m_fd >= 0) return;
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR, EINVAL: the kernel.
    if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
        abandon();
        fail(err, "writeFile");
    }
    for (int tries = 0;; ++tries) {
        if (tries == kNameTries) err = EEXIST;
        else err = fault(IoStep::OpenNamed);
        if (!err) {
            m_fd = ::openat(m_dirFd, m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd < 0) err = errno;
        }
        if (m_fd >= 0) break;
        if (tries == kNameTries) {
            abandon();
            fail(err, "writeFile");
        }
        if (err == EEXIST && clearStale(m_dirFd, m_tempName)) continue;
        if (err == EEXIST) {
            // Another writer of the same file is writing: take a name of our own.
            m_tempName = "." + name + uniqueSuffix() + ".kt-new";
            continue;
        }
        abandon();
        fail(err, "writeFile");
    }
    m_named = true;
    lockFile(m_fd, F_WRLCK);
}

AtomicWriter::~AtomicWriter() { abandon(); }

void AtomicWriter::abandon() noexcept {
    if (m_fd >= 0) {
        if (m_named) ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    m_named = false;
}

void AtomicWriter::write(std::string_view bytes) {
    if (m_fd < 0) fail(EBADF, "writeFile");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = -1;
        if (int err = fault(IoStep::Write)) errno = err;
        else n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "writeFile");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicWriter::commit() {
    if (m_fd < 0) fail(EBADF, "writeFile");
    const std::string name = m_target.filename().string();
    int err = 0;
    auto step = [&](IoStep s, auto&& call) {
        if (err) return;
        err = fault(s);
        if (!err && call() != 0) err = errno;
    };
    ::fchmod(m_fd, m_mode);
    step(IoStep::SyncFile, [&] { return ::fsync(m_fd); });
    if (!m_named && !err) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
        auto linkAs = [&](const std::string& as) {
            if (int e = fault(IoStep::Link)) {
                errno = e;
                return -1;
            }
            int rc = ::linkat(AT_FDCWD, self, m_dirFd, as.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc, AT_EMPTY_PATH does the same for a privileged process.
            if (rc != 0 && errno == ENOENT) rc = ::linkat(m_fd, "", m_dirFd, as.c_str(), AT_EMPTY_PATH);
            return rc;
        };
        // A new file gets its name in one step: no temporary name ever exists.
        bool linked = false;
        if (!m_replaces) {
            if (linkAs(name) == 0) linked = true;
            else if (errno != EEXIST) err = errno;
        }
        if (!linked && !err) {
            lockFile(m_fd, F_WRLCK);
            for (int tries = 0;; ++tries) {
                if (tries == kClaimTries + kNameTries) {
                    err = EEXIST;
                    break;
                }
                if (linkAs(m_tempName) == 0) {
                    m_named = true;
                    break;
                }
                if (errno != EEXIST) {
                    err = errno;
                    break;
                }
                if (clearStale(m_dirFd, m_tempName)) continue;
                if (tries < kClaimTries) {
                    pause();
                } else {
                    m_tempName = "." + name + uniqueSuffix() + ".kt-new";
                }
            }
        }
    }
    // Freeing the replaced file's blocks would happen inside the rename and keep the
    // named moment long; holding the old file open moves that work past it.
    int old = -1;
    if (m_named && !err) old = ::openat(m_dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (m_named) step(IoStep::Rename, [&] { return ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, name.c_str()); });
    if (old >= 0) ::close(old);
    if (err) {
        abandon();
        fail(err, "writeFile");
    }
    m_named = false;  // the data carries the target's name now
    // The new name reaches the disk with the folder's own metadata. The content is
    // in place already whatever this says, so a failure here is no failed save.
    if (!fault(IoStep::SyncFolder)) ::fsync(m_dirFd);
    ::close(m_fd);
    m_fd = -1;
    abandon();
}

void writeFileAtomic(const fs::path& target, std::string_view bytes) {
    try {
        AtomicWriter writer(target);
        writer.write(bytes);
        writer.commit();
    } catch (const std::system_error& e) {
        raiseErrno(e.code().value(), "writeFile");
    }
}

}  // namespace kt
