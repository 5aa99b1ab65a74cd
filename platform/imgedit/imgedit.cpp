// ImgEdit.
//
// Contents:
//   member table     - the dispatch ids the scan controls call, the events
//   surface          - the user control with the page view's site, focus, close
//   document         - opening (TIFF, or one picture file), pages, decoding
//   display          - Display, ClearDisplay, Refresh, zoom, fitting, rotation
//   saving           - Save, SaveAs, the shown page as a bitmap
//   printing         - pages through kt::printer as one PDF
#include "imgedit.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "comerrors.h"
#include "common/paths.h"
#include "guids.h"
#include "imaging/bmpfile.h"
#include "imaging/documentwriter.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "printer/printer.h"
#include "printer/tiffpdf.h"

namespace kt::imgedit {

namespace {

constexpr const char* kSource = "ImgEdit";
constexpr int kPrinterError = 482;

using imaging::ErrorCode;
using imaging::ImagingError;

/// Each control's surface gets its own name, as instances on a form are named
/// ImgEdit1, ImgEdit2, ..., so that a host can place several on one page.
std::string nextSurfaceName() {
    // The count is shared by all instances and never lowered, so the name of a destroyed control
    // is not given out again.
    static int count = 0;
    return "ImgEdit" + std::to_string(++count);
}

// Returns the extension with its dot, "scan.BMP" giving ".bmp", and an empty string when there is
// none. Only A to Z are changed, so the result does not depend on the locale and the bytes of
// multi-byte characters stay as they are.
std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return ext;
}

}  // namespace

// --- member table ---------------------------------------------------------------------

