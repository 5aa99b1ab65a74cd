// Test support: a private data root and registration of servers built in the tree.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kt::test {

/// Creates a fresh data root in the temporary folder, points KT_ROOT at it for the
/// life of the object and removes it afterwards. Nest none: one per test.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// A folder inside the root for a test's own files (created).
    std::filesystem::path dir(const std::string& name) const;

private:
    std::filesystem::path m_path;
    std::string m_oldRoot;
    bool m_hadOldRoot = false;
};

/// Loads a server file and calls its DllRegisterServer (or DllUnregisterServer);
/// returns the HRESULT, or throws std::runtime_error when the file is no server.
int registerServerFile(const std::filesystem::path& file, bool unregister = false);

/// The path of a server file of this build tree ("KtFileAccess.dll").
std::filesystem::path serverFile(const std::string& fileName);

/// The HRESULT of the ComError that fn throws, or 0 (S_OK) when it throws none.
int errorOf(const std::function<void()>& fn);

/// Reads a whole file; throws std::runtime_error when it cannot.
std::string readFile(const std::filesystem::path& p);
/// Writes a whole file.
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace kt::test
