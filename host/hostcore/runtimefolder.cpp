/*
 * Points XDG_RUNTIME_DIR at a per-user folder under /tmp, or leaves it unset when a check fails.
 */
#include "runtimefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kt::hostcore {

void useRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
    struct stat st {};
    // EEXIST lets later starts reuse the folder.
    if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

}  // namespace kt::hostcore