const TypeInfo& ImgEdit::info() {
    auto i4 = [](std::int32_t v) { return Variant(v); };
    // Built once, on the first call, and shared by all instances. The handlers therefore get their
    // control as the argument s and must not capture one.
    static const TypeInfo t =
        Members<ImgEdit>("_DImgEdit", kIidImgEdit)
            .help("Image edit control")
            .prop("Image", kImage, VT_BSTR, [](ImgEdit& s) { return Variant(s.image()); },
                  [](ImgEdit& s, Variant& v) { s.setImage(v.bstr().utf8()); })
            .prop("AnnotationType", kAnnotationType, VT_I4, [](ImgEdit& s) { return Variant(s.m_annotationType); },
                  [](ImgEdit& s, Variant& v) {
                      // The value is kept as given so that it reads back unchanged, although only
                      // 1 selects a drawing tool; every other number turns drawing off.
                      s.m_annotationType = v.i4();
                      s.m_view->setTool(v.i4() == 1 ? DrawingTool::StraightLine : DrawingTool::None);
                  })
            .prop("Zoom", kZoom, VT_R4, [](ImgEdit& s) { return Variant(s.zoom()); },
                  [](ImgEdit& s, Variant& v) { s.setZoom(v.r4()); })
            .prop("Page", kPage, VT_I4, [i4](ImgEdit& s) { return i4(s.page()); },
                  [](ImgEdit& s, Variant& v) { s.setPage(v.i4()); })
            .prop("AnnotationLineColor", kAnnotationLineColor, VT_I4,
                  [](ImgEdit& s) { return Variant(std::int32_t(s.m_view->lineColor())); },
                  [](ImgEdit& s, Variant& v) { s.m_view->setLineColor(std::uint32_t(v.i4())); })
            .prop("AnnotationLineStyle", kAnnotationLineStyle, VT_I4, [](ImgEdit& s) { return Variant(s.m_lineStyle); },
                  [](ImgEdit& s, Variant& v) { s.m_lineStyle = v.i4(); })
            .prop("AnnotationLineWidth", kAnnotationLineWidth, VT_I4,
                  [](ImgEdit& s) { return Variant(std::int32_t(s.m_view->lineWidth())); },
                  [](ImgEdit& s, Variant& v) { s.m_view->setLineWidth(v.i4()); })
            .prop("DisplayScaleAlgorithm", kDisplayScaleAlgorithm, VT_I4,
                  [](ImgEdit& s) { return Variant(s.displayScaleAlgorithm()); },
                  [](ImgEdit& s, Variant& v) { s.setDisplayScaleAlgorithm(v.i4()); })
            .get("ImageHeight", kImageHeight, VT_I4, [](ImgEdit& s) { return Variant(s.imageHeight()); })
            .get("ImageModified", kImageModified, VT_BOOL, [](ImgEdit& s) { return Variant(s.imageModified()); })
            .prop("ImagePalette", kImagePalette, VT_I4, [](ImgEdit& s) { return Variant(s.m_palette); },
                  [](ImgEdit& s, Variant& v) { s.m_palette = v.i4(); })
            .get("PageCount", kPageCount, VT_I4, [](ImgEdit& s) { return Variant(s.pageCount()); })
            .prop("ScrollPositionX", kScrollPositionX, VT_I4, [](ImgEdit& s) { return Variant(std::int32_t(s.m_view->scrollX())); },
                  [](ImgEdit& s, Variant& v) { s.m_view->scrollTo(v.i4(), s.m_view->scrollY()); })
            .prop("ScrollPositionY", kScrollPositionY, VT_I4, [](ImgEdit& s) { return Variant(std::int32_t(s.m_view->scrollY())); },
                  [](ImgEdit& s, Variant& v) { s.m_view->scrollTo(s.m_view->scrollX(), v.i4()); })
            .get("ImageType", kImageType, VT_I2, [](ImgEdit& s) { return Variant(s.imageType()); })
            .get("StatusCode", kStatusCode, VT_I2, [](ImgEdit& s) { return Variant(s.statusCode()); })
            .get("ImageWidth", kImageWidth, VT_I4, [](ImgEdit& s) { return Variant(s.imageWidth()); })
            .get("hWnd", kHwnd, VT_I4,
                 [](ImgEdit& s) { return Variant(std::int32_t(reinterpret_cast<std::uintptr_t>(s.m_site) & 0x7FFFFFFF)); })
            .sub("Display", kDisplay, {}, [](ImgEdit& s, Args) { s.Display(); })
            .sub("ClearDisplay", kClearDisplay, {}, [](ImgEdit& s, Args) { s.ClearDisplay(); })
            .sub("Refresh", kRefresh, {}, [](ImgEdit& s, Args) { s.Refresh(); })
            .sub("RotateLeft", kRotateLeft, {}, [](ImgEdit& s, Args) { s.RotateLeft(); })
            .sub("RotateRight", kRotateRight, {}, [](ImgEdit& s, Args) { s.RotateRight(); })
            .sub("Save", kSave, {}, [](ImgEdit& s, Args) { s.Save(); })
            .sub("SaveAs", kSaveAs,
                 {in("Image", VT_BSTR), opt("FileType", VT_I4, Variant(std::int32_t(0))),
                  opt("PageType", VT_I4, Variant(std::int32_t(0))), opt("CompressionType", VT_I4, Variant(std::int32_t(0))),
                  opt("CompressionInfo", VT_I4, Variant(std::int32_t(0))), opt("SaveAtZoom", VT_BOOL, Variant(false))},
                 [](ImgEdit& s, Args a) { s.SaveAs(a[0].bstr().utf8(), a[1].i4(), a[2].i4(), a[5].boolValue()); })
            .sub("DrawSelectionRect", kDrawSelectionRect,
                 {in("Left", VT_I4), in("Top", VT_I4), in("Width", VT_I4), in("Height", VT_I4)},
                 [](ImgEdit& s, Args a) { s.DrawSelectionRect(a[0].i4(), a[1].i4(), a[2].i4(), a[3].i4()); })
            .sub("PrintImage", kPrintImage,
                 {opt("StartPage", VT_I4, Variant(std::int32_t(0))), opt("EndPage", VT_I4, Variant(std::int32_t(0))),
                  opt("OutputFormat", VT_VARIANT), opt("Annotations", VT_VARIANT),
                  opt("Printer", VT_BSTR, Variant(std::string())), opt("Driver", VT_BSTR, Variant(std::string())),
                  opt("PortNumber", VT_BSTR, Variant(std::string()))},
                 [](ImgEdit& s, Args a) { s.PrintImage(a[0].i4(), a[1].i4(), a[4].bstr().utf8()); })
            .sub("SetImageOption", kSetImageOption, {in("Option", VT_I4)},
                 [](ImgEdit& s, Args a) { s.m_imageOption = a[0].i4(); })
            .sub("SavePageAs", kSavePageAs,
                 {in("Image", VT_BSTR), opt("FileType", VT_I4, Variant(std::int32_t(0))),
                  opt("PageType", VT_I4, Variant(std::int32_t(0))), opt("CompressionType", VT_I4, Variant(std::int32_t(0))),
                  opt("CompressionInfo", VT_I4, Variant(std::int32_t(0))), opt("SaveAtZoom", VT_BOOL, Variant(false)),
                  opt("Option", VT_I4, Variant(std::int32_t(1)))},
                 [](ImgEdit& s, Args a) { s.SavePageAs(a[0].bstr().utf8(), a[1].i4(), a[2].i4(), a[5].boolValue()); })
            // Our own addition for hosts and examples; the scan controls do not call it.
            .sub("FitTo", kFitTo, {in("Option", VT_I4)}, [](ImgEdit& s, Args a) { s.FitTo(a[0].i4()); })
            .hidden()
            // Ours too: the scan control's deskew shows the line it suggests.
            .sub("ShowLine", kShowLine, {in("X1", VT_I4), in("Y1", VT_I4), in("X2", VT_I4), in("Y2", VT_I4)},
                 [](ImgEdit& s, Args a) { s.ShowLine(a[0].i4(), a[1].i4(), a[2].i4(), a[3].i4()); })
            .hidden()
            .events("_DImgEditEvents", kIidImgEditEvents,
                    {{"Close", kEvClose, {}},
                     {"Scroll", kEvScroll, {}},
                     {"GotFocus", kEvGotFocus, {}},
                     {"LostFocus", kEvLostFocus, {}},
                     {"MouseDown", kEvMouseDown,
                      {in("Button", VT_I2), in("Shift", VT_I2), in("x", VT_I4), in("y", VT_I4)}},
                     {"MouseUp", kEvMouseUp, {in("Button", VT_I2), in("Shift", VT_I2), in("x", VT_I4), in("y", VT_I4)}},
                     {"KeyDown", kEvKeyDown, {in("KeyCode", VT_I2), in("Shift", VT_I2)}}})
            .build();
    return t;
}

