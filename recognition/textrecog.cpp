// TextRecognition and the export file's name.
#include "textrecog.h"

#include "common/comerror.h"
#include "common/convert.h"
#include "common/paths.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/usercontrol.h"
#include "recognitionhost.h"
#include "resultids.h"
#include "scancore/componentids.h"
#include "scancore/viewercore.h"

namespace kt::recognition {

using namespace kt::scancore;

namespace {

// Turns a missing window engine into runtime error 91 instead of a null dereference. SaveToFile
// calls it inside its trap, which reports the error; CompleteReg has no trap, so there the error
// reaches the caller.
Dispatch& engineOf(RecognitionHost& host) {
    Dispatch* engine = host.textEngine();
    if (!engine) raiseVb(91, "对象变量或 With 块变量未设置");
    return *engine;
}

}  // namespace

const char* exportExtension(std::int16_t fileType) {
    switch (fileType) {
    case 0: return ".txt";
    case 1: return ".csv";
    case 3: return ".htm";
    default: return ".rtf";
    }
}

// Only the part after the last separator is edited, so a ".tif" in a folder name stays. With
// fileType 0, "scan.tif" becomes "scan.txt".
std::string exportTarget(const std::string& workingPath, std::int16_t fileType) {
    const std::string ext = exportExtension(fileType);
    const std::size_t sep = lastSeparator(workingPath);
    const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const std::string folder = workingPath.substr(0, nameStart);
    std::string name = workingPath.substr(nameStart);
    // The search is case-sensitive: "SCAN.TIF" misses it and gets its extension swapped in the
    // next branch, giving "SCAN.txt" for type 0.
    if (name.find(".tif") != std::string::npos) {
        name = Replace(name, ".tif", ext);
    } else if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        // A dot at position 0 doesn't count as an extension, so ".page" becomes ".page.txt" rather
        // than just ".txt".
        name = name.substr(0, dot) + ext;
    } else {
        name += ext;
    }
    std::string target = folder + name;
    // Reached when the document already has the export extension: "notes.txt" with type 0 becomes
    // "notes.txt.txt".
    if (target == workingPath) target += ext;
    return target;
}

TextRecognition::TextRecognition(RecognitionHost& host) : m_host(host), m_strip(*host.core().surface()) {}

void TextRecognition::WaitingReg() {
    m_host.core().trap("WaitingReg", [&] {
        m_host.core().picToolBar().setVisible(false);
        m_strip.start();
    });
}

void TextRecognition::CompleteReg() {
    Dispatch& engine = engineOf(m_host);
    m_strip.advance(CInt(getById(engine, ocr::kCurrentPage)), CInt(getById(engine, ocr::kPageCount)));
}

void TextRecognition::MsgboxRegErr(const std::string& strErr) {
    m_host.core().ShowMsgBox(strErr, forms::MsgBoxStyle::Critical, "识别");
}

void TextRecognition::onCompleteReo() {
    m_host.core().trap("onCompleteReo", [&] {
        m_strip.finish();
        m_host.core().picToolBar().setVisible(true);
        m_host.core().ShowMsgBox("正文识别结束！", forms::MsgBoxStyle::Information, "正文识别");
        // Comes last, so an error in an earlier step leaves the result flag unset.
        m_host.noteResult();
    });
}

void TextRecognition::ShowResult() {
    m_host.core().trap("ShowResult", [&] {
        m_host.fireShowResultWindow();
        m_host.core().picToolBar().setEnabled(false);
        m_host.showResultWindow();
    });
}

std::string TextRecognition::SaveToFile(std::int16_t& fileType) {
    std::string result;
    ViewerCore& core = m_host.core();
    core.trap("SaveToFile", [&] {
        // Runs before any check, so the caller's variable is corrected even when "" is returned.
        if (fileType < 0 || fileType > 3) fileType = 2;
        const std::string target = exportTarget(core.workingPath(), fileType);
        // Called only for its check: without an engine, error 91 ends the export before
        // recognition starts.
        engineOf(m_host);
        // The return leaves only the lambda; result is still empty, so the method returns "".
        if (CStr(getById(core.imgView(), view::kImage)).empty() || CStr(getById(core.imgAdmin(), admin::kImage)).empty())
            return;
        m_strip.setCaption("正在进行全文识别...");
        m_host.ShowTextOCRResult();
        // The run may have placed the window's engine anew.
        Dispatch& writer = engineOf(m_host);
        putById(writer, ocr::kExportFormat, Variant(fileType));
        if (fileType == 2) {
            putById(writer, ocr::kRtfFontSize, Variant(std::int16_t(0)));
            putById(writer, ocr::kRtfPageLayout, Variant(std::int16_t(0)));
        }
        // Format and path must both be set before kExport, which gets no arguments of its own.
        putById(writer, ocr::kExportPath, Variant(target));
        callById(writer, ocr::kExport);
        // Assigned only once the export call has returned, so a trapped error yields "".
        result = target;
    });
    return result;
}

}  // namespace kt::recognition
