/*
 * Walks a folder tree through open descriptors, collecting matching paths, their number and their
 * total size. findFiles() builds a Search, whose run() opens the mapped start folder and hands the
 * descriptor to searchFolder(). That reads and sorts one folder, counts its sub-folders, records
 * its matches and only then descends, so a folder's own matches precede those from below it.
 * Counters and list belong to the caller and change as the search goes, so an overflow error
 * leaves the earlier additions in place.
 */
#include "filesearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "common/comerror.h"
#include "common/paths.h"
#include "common/wildcard.h"

namespace kt::dlgctl {

namespace {

struct Entry {
    std::string name;
    unsigned char type;
};

// Identifies a folder whatever path or link led to it. The device is needed because inode numbers
// repeat between file systems.
struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};

void countOne(std::int16_t& counter) {
    // Tested before the increment, so the counter still holds 32767 when the error is raised.
    if (counter == 32767) kt::raiseVb(kt::vberr::Overflow, {}, "KtDlg");
    ++counter;
}

// Patterns that take every name need no matching per name.
bool matchesAll(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }

class Search {
public:
    Search(const std::string& pattern, std::int16_t& fileCount, std::int16_t& dirCount, bool recurse,
           std::vector<std::string>& found)
        : m_pattern(pattern), m_all(matchesAll(pattern)), m_files(fileCount), m_dirs(dirCount),
          m_recurse(recurse), m_found(found), m_separator('/') {}

    double run(const std::string& folder) {
        // Found paths keep the caller's style: below "C:\TREE\" a sub-folder becomes
        // "C:\TREE\sub\", although the disk is read through the mapped path.
        m_separator = kt::isWindowsPath(folder) ? '\\' : '/';
        const int fd = ::open(kt::mapPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return 0;
        return searchFolder(fd, folder);
    }

private:
    // Takes ownership of `fd`.
    double searchFolder(int fd, const std::string& folder) {
        struct stat self {};
        if (::fstat(fd, &self) != 0 ||
            std::find(m_open.begin(), m_open.end(), FolderId{self.st_dev, self.st_ino}) != m_open.end()) {
            ::close(fd);
            return 0;
        }
        // The folder stays open while its sub-folders are searched (they are opened
        // from it), and closes however the search ends, an overflow included.
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
        // A failed fdopendir leaves the descriptor with the caller, and the null pointer runs no
        // deleter, so it is closed by hand. After success closedir closes it.
        if (!dir) {
            ::close(fd);
            return 0;
        }
        // Names are copied because a later readdir may overwrite the record it returned.
        std::vector<Entry> entries;
        while (dirent* e = ::readdir(dir.get())) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            entries.push_back({n, e->d_type});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });

        // Sub-folders, remembered for later; links and unknown types are asked about.
        std::vector<std::string> subfolders;
        if (m_recurse) {
            for (auto& e : entries) {
                bool isDir = e.type == DT_DIR;
                if (e.type == DT_LNK || e.type == DT_UNKNOWN) {
                    struct stat st {};
                    // Flag 0 follows links, so a link to a folder counts as one. Storing DT_DIR
                    // then spares the loop below a second query.
                    isDir = ::fstatat(fd, e.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
                    if (isDir) e.type = DT_DIR;
                }
                if (isDir) {
                    subfolders.push_back(e.name);
                    // Counted before any attempt to enter, so loops and unreadable folders are
                    // included.
                    countOne(m_dirs);
                }
            }
        }
        // The matching entries, folders included.
        double total = 0;
        for (const Entry& e : entries) {
            if (!m_all && !kt::matchWildcard(e.name, m_pattern)) continue;
            if (e.type != DT_DIR) {
                struct stat st {};
                // A dangling link fails here: it adds no bytes but is still counted and listed.
                if (::fstatat(fd, e.name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode))
                    total += static_cast<double>(st.st_size);
            }
            countOne(m_files);
            m_found.push_back(folder + e.name);
        }
        m_open.push_back({self.st_dev, self.st_ino});
        // Removes the folder on return and on a thrown error. m_open thus holds only the current
        // chain, and a folder reached again by a separate route is searched again.
        struct Leave {
            std::vector<FolderId>& open;
            ~Leave() { open.pop_back(); }
        } leave{m_open};
        for (const std::string& name : subfolders) {
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // The callee closes sub, whatever happens.
            if (sub >= 0) total += searchFolder(sub, folder + name + m_separator);
        }
        return total;
    }

    const std::string& m_pattern;
    const bool m_all;
    std::int16_t& m_files;
    std::int16_t& m_dirs;
    const bool m_recurse;
    std::vector<std::string>& m_found;
    char m_separator;
    std::vector<FolderId> m_open;  // the folders being searched, outermost first
};

}  // namespace

double findFiles(const std::string& folder, const std::string& pattern, std::int16_t& fileCount,
                 std::int16_t& dirCount, bool recurse, std::vector<std::string>& found) {
    Search search(pattern, fileCount, dirCount, recurse, found);
    return search.run(folder);
}

}  // namespace kt::dlgctl