// --- surface ----------------------------------------------------------------------------

ImgEdit::ImgEdit() : m_surface(forms::UserControl::create(nextSurfaceName())), m_view(std::make_unique<PageView>()) {
    m_surface->setLibraryName("ImgEdit");
    m_site = &m_surface->add<forms::Site>("View");
    // The site gets a plain pointer while m_view keeps the ownership, which is why the destructor
    // takes the view out of the site again.
    m_site->setView(m_view.get());
    // Besides stretching the view over the whole surface, a resize is the moment at which the form
    // is looked up: watchForm does nothing while the surface has no form, so it is simply tried
    // again at the next resize.
    m_resizeConnection = m_surface->onResize.connect([this] {
        m_site->move(0, 0, m_surface->scaleWidth(), m_surface->scaleHeight());
        watchForm();
    });
    // Makes one handler per event, with the id captured by value because the handler outlives this
    // call. Button and Shift are narrowed to 16 bits and the coordinates kept at 32 to match the
    // VT_I2 and VT_I4 parameters declared in the member table; the order of the arguments must
    // match it too.
    auto mouse = [this](DispId id) {
        return [this, id](int button, int shift, int x, int y) {
            Variant args[] = {Variant(std::int16_t(button)), Variant(std::int16_t(shift)), Variant(std::int32_t(x)),
                              Variant(std::int32_t(y))};
            fire(id, Args(args));
        };
    };
    m_view->onMouseDown = mouse(kEvMouseDown);
    m_view->onMouseUp = mouse(kEvMouseUp);
    m_view->onScroll = [this] { fire(kEvScroll); };
    m_view->onFocus = [this](bool gained) { fire(gained ? kEvGotFocus : kEvLostFocus); };
    m_view->onKeyDown = [this](int keyCode, int shift) {
        Variant args[] = {Variant(std::int16_t(keyCode)), Variant(std::int16_t(shift))};
        fire(kEvKeyDown, Args(args));
    };
}

// The handlers set in the constructor capture this, so they are cut off before the members go. The
// form's unload handler is not disconnected here; it finds out through the expired m_alive.
ImgEdit::~ImgEdit() {
    m_surface->onResize.disconnect(m_resizeConnection);
    m_view->onMouseDown = nullptr;
    m_view->onMouseUp = nullptr;
    m_view->onScroll = nullptr;
    m_view->onFocus = nullptr;
    m_view->onKeyDown = nullptr;
    m_site->setView(nullptr);
}

