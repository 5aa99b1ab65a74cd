// KtOCRCtl: the commands that change the working document beyond scanning:
// opening a file in its place, deleting pages, and the deskew along a line drawn
// on the page view (RotatePage on the image-processing component).
//
// Contents:
//   open      - btnOpen_Click
//   delete    - btnDelPage_Click, DelPage
//   deskew    - btnReLean_Click with the suggested line, the drag and Enter
//               hand-over, RotatePage
#include <algorithm>
#include <cmath>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/paths.h"
#include "common/server.h"
#include "ktocrctl.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/site.h"
#include "scancore/componentids.h"

namespace kt::scanctl {

using namespace kt::scancore;

namespace {

constexpr double kPi = 3.1415926;

Variant i4(std::int32_t v) { return Variant(v); }

std::string str(const Variant& v) { return CStr(v); }

}  // namespace

// --- open --------------------------------------------------------------------------------------

void KtOCRCtl::btnOpen_Click() {
    trap("btnOpen_Click", [&] {
        Dispatch& admin = imgAdmin();
        Dispatch& v = imgView();
        auto pointBack = [&] { putById(admin, admin::kImage, getById(v, view::kImage)); };
        putById(admin, admin::kImage, Variant(""));
        Dispatch& d = cmDlg();
        putById(d, dlg::kDialogTitle, Variant("选择要打开的文件"));
        putById(d, dlg::kFilter, Variant("Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|"));
        putById(d, dlg::kFilterIndex, Variant(std::int16_t(1)));
        putById(d, dlg::kCancelError, Variant(true));
        std::string chosen;
        for (;;) {
            try {
                callById(d, dlg::kShowOpen);
            } catch (const forms::FormsError&) {
                throw;
            } catch (const std::exception&) {
                // Cancelled (or the dialog failed): nothing changes.
                pointBack();
                return;
            }
            chosen = str(getById(d, dlg::kFileName));
            putById(admin, admin::kImage, Variant(chosen));
            if (str(getById(admin, admin::kImage)).empty()) {
                pointBack();
                return;
            }
            if (CLng(getById(admin, admin::kStatusCode)) == 0) break;
            if (ShowMsgBox("打开文件错误！", forms::MsgBoxStyle::Critical | forms::MsgBoxStyle::RetryCancel, "打开") !=
                forms::MsgBoxResult::Retry) {
                pointBack();
                return;
            }
        }
        if (currentPage() != 0 &&
            ShowMsgBox("确定要取代现有的图片吗？", forms::MsgBoxStyle::Question | forms::MsgBoxStyle::OkCancel, "询问") ==
                forms::MsgBoxResult::Cancel) {
            pointBack();
            return;
        }
        ModuleSettings& s = settings();
        const std::string oldName = s.ocrFile;
        // The chosen file itself is never changed: the control works on a copy.
        const std::string copy = CopyToTemp(chosen);
        if (copy.empty()) {
            // The copy failed and has been reported: the document stays.
            pointBack();
            return;
        }
        s.ocrFile = copy;
        const std::string path = workingPath();
        putById(admin, admin::kImage, Variant(path));
        putById(imgIndex(), thumb::kImage, Variant(path));
        putById(v, view::kImage, Variant(path));
        renewBackup();
        callById(v, view::kSetImageOption, {i4(1)});
        putById(v, view::kPage, i4(1));
        setCurrentPage(1);
        EnablePageDisplay(1, true);
        documentChanged();
        if (!oldName.empty()) DelTempFile(oldName);
    });
}

// --- delete ------------------------------------------------------------------------------------

void KtOCRCtl::btnDelPage_Click() {
    trap("btnDelPage_Click", [&] {
        if (currentPage() == 0) return;
        Dispatch& v = imgView();
        if (CLng(getById(v, view::kPageCount)) == 1) {
            callById(v, view::kClearDisplay);
            putById(v, view::kImage, Variant(""));
            callById(imgIndex(), thumb::kClearThumbs);
            putById(imgIndex(), thumb::kImage, Variant(""));
            callById(imgAdmin(), admin::kDelete, {Variant(workingPath())});
            settings().ocrFile.clear();
            setCurrentPage(0);
            if (!m_backupName.empty()) {
                DelTempFile(m_backupName);
                m_backupName.clear();
            }
            EnablePageDisplay(0, false);
            return;
        }
        // A deletion that failed has been reported and changed nothing: the
        // backup copy and the page records stay, and no change is reported.
        if (!DelPage(currentPage())) return;
        if (CLng(getById(v, view::kPageCount)) < currentPage()) setCurrentPage(static_cast<std::int16_t>(currentPage() - 1));
        putById(v, view::kPage, i4(currentPage()));
        renewBackup();
        EnablePageDisplay(currentPage(), false);
        documentChanged();
    });
}

bool KtOCRCtl::DelPage(std::int16_t page) {
    bool done = false;
    trap("DelPage", [&] {
        if (!CBool(getById(imgIndex(), thumb::kThumbSelected, {i4(page)}))) {
            done = true;
            return;
        }
        Dispatch& v = imgView();
        // Clearing the display drops the turns the page view holds: they go into
        // the file first, so that deleting one page does not undo another's.
        saveHeldChanges();
        callById(v, view::kClearDisplay);
        // Both point at the working document (each opens and checks a file it is
        // given, so one that points there already is left as it is).
        const std::string path = workingPath();
        if (str(getById(imgAdmin(), admin::kImage)) != path) putById(imgAdmin(), admin::kImage, Variant(path));
        if (str(getById(v, view::kImage)) != path) putById(v, view::kImage, Variant(path));
        callById(imgAdmin(), admin::kDeletePages, {i4(page), i4(1)});
        // The page view reads the file as it is now.
        putById(v, view::kImage, Variant(path));
        callById(imgIndex(), thumb::kDeleteThumbs, {i4(page), i4(1)});
        done = true;
    });
    return done;
}

// --- deskew ------------------------------------------------------------------------------------

void KtOCRCtl::btnReLean_Click() {
    trap("btnReLean_Click", [&] {
        Dispatch& v = imgView();
        putById(v, view::kLineColor, i4(255));
        putById(v, view::kLineStyle, i4(0));
        putById(v, view::kLineWidth, i4(1));
        putById(v, view::kAnnotationType, i4(1));
        setMouseMode(1);
    });
    if (mouseMode() == 1) suggestDeskewLine();
}

void KtOCRCtl::suggestDeskewLine() {
    m_suggested.reset();
    try {
        Ref<Dispatch> proc = createObject(kClsidImgProcess);
        callById(*proc, proc::kOpen, {Variant(workingPath())});
        putById(*proc, proc::kPage, i4(currentPage() - 1));
        const double skew = CDbl(callById(*proc, proc::kFindSkew));
        if (std::fabs(skew) < 0.1) return;  // straight enough: nothing to suggest
        // Across the part of the page in view, in display pixels.
        Dispatch& v = imgView();
        const forms::Screen& screen = forms::app().screen();
        const double zoom = CDbl(getById(v, view::kZoom)) / 100;
        const double sx = CDbl(getById(v, view::kScrollX)), sy = CDbl(getById(v, view::kScrollY));
        const double w = std::min<double>(viewSite().width() / screen.twipsPerPixelX(),
                                  CDbl(getById(v, view::kImageWidth)) * zoom - sx);
        const double h = std::min<double>(viewSite().height() / screen.twipsPerPixelY(),
                                  CDbl(getById(v, view::kImageHeight)) * zoom - sy);
        DragLine l;
        l.x1 = CInt(Variant(sx + w * 0.15));
        l.x2 = CInt(Variant(sx + w * 0.85));
        l.y1 = CInt(Variant(sy + h * 0.4));
        l.y2 = CInt(Variant(sy + h * 0.4 + (l.x2 - l.x1) * std::tan(skew * kPi / 180)));
        if (l.x1 == l.x2 || l.y1 == l.y2) return;
        callById(imgView(), view::kShowLine, {i4(l.x1), i4(l.y1), i4(l.x2), i4(l.y2)});
        m_suggested = l;
    } catch (const forms::FormsError&) {
        throw;
    } catch (const std::exception&) {
        // No suggestion: the user draws the line.
    }
}

void KtOCRCtl::resetPointerTools() {
    ViewerCore::resetPointerTools();
    if (!m_suggested) return;
    m_suggested.reset();
    callById(imgView(), view::kShowLine, {i4(0), i4(0), i4(0), i4(0)});
}

void KtOCRCtl::KtImgView_KeyDown(int keyCode) {
    if (keyCode != 13 || !m_suggested || mouseMode() == 0 || currentPage() == 0) return;
    setDragLine(*m_suggested);
    deskewAlongLine();  // which also takes the suggested line off the page
}

void KtOCRCtl::viewDragged() {
    const DragLine& l = dragLine();
    if (l.x1 == l.x2 || l.y1 == l.y2) return;
    if (mouseMode() != 0) {
        // The drag drew a deskew line, in place of a suggested one, which goes.
        deskewAlongLine();
        return;
    }
    AreaDragged();
}

void KtOCRCtl::deskewAlongLine() {
    resetPointerTools();
    picToolBar().setEnabled(false);
    RotatePage();
    picToolBar().setEnabled(true);
}

void KtOCRCtl::RotatePage() {
    trap("RotatePage", [&] {
        const DragLine& l = dragLine();
        Dispatch& v = imgView();
        const double theta = std::atan(double(l.y2 - l.y1) / double(l.x2 - l.x1)) * 180 / kPi;
        const double angle = 360 - theta;
        const double h = CDbl(getById(v, view::kImageHeight));
        const double w = CDbl(getById(v, view::kImageWidth));
        const double alpha = std::atan(h / w) * 180 / kPi;
        saveHeldChanges();
        const std::string source = getCurrentFile(angle);
        if (source.empty()) raise(E_FAIL, "当前页没有纠偏记录", "KtOCR");

        Ref<Dispatch> proc = createObject(kClsidImgProcess);
        callById(*proc, proc::kOpen, {Variant(tempPath(source))});
        putById(*proc, proc::kPage, i4(currentPage() - 1));
        callById(*proc, proc::kRotate, {Variant(angle), i4(0xFFFFFF)});
        const double phi = angle >= 360 ? angle - 360 : 360 - angle;
        const double d = std::sqrt(w * w + h * h);
        const double left = d / 2 * std::cos((alpha - phi) * kPi / 180) - w / 2;
        const double top = d / 2 * std::cos((90 - alpha - phi) * kPi / 180) - h / 2;
        callById(*proc, proc::kCrop,
                 {Variant(CLng(Variant(left))), Variant(CLng(Variant(top))), Variant(CLng(Variant(w))),
                  Variant(CLng(Variant(h)))});

        ModuleSettings& s = settings();
        Variant folder(s.tempFolder);
        const std::string name =
            str(callById(imgAdmin(), admin::kGetUniqueName, {Variant::byRef(&folder), Variant("~KT"), Variant("tif")}));
        // The other pages come from the working document, whichever file the page
        // started from.
        callById(*proc, proc::kSaveAs, {Variant(tempPath(name)), Variant(workingPath())});
        const std::string oldName = s.ocrFile;
        s.ocrFile = name;
        const std::string path = workingPath();
        try {
            putById(imgAdmin(), admin::kImage, Variant(path));
            putById(imgIndex(), thumb::kImage, Variant(path));
            putById(v, view::kImage, Variant(path));
        } catch (const std::exception&) {
            // The old document stays the document.
            s.ocrFile = oldName;
            const Variant old(workingPath());
            putById(imgAdmin(), admin::kImage, old);
            putById(imgIndex(), thumb::kImage, old);
            putById(v, view::kImage, old);
            DelTempFile(name);
            throw;
        }
        EnablePageDisplay(currentPage(), true);
        documentChanged();
        if (!oldName.empty()) DelTempFile(oldName);
    });
}

}  // namespace kt::scanctl
