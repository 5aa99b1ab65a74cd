// UserDlg: the dialog control of KtDlg.ocx.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class UserControl;
}

namespace kt::dlgctl {

/// `_UserDlg` in the order of its member table (answering its three earlier interface
/// ids too): the file name, filter and default extension of the embedded common
/// dialog `CommDlg` (MSComDlg.CommonDialog, created by ProgID), its open, save and
/// colour dialogs, multi-file selection joined with ";", NUL stripping, the recursive
/// file search and folder listing (filesearch.h) collecting full paths, and the
/// folder picker. Nothing is trapped: errors of the dialog component, the folder
/// picker and the search reach the host as automation errors.
class UserDlg : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    UserDlg();
    ~UserDlg() override;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

    kt::Dispatch& commDlg() const { return *m_commDlg; }

    /// The multi-select open dialog: one path, or folder + "\" + name for each file
    /// chosen, joined with ";"; "" after a cancel.
    std::string showMultiFile();
    /// Cuts `originalStr` before its first NUL character and returns it.
    static std::string StripNulls(std::string& originalStr);
    /// The recursive search (filesearch.h); `path` gets its final separator.
    double FindFilesAPI(std::string& path, const std::string& searchStr, std::int16_t& fileCount,
                        std::int16_t& dirCount, bool iAll);
    /// Every entry of `strDir` ("*.*"), of its whole tree with `iAll`, joined with ";".
    std::string getFilesFromDir(std::string& strDir, bool iAll);
    /// The folder picker titled `sPrompt`; "" when cancelled.
    std::string BrowseForFolder(std::int32_t hwndOwner, const std::string& sPrompt);
    /// BrowseForFolder owned by the control, prompt "请选择一个目录".
    std::string ShowDir();

    /// The paths the last searches collected.
    const std::vector<std::string>& collected() const { return m_collected; }

private:
    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::Ref<kt::Dispatch> m_commDlg;
    std::vector<std::string> m_collected;
};

}  // namespace kt::dlgctl