void ImgEdit::watchForm() {
    forms::Form* form = m_surface->form();
    // Runs at every resize but connects only once per form. Comparing through the weak pointer
    // matters: once a form is destroyed, lock() gives null, so a new form at the same address is
    // not mistaken for the old one.
    if (!form || m_watchedForm.lock().get() == form) return;
    auto shared = std::static_pointer_cast<forms::Form>(form->shared_from_this());
    m_watchedForm = shared;
    // The close notification: the window that shows the page goes away.
    std::weak_ptr<const int> alive = m_alive;
    // The form may outlive the control, so the weak token is tested before this is used. An unload
    // that has already been cancelled leaves the window open and must not fire Close.
    form->onUnload.connect([this, alive](bool& cancel) {
        if (!cancel && !alive.expired()) fire(kEvClose);
    });
}

// Common wrapper for the operations that open, decode, save or print: m_status goes along to take
// the outcome, and kSource names the control in errors.
void ImgEdit::run(const std::function<void()>& operation) {
    imaging::components::runWithStatus(m_status, kSource, operation);
}

// --- document ---------------------------------------------------------------------------

void ImgEdit::setImage(const std::string& path) {
    // The old document goes first, together with its unsaved turns, so a path that fails to open
    // leaves nothing of the previous file behind. The new path is stored even then, and
    // ensureDocument tries it again at the next operation.
    closeDocument();
    m_path = path;
    m_page = 1;
    // -1 matches no page index, so the next Display treats its page as a new one and
    // shownPageImage does not take the view's image.
    m_shownIndex = -1;
    m_view->setPage(nullptr, false);
    // An empty path is the way to unload a document and counts as success, not as a missing file.
    if (path.empty()) {
        m_status = 0;
        return;
    }
    run([&] { openDocument(); });
    // The readable pages open; the status tells the caller that the rest is lost.
    if (m_doc && m_doc->damaged()) m_status = vberr::InvalidFileFormat;
}

// Opens m_path as a TIFF or, failing that, as a single picture wrapped into a one-page TIFF in
// memory, so that all other methods deal with one kind of document. m_bitmapFile remembers which
// it was, because Save has to write the picture back in its own format.
void ImgEdit::openDocument() {
    const std::filesystem::path file = mapPath(m_path);
    try {
        // A damaged file still shows the pages before the damage, read-only.
        m_doc = imaging::TiffDocument::open(file, {}, imaging::DamagePolicy::KeepReadablePages);
        m_bitmapFile = false;
    } catch (const ImagingError& e) {
        // Only "not a TIFF" leads on to the picture reader. A missing, locked or corrupt file
        // keeps its own error, which would otherwise be replaced by whatever the picture reader
        // says.
        if (e.code() != ErrorCode::NotTiff) throw;
        // A single picture (the area bitmaps of the scan controls): one page in memory.
        imaging::Image picture = imaging::Image::readFile(file);
        imaging::DocumentWriter writer;
        writer.addImage(std::move(picture));
        // A document in memory has no path, so the file's name is handed over for use in messages.
        m_doc = imaging::TiffDocument::openBytes(writer.toBytes(), {}, file.string());
        m_bitmapFile = true;
    }
    // A renderer belongs to one document, so each opening needs a new one.
    m_renderer = std::make_shared<imaging::PageRenderer>(m_doc);
    // Tells the user that only the first pages could be read and that the file is read-only. For a
    // whole document the empty text takes away an earlier notice.
    m_view->setNotice(m_doc->damaged() ? "文件已损坏：只显示能读取的前 " + std::to_string(m_doc->pageCount()) +
                                             " 页，其余页无法读取；文件只读"
                                       : std::string());
}

// The turns are keyed by page index and mean nothing for another document, so they go with this
// one. The view's page and m_shownIndex are left alone: setImage and ClearDisplay reset them,
// while Save needs the index to show the same page again.
void ImgEdit::closeDocument() {
    m_view->setNotice({});
    m_renderer.reset();
    m_doc.reset();
    m_turns.clear();
}

