/*
 * Runs the dialog control on two objects it owns, a form surface and an embedded common dialog
 * component. Host calls arrive through the member table built in info(), whose lambdas unpack the
 * arguments, call the C++ methods and write changed by-reference arguments back. The common dialog
 * holds the file name, filter and extension itself, so those properties and showMultiFile() act on
 * the same state. File lists leave as one string joined with ';'. FindFilesAPI() and
 * getFilesFromDir() share m_collected, and only the latter empties it first.
 */
#include "userdlg.h"

#include <cstdlib>
#include <filesystem>

#include "common/paths.h"
#include "common/server.h"
#include "filesearch.h"
#include "guids.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/usercontrol.h"

namespace kt::dlgctl {

namespace {

// The old count is tested and the raised one printed, so the names run UserDlg, UserDlg2,
// UserDlg3; there is no UserDlg1.
std::string nextSurfaceName() {
    static int count = 0;
    return "UserDlg" + (count++ ? std::to_string(count) : std::string());
}

// The separator goes before each part but the first, so an empty list gives "" and a single part
// comes back unchanged.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ';';
        out += parts[i];
    }
    return out;
}

// Empty parts are kept: "a b " gives "a", "b" and "", and an empty text gives one empty part. The
// caller filters them out.
std::vector<std::string> splitBlanks(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size after a trailing blank; the `<=` lets that last empty part through,
    // and substr accepts that position.
    while (start <= text.size()) {
        const auto blank = text.find(' ', start);
        const auto end = blank == std::string::npos ? text.size() : blank;
        parts.push_back(text.substr(start, end - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return parts;
}

// With `folder` set only a directory counts; without it any entry does, a directory included. File
// system errors land in ec and a path that cannot be mapped throws ComError; both come out as
// false, so callers can probe arbitrary text.
bool exists(const std::string& hostPath, bool folder) {
    std::error_code ec;
    try {
        const auto local = kt::mapPath(hostPath);
        return folder ? std::filesystem::is_directory(local, ec) : std::filesystem::exists(local, ec);
    } catch (const kt::ComError&) {
        return false;
    }
}

// The dialog hands several files back as the folder and the names separated by
// blanks. The system's dialog gives blank-free short names there; ours gives the
// real names, which may hold blanks themselves, so the parts are joined again
// wherever the joined text names what exists. Parts that name nothing stay apart.
std::vector<std::string> multiSelectParts(const std::vector<std::string>& tokens) {
    // Example: for "C:\My", "Docs", "a", "b.txt", where only "C:\My Docs" and "a b.txt" in it
    // exist, the result is "C:\My Docs", "a b.txt". The first part is the folder whenever one was
    // found.
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The folder: the shortest run of leading parts that is a folder.
    std::string acc;
    // One past the last token of the folder; 0 means that no leading run named one.
    std::size_t folderEnd = 0;
    for (std::size_t j = 0; j < tokens.size(); ++j) {
        acc += (j ? " " : "") + tokens[j];
        if (exists(acc, true)) {
            folderEnd = j + 1;
            break;
        }
    }
    // With no folder there is nothing to test names against, so the tokens go back as they were
    // split.
    if (folderEnd == 0) return tokens;
    parts.push_back(acc);
    i = folderEnd;
    while (i < tokens.size()) {
        std::string name = tokens[i];
        // The default takes a single token, so the loop moves on even when no run starting at i
        // names anything.
        std::size_t end = i + 1;
        // Tries runs of growing length from token i and stops at the first that exists, so the
        // shortest match wins.
        for (std::size_t j = i; j < tokens.size(); ++j) {
            std::string candidate;
            for (std::size_t k = i; k <= j; ++k) candidate += (k > i ? " " : "") + tokens[k];
            if (exists(kt::joinPath(parts.front(), candidate), false)) {
                name = candidate;
                end = j + 1;
                break;
            }
        }
        parts.push_back(name);
        i = end;
    }
    return parts;
}

}  // namespace

UserDlg::UserDlg() : m_surface(kt::forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("KtDlg");
    m_surface->move(0, 0, 1770, 495);
    m_commDlg = kt::createObject("MSComDlg.CommonDialog");
}

UserDlg::~UserDlg() = default;

std::string UserDlg::showMultiFile() {
    // Emptied first so that a name left from earlier use cannot be read back below as a new
    // choice.
    m_commDlg->put("FileName", kt::Variant(""));
    m_commDlg->put("Filter", kt::Variant("All Files|*.*"));
    m_commDlg->put("Flags", kt::Variant(std::int32_t(512)));
    // Writing Action is what opens the dialog, so the properties above have to be set before it
    // and FileName read after it.
    m_commDlg->put("Action", kt::Variant(std::int16_t(1)));
    const std::string fileName = m_commDlg->get("FileName").toUtf8() + " ";
    m_commDlg->put("FileName", kt::Variant(fileName));
    // The blank appended above (and any doubled blank) makes empty parts: they name nothing.
    std::vector<std::string> tokens;
    for (auto& t : splitBlanks(fileName))
        if (!t.empty()) tokens.push_back(std::move(t));
    if (tokens.empty()) return {};
    // A lone token is already the full path and needs no probing for a folder.
    const auto parts = tokens.size() == 1 ? tokens : multiSelectParts(tokens);
    // One part also remains when all the tokens together named a folder.
    if (parts.size() == 1) return parts.front();
    std::vector<std::string> paths;
    // Starts at 1 because part 0 is the folder: "C:\D", "a.txt", "b.txt" become
    // "C:\D\a.txt;C:\D\b.txt".
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(kt::joinPath(parts.front(), parts[i]));
    return joined(paths);
}

// Changes the caller's string and also returns a copy of the result. A text without a NUL stays as
// it is; one that begins with a NUL becomes empty.
std::string UserDlg::StripNulls(std::string& originalStr) {
    const auto nul = originalStr.find('\0');
    if (nul != std::string::npos) originalStr.erase(nul);
    return originalStr;
}

double UserDlg::FindFilesAPI(std::string& path, const std::string& searchStr, std::int16_t& fileCount,
                             std::int16_t& dirCount, bool iAll) {
    // Either slash counts as a final separator. Otherwise one is added in the style of the path,
    // and an empty path becomes "\". The caller's string is changed, which is how the host sees
    // the completed path.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += kt::isWindowsPath(path) || path.empty() ? '\\' : '/';
    return findFiles(path, searchStr, fileCount, dirCount, iAll, m_collected);
}

std::string UserDlg::getFilesFromDir(std::string& strDir, bool iAll) {
    // FindFilesAPI() does not empty the list itself; without this, paths of an earlier search
    // could end up in this result.
    m_collected.clear();
    // The search needs counters to write to, but the totals are not reported from here.
    std::int16_t files = 0;
    std::int16_t dirs = 0;
    FindFilesAPI(strDir, "*.*", files, dirs, iAll);
    return joined(m_collected);
}

std::string UserDlg::BrowseForFolder(std::int32_t /*hwndOwner*/, const std::string& sPrompt) {
    kt::forms::FolderDialogRequest request;
    // Window handles mean nothing here: the picker is owned by the control's window.
    request.owner = m_surface.get();
    request.prompt = sPrompt;
    // The shell's browser starts at the desktop, which is the home folder here.
    if (const char* home = std::getenv("HOME")) request.initialDir = home;
    request.pathStyle = kt::forms::PathStyle::Windows;
    auto chosen = kt::forms::showFolderDialog(request);
    if (!chosen) return {};
    // StripNulls() takes a non-const reference, so it edits the chosen path in place before the
    // copy is returned.
    return StripNulls(*chosen);
}

std::string UserDlg::ShowDir() { return BrowseForFolder(0, "请选择一个目录"); }

const kt::TypeInfo& UserDlg::info() {
    using D = UserDlg;
    // Built once, on the first call, and shared by all instances; the lambdas capture nothing and
    // get the instance as their first argument.
    static const kt::TypeInfo t =
        kt::Members<D>("_UserDlg", kIidUserDlg)
            .olderIids({kIidUserDlgV1, kIidUserDlgV2, kIidUserDlgV3})
            .help("弹出对话框（打开、保存、打印、选择颜色）")
            .prop("FileName", 1, kt::VT_BSTR, [](D& s) { return s.m_commDlg->get("FileName"); },
                  [](D& s, kt::Variant& v) { s.m_commDlg->put("FileName", v); })
            .prop("Filter", 2, kt::VT_BSTR, [](D& s) { return s.m_commDlg->get("Filter"); },
                  [](D& s, kt::Variant& v) { s.m_commDlg->put("Filter", v); })
            .prop("DefaultEx", 3, kt::VT_BSTR, [](D& s) { return s.m_commDlg->get("DefaultExt"); },
                  [](D& s, kt::Variant& v) { s.m_commDlg->put("DefaultExt", v); })
            .sub("ShowOpen", 4, {}, [](D& s, kt::Args) { s.m_commDlg->call("ShowOpen"); })
            .sub("ShowSave", 5, {}, [](D& s, kt::Args) { s.m_commDlg->call("ShowSave"); })
            .sub("ShowColor", 6, {}, [](D& s, kt::Args) { s.m_commDlg->call("ShowColor"); })
            .method("showMultiFile", 7, {}, kt::VT_VARIANT, [](D& s, kt::Args) { return kt::Variant(s.showMultiFile()); })
            .method("StripNulls", 8, {kt::ref("OriginalStr", kt::VT_BSTR)}, kt::VT_BSTR,
                    [](D&, kt::Args a) {
                        std::string text = a[0].toUtf8();
                        const std::string out = StripNulls(text);
                        // The method worked on a local copy, so the cut text has to be stored back
                        // for the host's variable to change.
                        a[0].deref() = kt::Variant(text);
                        return kt::Variant(out);
                    })
            .method("FindFilesAPI", 9,
                    {kt::ref("path", kt::VT_BSTR), kt::ref("SearchStr", kt::VT_BSTR), kt::ref("FileCount", kt::VT_I2),
                     kt::ref("DirCount", kt::VT_I2), kt::ref("iAll", kt::VT_BOOL)},
                    kt::VT_VARIANT,
                    [](D& s, kt::Args a) {
                        std::string path = a[0].toUtf8();
                        // The counters start from the host's values rather than from zero, and are
                        // written back after the search together with the path.
                        std::int16_t files = a[2].i2();
                        std::int16_t dirs = a[3].i2();
                        const double total = s.FindFilesAPI(path, a[1].toUtf8(), files, dirs, a[4].boolValue());
                        a[0].deref() = kt::Variant(path);
                        a[2].deref() = kt::Variant(files);
                        a[3].deref() = kt::Variant(dirs);
                        return kt::Variant(total);
                    })
            .method("getFilesFromDir", 10, {kt::ref("strDir", kt::VT_BSTR), kt::ref("iAll", kt::VT_BOOL)},
                    kt::VT_VARIANT,
                    [](D& s, kt::Args a) {
                        std::string dir = a[0].toUtf8();
                        const std::string list = s.getFilesFromDir(dir, a[1].boolValue());
                        // Hands back the folder with the separator that FindFilesAPI() may have
                        // added.
                        a[0].deref() = kt::Variant(dir);
                        return kt::Variant(list);
                    })
            .method("BrowseForFolder", 11, {kt::ref("hwndOwner", kt::VT_I4), kt::ref("sPrompt", kt::VT_BSTR)},
                    kt::VT_BSTR,
                    [](D& s, kt::Args a) { return kt::Variant(s.BrowseForFolder(a[0].i4(), a[1].toUtf8())); })
            .method("ShowDir", 12, {}, kt::VT_VARIANT, [](D& s, kt::Args) { return kt::Variant(s.ShowDir()); })
            .events("__UserDlg", kIidUserDlgEvents, {})
            .build();
    return t;
}

}  // namespace kt::dlgctl
