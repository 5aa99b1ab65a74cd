/*
 * Reads, replaces, compares and measures whole files, reporting failures as VB error numbers under
 * one source name. Each operation first maps the caller's path; the two readers then share
 * readMapped, which narrows what the common file helpers throw, while the comparison works on its
 * own descriptors held by Fd. The writer checks target and folder before it hands over to the
 * atomic replace. Nothing is kept between calls.
 */
#include "binaryfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/paths.h"

namespace kt::fileaccess {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "KtFileAccess";

// An open file that closes itself on every path out.
class Fd {
public:
    // Takes over the descriptor: from here on the destructor closes it. A copy would close it
    // twice, so copying is deleted.
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a regular file for reading; a folder is VB's path/file access error.
int openForReading(std::string_view path, struct stat& st) {
    const fs::path p = mapPath(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) raiseVb(vberr::FileNotFound, {}, kSource);
        raiseVb(vberr::PathFileAccessError, {}, kSource);
    }
    // Opening a folder read-only succeeds on Linux, so the type is checked here. Asking the open
    // descriptor ties st to the very file that will be read. The close is by hand because no Fd
    // owns the descriptor yet.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raiseVb(vberr::PathFileAccessError, {}, kSource);
    }
    return fd;
}

// VB's Open statement knows two failures of a read: a missing file (53) and any
// other (75); a path the mapping refuses keeps its own error.
template <class Read>
auto readMapped(std::string_view path, Read read) {
    const fs::path p = mapPath(path);
    try {
        return read(p, kSource);
    } catch (const ComError& e) {
        if (e.hr == vbErrorHr(vberr::FileNotFound) || e.hr == vbErrorHr(vberr::PathNotFound)) {
            raiseVb(vberr::FileNotFound, {}, kSource);
        }
        raiseVb(vberr::PathFileAccessError, {}, kSource);
    }
}

}  // namespace

std::string readBinary(std::string_view path) {
    return readMapped(path, [](const fs::path& p, std::string_view src) { return readWholeFile(p, src); });
}

std::vector<std::uint8_t> readBinaryBytes(std::string_view path) {
    return readMapped(path, [](const fs::path& p, std::string_view src) { return readWholeFileBytes(p, src); });
}

void writeBinary(std::string_view path, std::string_view bytes) {
    const fs::path p = mapPath(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || isReadOnly(p, st)) raiseVb(vberr::PathFileAccessError, {}, kSource);
    }
    fs::path dir = p.parent_path();
    struct stat dst {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        raiseVb(vberr::PathNotFound, {}, kSource);
    }
    writeFileAtomic(p, bytes);
}

bool sameContent(std::string_view path1, std::string_view path2) {
    struct stat st1 {}, st2 {};
    Fd a(openForReading(path1, st1));
    Fd b(openForReading(path2, st2));
    if (st1.st_size != st2.st_size) return false;
    // Compare in blocks: equal files of any size need no more memory than this.
    std::vector<char> bufA(1 << 16), bufB(1 << 16);
    for (;;) {
        ssize_t n = ::read(a.get(), bufA.data(), bufA.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseVb(vberr::PathFileAccessError, {}, kSource);
        if (n == 0) break;
        std::size_t got = 0;
        // A read may return less than asked, so b is read until it matches a's block: with 65536
        // bytes from a and 40000 from b, the next read asks for 25536.
        while (got < static_cast<std::size_t>(n)) {
            ssize_t m = ::read(b.get(), bufB.data() + got, static_cast<std::size_t>(n) - got);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return false;
            got += static_cast<std::size_t>(m);
        }
        if (std::memcmp(bufA.data(), bufB.data(), got) != 0) return false;
    }
    char extra;
    // The sizes were equal at the start, but b may have grown since; only an end of file here
    // makes the two equal.
    return ::read(b.get(), &extra, 1) == 0;
}

std::int32_t fileLength(std::string_view path) {
    struct stat st {};
    if (::stat(mapPath(path).c_str(), &st) != 0) raiseVb(vberr::FileNotFound, {}, kSource);
    if (!S_ISREG(st.st_mode)) raiseVb(vberr::PathFileAccessError, {}, kSource);
    // 2147483647 bytes still fit the signed result; one more raises overflow instead of being cut
    // by the cast.
    if (st.st_size > 0x7FFFFFFF) raiseVb(vberr::Overflow, {}, kSource);
    return static_cast<std::int32_t>(st.st_size);
}

}  // namespace kt::fileaccess