// Opens on demand. After ClearDisplay, m_path is still set, so the next operation that needs pages
// opens the same file again.
void ImgEdit::ensureDocument() {
    if (m_doc) return;
    if (m_path.empty()) throw ImagingError(ErrorCode::InvalidArgument, "no image has been given");
    openDocument();
}

// Only records the number; the view keeps its page until Display. A number outside 1 to the page
// count is refused and the old one stays: with 3 pages, 0 and 4 both fail.
void ImgEdit::setPage(std::int32_t page) {
    run([&] {
        ensureDocument();
        if (page < 1 || page > m_doc->pageCount())
            throw ImagingError(ErrorCode::PageOutOfRange, "page " + std::to_string(page) + " is not in \"" + m_path +
                                                              "\" (" + std::to_string(m_doc->pageCount()) + " pages)");
        m_page = page;
    });
}

// Opens the document if necessary, but turns a failure into 0 instead of an error and leaves
// m_status alone. A result above 0 means that m_doc is set, which imageWidth, imageHeight and
// imageType rely on.
std::int32_t ImgEdit::pageCount() {
    if (!m_doc && !m_path.empty()) {
        try {
            openDocument();
        } catch (const std::exception&) {
            return 0;
        }
    }
    return m_doc ? m_doc->pageCount() : 0;
}

// Turns the 1-based m_page into the 0-based index used by the document. The range is checked again
// although setPage did so, because the file may have been reopened since then with fewer pages.
int ImgEdit::currentIndex() {
    ensureDocument();
    m_doc->checkRange(m_page - 1, 1);
    return m_page - 1;
}

namespace {
// A page without an entry is upright. Zero is never stored, so an empty map means that there is no
// rotation to save.
int turnsOf(const std::map<int, int>& turns, int index) {
    const auto it = turns.find(index);
    return it == turns.end() ? 0 : it->second;
}
}  // namespace

// The size as shown, not as stored: one or three quarter turns swap the sides. A page of 1700 x
// 2200 turned once has a width of 2200; turned twice, it is 1700 again.
std::int32_t ImgEdit::imageWidth() {
    if (pageCount() == 0 || m_page > pageCount()) return 0;
    const imaging::PageInfo& p = m_doc->page(m_page - 1);
    return std::int32_t(turnsOf(m_turns, m_page - 1) % 2 ? p.height : p.width);
}

// The counterpart of imageWidth: the same page turned once has a height of 1700.
std::int32_t ImgEdit::imageHeight() {
    if (pageCount() == 0 || m_page > pageCount()) return 0;
    const imaging::PageInfo& p = m_doc->page(m_page - 1);
    return std::int32_t(turnsOf(m_turns, m_page - 1) % 2 ? p.width : p.height);
}

// The number is that of the page type in the document, the same numbering SaveAs takes for
// pageType; 0 means that there is no such page.
std::int16_t ImgEdit::imageType() {
    if (pageCount() == 0 || m_page > pageCount()) return 0;
    return std::int16_t(m_doc->page(m_page - 1).type);
}

// The renderer delivers pages as they are stored, so the turns are applied here, on a new image,
// and the shared one stays unchanged. Whoever shows, saves or prints a turned page has to come
// through this method.
std::shared_ptr<const imaging::Image> ImgEdit::pageImage(int index) {
    // The decode runs on the pool; this thread waits only for the page it needs.
    std::shared_ptr<const imaging::Image> image = m_renderer->page(index, imaging::TaskPriority::Visible).get();
    const int turns = turnsOf(m_turns, index);
    if (turns == 0) return image;
    return std::make_shared<const imaging::Image>(image->rotated(imaging::QuarterTurn(turns)));
}

std::shared_ptr<const imaging::Image> ImgEdit::shownPageImage() {
    const int index = currentIndex();
    // The page number may have changed without a Display, so the view's image is taken only if it
    // belongs to the current page. It already includes the turns, because Display, rotate and Save
    // all give the view what pageImage returns.
    if (m_shownIndex == index && m_view->page()) return m_view->page();
    return pageImage(index);
}

// --- display ----------------------------------------------------------------------------

