// The text-file operations of KtFileAccess as the compact viewer uses them.
#pragma once

#include <string>

#include "common/dispatch.h"

namespace kt::viewctl {

/// One KtFileSys object of KtFileAccess, created by its class id through the
/// registry, as a host creates it, and bound the way the viewer was built against
/// the library: through an earlier interface id of _KtFileSys, calling its members
/// by their positions in the interface's table.
class TextFiles {
public:
    /// Positions of the two text-file operations in _KtFileSys.
    static constexpr DispId kWriteTxtFile = 10;
    static constexpr DispId kReadTxtFile = 11;

    /// Throws ComError when KtFileAccess is not registered, its server cannot be
    /// loaded, or the object does not answer the interface.
    TextFiles();

    /// WriteTxtFile: the file holds `text` and a line end in the ANSI code page
    /// afterwards. Returns "" or the library's error text.
    std::string write(const std::string& fileName, const std::string& text);
    /// ReadTxtFile: on success `text` becomes the file's content decoded from the
    /// ANSI code page. Returns "" or the library's error text.
    std::string read(const std::string& fileName, std::string& text);

private:
    Ref<Dispatch> m_object;
    Dispatch* m_interface = nullptr;
};

}  // namespace kt::viewctl
