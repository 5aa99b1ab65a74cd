// Whole-page recognition as KtOCRCtl sees it: the progress display the result
// window drives during a run, the result window shown, and the recognised text
// exported next to the working document.
#pragma once

#include <cstdint>
#include <string>

#include "progress.h"

namespace kt::recognition {

class RecognitionHost;

/// The export file of the working document for a FileType (0 ".txt", 1 ".csv",
/// 2 ".rtf", 3 ".htm"): every ".tif" of the document's file name replaced by the
/// extension. A name without ".tif" has its extension replaced (or the extension
/// added), and a result that would be the document itself gets the extension added,
/// so the export never overwrites the document. The folder is kept as it is.
std::string exportTarget(const std::string& workingPath, std::int16_t fileType);
/// The extension of a FileType already brought into 0 … 3.
const char* exportExtension(std::int16_t fileType);

/// The control's side of whole-page recognition. Members with a label trap their
/// errors and report them through the host's DisplayError.
class TextRecognition {
public:
    explicit TextRecognition(RecognitionHost& host);

    /// The working surface hidden, the strip shown. Label "WaitingReg".
    void WaitingReg();
    /// The bar advanced to the window engine's page in work; no trap (error 91
    /// without a window engine).
    void CompleteReg();
    /// A stop box captioned "识别" owned by the control; no trap.
    void MsgboxRegErr(const std::string& strErr);
    /// The strip hidden, the surface back, "正文识别结束！", the have-result flag
    /// set. Label "onCompleteReo".
    void onCompleteReo();
    /// ShowResultWindow raised, the surface disabled, the window shown modally
    /// (onfrmResultHide enables the surface again). Label "ShowResult".
    void ShowResult();
    /// Recognises the document and exports its text; FileType outside 0 … 3 becomes
    /// 2 (in the caller's variable too). Returns the export path; "" with no
    /// document in the views (no report) or after a reported error. Label
    /// "SaveToFile".
    std::string SaveToFile(std::int16_t& fileType);

    ProgressStrip& strip() { return m_strip; }

private:
    RecognitionHost& m_host;
    ProgressStrip m_strip;
};

}  // namespace kt::recognition