void ImgEdit::Display() {
    run([&] {
        const int index = currentIndex();
        std::shared_ptr<const imaging::Image> image = pageImage(index);
        // The zoom is a percentage here and a factor in the view: 50 becomes 0.5.
        m_view->setZoom(m_zoom / 100.0);
        // The flag says whether the same page is shown again, so m_shownIndex must still hold the
        // previous index at this point and is updated only afterwards.
        m_view->setPage(std::move(image), index == m_shownIndex);
        m_shownIndex = index;
        // The pages the user is likely to turn to next, while nobody waits.
        for (int next : {index + 1, index - 1})
            if (next >= 0 && next < m_doc->pageCount()) m_renderer->page(next, imaging::TaskPriority::Soon);
    });
}

// Empties the view and closes the document, which also drops unsaved turns. The path and page
// number stay, so a later Display brings the same page back.
void ImgEdit::ClearDisplay() {
    m_view->setPage(nullptr, false);
    m_shownIndex = -1;
    closeDocument();
    m_status = 0;
}

// Applies a zoom that setZoom has only stored; the page is not decoded again.
void ImgEdit::Refresh() {
    m_view->setZoom(m_zoom / 100.0);
    m_status = 0;
}

void ImgEdit::setZoom(float percent) {
    // Written as a negated comparison so that NaN is refused as well. The error is raised directly
    // instead of through run, and a valid value waits in m_zoom until Display or Refresh.
    if (!(percent > 0) || percent > 1e5f)
        raiseVb(vberr::InvalidPropertyValue, {}, kSource);
    m_zoom = percent;
}

void ImgEdit::setDisplayScaleAlgorithm(std::int32_t v) {
    // The number is kept for reading back; only 2 selects scaling to gray, all others mean plain
    // scaling.
    m_scaleAlgorithm = v;
    m_view->setScaling(v == 2 ? DisplayScaling::ScaleToGray : DisplayScaling::Plain);
}

void ImgEdit::ShowLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Four zeros are the request to remove the line.
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        m_view->setLine(std::nullopt);
    else
        m_view->setLine(PageView::Line{{x1, y1}, {x2, y2}});
}

void ImgEdit::FitTo(std::int32_t option) {
    run([&] {
        // Measures the page as shown, turns included, so a page lying on its side is fitted by its
        // turned width and height.
        const std::shared_ptr<const imaging::Image> image = shownPageImage();
        const double fx = double(m_view->viewWidth()) / image->width();
        const double fy = double(m_view->viewHeight()) / image->height();
        // Option 1 fits the width, 2 the height, anything else the whole page. A view of 800 x 600
        // and a page of 1600 x 2400 give 0.5 and 0.25, so 50, 25 and 25 percent. The percentage is
        // then cut, not rounded, to three decimals, so that the page does not come out larger than
        // the view: a third becomes 33.333.
        double f = option == 1 ? fx : option == 2 ? fy : std::min(fx, fy);
        if (!(f > 0)) throw ImagingError(ErrorCode::InvalidArgument, "the view has no size");
        // A page taller than the view needs room for nothing else: width fits exactly.
        m_zoom = static_cast<float>(std::floor(f * 100 * 1000) / 1000);
        // With no page on show, the zoom is only stored and takes effect at the next Display.
        if (m_shownIndex >= 0) m_view->setZoom(m_zoom / 100.0);
    });
}

// Adds quarter turns to the right to the current page and shows it, even if Display has not been
// called for it. The file is not touched until Save.
void ImgEdit::rotate(int quarterTurns) {
    run([&] {
        const int index = currentIndex();
        m_doc->requireWhole();  // a change that could never be saved is not taken
        // Adding 4 keeps the result in 0 to 3 even for a step of -1. Three turns plus one more
        // give 8 % 4 = 0, and the entry is then erased, so that a page turned all the way round no
        // longer counts as changed.
        const int turns = (turnsOf(m_turns, index) + quarterTurns + 4) % 4;
        if (turns == 0)
            m_turns.erase(index);
        else
            m_turns[index] = turns;
        // The new turn has to be in m_turns by now, since pageImage reads it from there.
        m_view->setPage(pageImage(index), true);
        m_shownIndex = index;
    });
}

// Three quarter turns to the right are one to the left.
void ImgEdit::RotateLeft() { rotate(3); }
void ImgEdit::RotateRight() { rotate(1); }

// --- saving -----------------------------------------------------------------------------

