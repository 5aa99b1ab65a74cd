// TWIJOcr: the OCR control ("FujitsuTWI.JOcrCtrl.1") on Tesseract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "exportformats.h"
#include "ocrface.h"
#include "pagereader.h"
#include "platform/forms/controlsurface.h"

struct Pix;

namespace kt::forms {
class Site;
class UserControl;
}

namespace kt::jocr {

/// Recognises the pages of a job, one picture each, and exports their text. The
/// scan controls create it at run time and drive it by dispatch id:
///
///   38 NewJob        method: drops every page; the job is empty
///   25 PageCount     16-bit property: pages held; setting it keeps the pages up to
///                    the new count (with their pictures and texts) and adds empty
///                    ones, so 0 followed by N gives N empty pages
///   26 CurrentPage   16-bit property: the 1-based page in work (0 when none)
///   42 SetPicture    method (page, picture): the picture (a picture object, or a
///                    file path) becomes that page's and the page becomes current;
///                    the page's recognised text and region stay
///    1 ImageWidth, 2 ImageHeight   read: the current picture's size in pixels
///   35 SetRegion     method (left, top, width, height, angle, charset, mode): the
///                    region of the current page that 44 reads; mode 0 reads it as
///                    one block (an area), 1 as a page laid out automatically
///   44 Recognize     method: reads the current page; raises an error with a
///                    Chinese description when the page cannot be read (blank,
///                    noise, no picture) or the engine cannot start, and the page
///                    keeps the text it had
///   45 GetText       method (selector): the current page's text, lines separated
///                    by CR LF
///    7 ExportFormat  16-bit: 0 text, 1 CSV, 2 RTF, 3 HTML
///   15 RtfFontSize, 16 RtfPageLayout   16-bit options of format 2 (RtfOptions)
///   21 ExportPath    string: the file 34 writes (Windows or POSIX path)
///   34 Export        method: writes the text of every page to 21 in format 7,
///                    atomically; a failure raises the file error and leaves the
///                    file as it was
///
/// Pages are read on pooled engines (EnginePool) with the languages of
/// KT_OCR_LANG and KT_OCR_THREADS workers; the calls return when the work is done,
/// and while a page is read the user interface keeps handling its events. A
/// control of the framework: its face (OcrFace, in the site "View") shows the
/// current page's picture with the lines found on it and the page's text.
class TWIJOcr : public Dispatch, public forms::ControlSurface {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    enum Member : DispId {
        kImageWidth = 1,
        kImageHeight = 2,
        kExportFormat = 7,
        kRtfFontSize = 15,
        kRtfPageLayout = 16,
        kExportPath = 21,
        kPageCount = 25,
        kCurrentPage = 26,
        kExport = 34,
        kSetRegion = 35,
        kNewJob = 38,
        kSetPicture = 42,
        kRecognize = 44,
        kGetText = 45,
    };

    TWIJOcr();
    ~TWIJOcr() override;
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }

    void NewJob();
    void setPageCount(int count);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    void SetPicture(int page, const Variant& picture);
    void SetRegion(Region region, int mode);
    void Recognize();
    std::string GetText(int selector) const;
    void Export() const;
    OcrFace& face() { return m_face; }

private:
    struct Page;
    Page* current() const;
    void updateFace();
    OcrFace m_face;
    std::shared_ptr<forms::UserControl> m_surface;
    forms::Site* m_site = nullptr;
    std::vector<std::unique_ptr<Page>> m_pages;
    int m_current = 0;
    bool m_busy = false;
    std::int16_t m_exportFormat = 0, m_rtfFontSize = 0, m_rtfPageLayout = 0;
    std::string m_exportPath;
};

}  // namespace kt::jocr
