#include "filecopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/comerror.h"

namespace kt::scanctl {

namespace {

constexpr const char* kSource = "KtOCR";

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void fail(int err) {
    if (err == EEXIST) raiseVb(58, {}, kSource);
    raiseErrno(err, kSource);
}

/// The whole of `in` into `out`: a shared extent where the file system has them,
/// else a copy inside the kernel.
int copyData(int in, int out, off_t size) {
    if (::ioctl(out, FICLONE, in) == 0) return 0;
    off_t left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;  // the source got shorter meanwhile
        left -= n;
    }
    return 0;
}

}  // namespace

void copyFileNoOverwrite(const std::filesystem::path& source, const std::filesystem::path& target) {
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) raiseVb(53, {}, kSource);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";

    // The copy is made as an unnamed file and linked in under its name when it is
    // complete and on the disk: nobody ever sees a part of it, not even after a
    // crash (an opened file's copy becomes the working document), and an existing
    // file is never replaced (linkat fails).
    Fd out{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)};
    if (out.fd >= 0) {
        if (int err = copyData(in.fd, out.fd, st.st_size)) fail(err);
        if (::fsync(out.fd) != 0) fail(errno);
        const std::string proc = "/proc/self/fd/" + std::to_string(out.fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) fail(errno);
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
    // A file system without unnamed files: the new name from the start, removed
    // again when the copy fails.
    out.fd = ::open(target.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (out.fd < 0) fail(errno);
    if (int err = copyData(in.fd, out.fd, st.st_size); err || ::fsync(out.fd) != 0) {
        const int e = err ? err : errno;
        ::unlink(target.c_str());
        fail(e);
    }
}

}  // namespace kt::scanctl