void ImgEdit::writeDocument(const std::filesystem::path& target, std::int32_t pageType) {
    // Pages are first collected in the writer, and the target is named only at the end, so a page
    // that cannot be decoded stops the operation before the target is written.
    imaging::DocumentWriter writer;
    for (int i = 0; i < m_doc->pageCount(); ++i) {
        // Only 1 to 6 ask for a page type; 0 or any other number keeps each page's own. Pages that
        // already have the wanted type are not converted.
        const bool convert = pageType >= 1 && pageType <= 6 && int(m_doc->page(i).type) != pageType;
        // Unchanged pages are copied in their stored form, without decoding. addPages refuses a
        // damaged document, so one with lost pages is not written out as if it were whole.
        if (turnsOf(m_turns, i) == 0 && !convert) {
            writer.addPages(m_doc, i, 1);
            continue;
        }
        std::shared_ptr<const imaging::Image> image = pageImage(i);
        if (convert) image = std::make_shared<const imaging::Image>(image->convertedTo(imaging::PageType(pageType)));
        writer.addImage(std::move(image));
    }
    writer.write(target);
}

void ImgEdit::Save() {
    run([&] {
        ensureDocument();
        // Turns are the only change that Save writes, so without any the file is left as it is.
        if (m_turns.empty()) return;
        const std::filesystem::path file = mapPath(m_path);
        // For a picture file, m_doc is only a TIFF in memory, and writing that would change the
        // file's format. The picture goes back as a bitmap, and only to a name ending in .bmp; its
        // document has one page, hence index 0.
        if (m_bitmapFile) {
            if (lowerExtension(m_path) != ".bmp")
                throw ImagingError(ErrorCode::Unsupported, "\"" + m_path + "\" can only be saved under another name");
            imaging::saveBmp(*pageImage(0), file);
        } else {
            writeDocument(file, 0);
        }
        // The turns are now part of the file. Closing drops them before the file is read again;
        // otherwise the saved page would be turned a second time.
        const int shown = m_shownIndex;
        closeDocument();
        openDocument();
        if (shown >= 0 && shown < m_doc->pageCount()) {
            m_view->setPage(pageImage(shown), true);
            m_shownIndex = shown;
        }
    });
}

namespace {

// Prepares one page for writing: first the wanted type, then, if asked for, the size on screen. It
// works on a copy because the page is shared with the view.
imaging::Image forBitmap(const imaging::Image& page, std::int32_t pageType, bool atZoom, float zoom) {
    imaging::Image image = page.copy();
    if (pageType >= 1 && pageType <= 6 && image.type() != imaging::PageType(pageType))
        image = image.convertedTo(imaging::PageType(pageType));
    // Zoom is a float, so values within a thousandth of 100 count as unscaled. At 50, a page of
    // 1600 x 2400 is written as 800 x 1200.
    if (atZoom && std::abs(zoom - 100.0f) > 1e-3f) {
        imaging::Image scaled = image.scaled(zoom / 100.0);
        // Reduced black-and-white pages keep their type in the file.
        if (image.type() == imaging::PageType::BlackWhite && scaled.type() != imaging::PageType::BlackWhite)
            scaled = scaled.convertedTo(imaging::PageType::BlackWhite);
        image = std::move(scaled);
    }
    return image;
}

// Type 0 leaves the choice to the name: .bmp in any case gives a bitmap, everything else, even no
// extension, a TIFF. An explicit type wins over the name, so 3 with "a.tif" writes a bitmap.
std::int32_t fileTypeOf(std::int32_t fileType, const std::string& path) {
    if (fileType != 0) return fileType;
    return lowerExtension(path) == ".bmp" ? ImgEdit::kBmp : ImgEdit::kTiff;
}

[[noreturn]] void unsupportedFileType(std::int32_t fileType) {
    throw ImagingError(ErrorCode::InvalidArgument, "file type " + std::to_string(fileType) +
                                                       " cannot be written (1 TIFF, 3 bitmap)");
}

}  // namespace

