#include "filecopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/comerror.h"
#include "common/fileio.h"

namespace kt::scanctl {

namespace {

constexpr const char* kSource = "KtOCR";

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void copyFileNoOverwrite(const std::filesystem::path& source, const std::filesystem::path& target) {
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) raiseVb(53, {}, kSource);
    std::error_code ec;
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found)
        raiseVb(58, {}, kSource);
    try {
        AtomicWriter out(target);
        if (::ioctl(out.fd(), FICLONE, in.fd) != 0) {
            off_t left = st.st_size;
            while (left > 0) {
                const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd(), nullptr, static_cast<size_t>(left), 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw std::system_error(errno, std::generic_category());
                if (n == 0) break;  // the source got shorter meanwhile
                left -= n;
            }
        }
        out.commit();
    } catch (const std::system_error& e) {
        raiseErrno(e.code().value(), kSource);
    }
}

}  // namespace kt::scanctl
