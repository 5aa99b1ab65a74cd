// ViewerCore: the commands both scan controls share that save, print and turn
// the document: save as, printing through the printer dialog, printing the shown
// page, the 90° rotations; and the drags on the page view.
#include <cstdio>
#include <cstdlib>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/server.h"
#include "componentids.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/screen.h"
#include "platform/printer/printer.h"
#include "viewercore.h"

namespace kt::scancore {

namespace {

constexpr const char* kPrintError = "打印出错";

std::string str(const Variant& v) { return CStr(v); }

Variant i4(std::int32_t v) { return Variant(v); }

/// The page view's print member on the current printer: pages first..last.
void printPages(Dispatch& view, std::int16_t first, std::int16_t last) {
    const printer::PrinterInfo p = printer::defaultPrinter();
    callById(view, view::kPrintImage,
             {Variant(std::int32_t(first)), Variant(std::int32_t(last)), Variant::missing(), Variant::missing(),
              Variant(p.deviceName), Variant(p.driverName), Variant(p.port)});
}

}  // namespace

Dispatch& ViewerCore::cmDlg() {
    if (!m_cmDlg) {
        Ref<Dispatch> d = createObject(kProgIdCommonDialog);
        putById(*d, dlg::kFilter, Variant("Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|"));
        m_cmDlg = d;
    }
    return *m_cmDlg;
}

void ViewerCore::saveHeldChanges() {
    if (CBool(getById(*m_imgView, view::kImageModified))) callById(*m_imgView, view::kSave);
}

void ViewerCore::KtImgView_Close() {
    try {
        saveHeldChanges();
    } catch (const std::exception&) {
    }
}

void ViewerCore::btnSaveAs_Click() {
    trap("btnSaveAs_Click", [&] {
        if (m_currentPage == 0) return;
        Dispatch& d = cmDlg();
        putById(d, dlg::kDialogTitle, Variant("输入保存的文件名称"));
        putById(d, dlg::kFilter, Variant("TIFF files (*.tif)|*.tif|"));
        putById(d, dlg::kFlags, i4(0));
        putById(d, dlg::kCancelError, Variant(false));
        // A cancelled dialog leaves the name as it was: start from none, so that
        // cancelling never saves under the name chosen the time before.
        putById(d, dlg::kFileName, Variant(""));
        callById(d, dlg::kShowSave);
        const std::string target = str(getById(d, dlg::kFileName));
        Dispatch& admin = *m_imgAdmin;
        // The administration control goes back to the document whatever happens.
        struct Restore {
            ViewerCore* self;
            ~Restore() {
                try {
                    putById(*self->m_imgAdmin, admin::kImage, getById(*self->m_imgView, view::kImage));
                } catch (const std::exception&) {
                }
            }
        } restore{this};
        putById(admin, admin::kImage, Variant(target));
        if (target.empty()) return;
        callById(*m_imgView, view::kSaveAs, {Variant(target)});
        callById(*m_imgView, view::kDisplay);
    });
}

void ViewerCore::btnPrint_Click() {
    try {
        Dispatch& d = cmDlg();
        putById(d, dlg::kFlags, i4(0));
        putById(d, dlg::kCancelError, Variant(true));
        try {
            callById(d, dlg::kShowPrinter);
        } catch (const ComError& e) {
            if (e.number() == vberr::CancelError) return;
            throw;
        }
        if (CLng(getById(*m_imgAdmin, admin::kStatusCode)) != 0) {
            ShowMsgBox(kPrintError, forms::MsgBoxStyle::Critical, "错误");
            return;
        }
        printPages(*m_imgView, CInt(getById(d, dlg::kFromPage)), CInt(getById(d, dlg::kToPage)));
    } catch (const forms::FormsError&) {
        throw;
    } catch (const std::exception&) {
        ShowMsgBox(kPrintError, forms::MsgBoxStyle::Critical, "错误");
    }
}

void ViewerCore::btnPrintCurPage_Click() {
    // Errors are passed over; what went wrong shows in the page view's status.
    std::string pending;
    try {
        const std::int16_t page = CInt(getById(*m_imgView, view::kPage));
        printPages(*m_imgView, page, page);
    } catch (const forms::FormsError&) {
        throw;
    } catch (const ComError& e) {
        pending = e.description;
    } catch (const std::exception& e) {
        pending = e.what();
    }
    try {
        const std::int32_t status = CLng(getById(*m_imgView, view::kStatusCode));
        if (status != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(status));
            ShowMsgBox(pending + " Code = " + hex, forms::MsgBoxStyle::Critical);
        }
    } catch (const forms::FormsError&) {
        throw;
    } catch (const std::exception&) {
    }
}

void ViewerCore::rotate(DispId turn, const std::string& label) {
    trap(label, [&] {
        Dispatch& v = *m_imgView;
        callById(v, turn);
        callById(*m_imgIndex, thumb::kClearThumbs);
        callById(*m_imgIndex, thumb::kGenerateThumbs, {i4(1)});
        if (!m_options.rotationUpdatesBackup) return;
        // The backup copy takes the page as the file holds it now: the turn itself
        // is still held by the page view.
        const Variant current = getById(v, view::kImage);
        Dispatch& admin = *m_imgAdmin;
        putById(admin, admin::kImage, Variant(tempPath(backupCopyName())));
        try {
            callById(admin, admin::kReplace, {current, i4(m_currentPage), i4(m_currentPage), i4(1)});
        } catch (const std::exception&) {
            putById(admin, admin::kImage, current);
            throw;
        }
        putById(admin, admin::kImage, current);
        documentChanged();
    });
}

void ViewerCore::btnRotateLeft_Click() { rotate(view::kRotateLeft, "btnRotateLeft_Click"); }
void ViewerCore::btnRotateRight_Click() { rotate(view::kRotateRight, "btnRotateRight_Click"); }

// --- drags on the page view ----------------------------------------------------------------

namespace {

/// A pointer position in twips as display pixels of the shown page.
std::int16_t displayPixel(int twips, float twipsPerPixel, const Variant& scroll) {
    return CInt(Variant(static_cast<double>(twips) / twipsPerPixel + CDbl(scroll)));
}

/// The point (x, y) in twips of the page view as display pixels into `px`, `py`.
void displayPoint(Dispatch& view, int x, int y, std::int16_t& px, std::int16_t& py) {
    const forms::Screen& screen = forms::app().screen();
    px = displayPixel(x, screen.twipsPerPixelX(), getById(view, view::kScrollX));
    py = displayPixel(y, screen.twipsPerPixelY(), getById(view, view::kScrollY));
}

}  // namespace

void ViewerCore::KtImgView_MouseDown(int button, int, int x, int y) {
    trap("KtImgView_MouseDown", [&] {
        if (m_currentPage != 0 && button == 1) displayPoint(*m_imgView, x, y, m_drag.x1, m_drag.y1);
    });
}

void ViewerCore::KtImgView_MouseUp(int button, int, int x, int y) {
    trap("KtImgView_MouseUp", [&] {
        if (m_currentPage == 0 || button != 1) return;
        displayPoint(*m_imgView, x, y, m_drag.x2, m_drag.y2);
        viewDragged();
    });
}

void ViewerCore::viewDragged() {
    if (std::abs(m_drag.x2 - m_drag.x1) > 2 && std::abs(m_drag.y2 - m_drag.y1) > 2)
        callById(*m_imgView, view::kDrawSelectionRect, {i4(0), i4(0), i4(0), i4(0)});
}

}  // namespace kt::scancore