void ImgEdit::SaveAs(const std::string& path, std::int32_t fileType, std::int32_t pageType, bool saveAtZoom) {
    // Writes a copy only: m_path and the turns stay, so a later Save still goes to the original
    // file.
    run([&] {
        ensureDocument();
        const std::filesystem::path target = mapPath(path);
        switch (fileTypeOf(fileType, path)) {
        // A TIFF gets all pages at full size; saveAtZoom has no effect here.
        case kTiff: writeDocument(target, pageType); break;
        // The bitmap holds a single page, so only the current one is written, here with the zoom
        // if asked for.
        case kBmp: imaging::saveBmp(forBitmap(*shownPageImage(), pageType, saveAtZoom, m_zoom), target); break;
        default: unsupportedFileType(fileType);
        }
    });
}

void ImgEdit::SavePageAs(const std::string& path, std::int32_t fileType, std::int32_t pageType, bool saveAtZoom) {
    run([&] {
        ensureDocument();
        const std::filesystem::path target = mapPath(path);
        // Unlike SaveAs, only the current page is written in both formats, so the zoom applies to
        // the TIFF as well.
        const imaging::Image image = forBitmap(*shownPageImage(), pageType, saveAtZoom, m_zoom);
        switch (fileTypeOf(fileType, path)) {
        case kTiff: {
            imaging::DocumentWriter writer;
            writer.addImage(image.copy());
            writer.write(target);
            break;
        }
        case kBmp: imaging::saveBmp(image, target); break;
        default: unsupportedFileType(fileType);
        }
    });
}

void ImgEdit::DrawSelectionRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    m_view->setSelection({left, top, width, height});
    m_status = 0;
}

// --- printing ---------------------------------------------------------------------------

void ImgEdit::PrintImage(std::int32_t first, std::int32_t last, const std::string& device) {
    run([&] {
        ensureDocument();
        const int count = m_doc->pageCount();
        // Zero stands for the open end of the range. With 5 pages, 0 and 0 print all of them, 2
        // and 0 print 2 to 5, and 0 and 3 print 1 to 3. The check below sees the values after this
        // replacement.
        if (first == 0) first = 1;
        if (last == 0) last = count;
        if (first < 1 || last > count || first > last)
            throw ImagingError(ErrorCode::PageOutOfRange, "pages " + std::to_string(first) + " to " +
                                                              std::to_string(last) + " are not in \"" + m_path + "\" (" +
                                                              std::to_string(count) + " pages)");
        printer::PrinterInfo target;
        // The printer is looked up before any page is converted, so an unknown device fails
        // without that work. Its error is passed on as the printer error number that callers of
        // the control test for.
        try {
            target = printer::findPrinter(device);
        } catch (const printer::PrintError& e) {
            throw ComError(vbErrorHr(kPrinterError), e.what(), kSource);
        }

        printer::PdfWriter pdf;
        printer::TiffPdfPages pages(m_doc);
        // Runs over 0-based indexes for an inclusive 1-based range: pages 2 to 5 are 1 to 4 here.
        // Turned pages go in as decoded images, because the document itself only holds them
        // upright.
        for (int i = first - 1; i < last; ++i) {
            if (turnsOf(m_turns, i) != 0)
                printer::TiffPdfPages::addImage(pdf, *pageImage(i));
            else
                pages.addPage(pdf, i);
        }
        std::string tmp = (std::filesystem::path(tempFolder()) / "~ktprint-XXXXXX.pdf").string();
        // The 4 is the length of ".pdf", which mkstemps keeps while it replaces the six X in tmp
        // itself. The file exists from here on; the descriptor is not needed, since the PDF is
        // written by name.
        const int fd = ::mkstemps(tmp.data(), 4);
        if (fd < 0) raiseErrno(errno, kSource);
        ::close(fd);
        // Deletes the temporary file on every way out, including a failed write or print. It
        // copies the path, so it has to come after mkstemps has filled in the name, and printPdf
        // must be done with the file when it returns.
        struct Remove {
            std::string path;
            ~Remove() { ::unlink(path.c_str()); }
        } remove{tmp};
        pdf.write(tmp);
        // Pages 2 to 5 of "invoice.tif" become the title "invoice 2-5".
        const std::string title = std::filesystem::path(mapPath(m_path)).stem().string() + " " +
                                  std::to_string(first) + "-" + std::to_string(last);
        try {
            printer::printPdf(target, tmp, title);
        } catch (const printer::PrintError& e) {
            throw ComError(vbErrorHr(kPrinterError), e.what(), kSource);
        }
    });
}

}  // namespace kt::imgedit
