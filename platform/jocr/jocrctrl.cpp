// TWIJOcr: member table; the job's pages, pictures and regions; recognition on
// the pooled engines; export.
#include "jocrctrl.h"

#include <leptonica/allheaders.h>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "enginepool.h"
#include "guids.h"
#include "ocrerror.h"
#include "imaging/display/formsimage.h"
#include "imaging/image.h"
#include "platform/forms/application.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "platform/picture/pictureobject.h"

namespace kt::jocr {

namespace {

// pixDestroy wants the address of the pointer so that it can null it; here that is the local copy.
// It drops one reference, and the pixels go with the last one.
struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};

// The count only goes up, so a name is not used again after its control has gone.
std::string nextSurfaceName() {
    static int count = 0;
    return "JOcr" + std::to_string(++count);
}

// Pixels of a picture for the engine. The file's own bits are taken where
// leptonica reads the format, so a 1-bit page reaches the engine as the 1-bit page
// the command would read from the scanned file; other pictures go through their
// decoded pixels as 8-bit gray.
Pix* pixOf(const picture::Picture& pic) {
    const std::string& bytes = pic.bytes();
    if (!bytes.empty()) {
        // Leptonica reports what it does with a palette at the info level.
        const l_int32 severity = setMsgSeverity(L_SEVERITY_WARNING);
        Pix* p = pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size());
        // The severity is a setting of the whole library, so the former value is put back whether
        // or not the read succeeded.
        setMsgSeverity(severity);
        if (p) return p;
    }
    // Reached when there are no file bytes or leptonica cannot read them. A null result tells the
    // caller that neither way gave a picture.
    const QImage& img = pic.image();
    if (img.isNull()) return nullptr;
    Pix* p = pixCreate(img.width(), img.height(), 8);
    if (!p) return nullptr;
    const int wpl = pixGetWpl(p);
    l_uint32* data = pixGetData(p);
    for (int y = 0; y < img.height(); ++y) {
        // The cast requires an image with 32-bit pixels. On the target side wpl counts 32-bit
        // words, not bytes, which matches the l_uint32 pointer arithmetic.
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        l_uint32* line = data + y * wpl;
        for (int x = 0; x < img.width(); ++x) {
            // Transparent parts are paper.
            const QRgb c = row[x];
            const int a = qAlpha(c);
            // The weights add up to 1000, so white stays 255; pure red gives 76. The next step
            // blends with white by alpha: black at alpha 128 becomes 127.
            const int g = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
            SET_DATA_BYTE(line, x, (g * a + 255 * (255 - a)) / 255);
        }
    }
    return p;
}

}  // namespace

// One page of the job. pix is null from the moment setPageCount creates the page until SetPicture
// fills it, so users of a page test it first. region is in pixels of pix.
struct TWIJOcr::Page {
    std::unique_ptr<Pix, PixDeleter> pix;
    Region region;
    Layout layout = Layout::Block;
    std::vector<std::string> lines;
    std::vector<Region> lineBoxes;
    forms::Image preview;  // the picture reduced for the face
};

// The table is built on the first call and shared by all instances, so the lambdas receive the
// control as an argument instead of capturing one.
const TypeInfo& TWIJOcr::info() {
    static const TypeInfo t =
        Members<TWIJOcr>("_DTWIJOcr", kIidTWIJOcr)
            .help("Kt OCR control on Tesseract")
            .get("ImageWidth", kImageWidth, VT_I4, [](TWIJOcr& s) {
                const Page* p = s.current();
                return Variant(std::int32_t(p && p->pix ? pixGetWidth(p->pix.get()) : 0));
            })
            .get("ImageHeight", kImageHeight, VT_I4, [](TWIJOcr& s) {
                const Page* p = s.current();
                return Variant(std::int32_t(p && p->pix ? pixGetHeight(p->pix.get()) : 0));
            })
            .get("ExportFormat", kExportFormat, VT_I2, [](TWIJOcr& s) { return Variant(s.m_exportFormat); })
            .put("ExportFormat", kExportFormat, VT_I2, [](TWIJOcr& s, Variant& v) {
                // Export casts the stored number straight to ExportFormat and relies on this range
                // check.
                if (v.i2() < 0 || v.i2() > 3) raiseVb(vberr::InvalidPropertyValue, {}, kErrorSource);
                s.m_exportFormat = v.i2();
            })
            .get("RtfFontSize", kRtfFontSize, VT_I2, [](TWIJOcr& s) { return Variant(s.m_rtfFontSize); })
            .put("RtfFontSize", kRtfFontSize, VT_I2, [](TWIJOcr& s, Variant& v) { s.m_rtfFontSize = v.i2(); })
            .get("RtfPageLayout", kRtfPageLayout, VT_I2, [](TWIJOcr& s) { return Variant(s.m_rtfPageLayout); })
            .put("RtfPageLayout", kRtfPageLayout, VT_I2, [](TWIJOcr& s, Variant& v) { s.m_rtfPageLayout = v.i2(); })
            .get("ExportPath", kExportPath, VT_BSTR, [](TWIJOcr& s) { return Variant(s.m_exportPath); })
            .put("ExportPath", kExportPath, VT_BSTR, [](TWIJOcr& s, Variant& v) { s.m_exportPath = v.bstr().utf8(); })
            .get("PageCount", kPageCount, VT_I2, [](TWIJOcr& s) { return Variant(std::int16_t(s.pageCount())); })
            .put("PageCount", kPageCount, VT_I2, [](TWIJOcr& s, Variant& v) { s.setPageCount(v.i2()); })
            .get("CurrentPage", kCurrentPage, VT_I2, [](TWIJOcr& s) { return Variant(std::int16_t(s.m_current)); })
            .put("CurrentPage", kCurrentPage, VT_I2, [](TWIJOcr& s, Variant& v) {
                // Pages count from 1, so with no pages every number is refused.
                if (v.i2() < 1 || v.i2() > s.pageCount()) raiseVb(vberr::SubscriptOutOfRange, {}, kErrorSource);
                s.m_current = v.i2();
                s.updateFace();
            })
            .sub("Export", kExport, {}, [](TWIJOcr& s, Args) { s.Export(); })
            .sub("SetRegion", kSetRegion,
                 {in("Left", VT_I2), in("Top", VT_I2), in("Width", VT_I2), in("Height", VT_I2), in("Angle", VT_I2),
                  in("CharSet", VT_I2), in("Mode", VT_I2)},
                 [](TWIJOcr& s, Args a) { s.SetRegion({a[0].i2(), a[1].i2(), a[2].i2(), a[3].i2()}, a[6].i2()); })
            .sub("NewJob", kNewJob, {}, [](TWIJOcr& s, Args) { s.NewJob(); })
            .sub("SetPicture", kSetPicture, {in("Page", VT_I2), in("Picture", VT_VARIANT)},
                 [](TWIJOcr& s, Args a) { s.SetPicture(a[0].i2(), a[1]); })
            .sub("Recognize", kRecognize, {}, [](TWIJOcr& s, Args) { s.Recognize(); })
            .method("GetText", kGetText, {opt("Selector", VT_I2, Variant(std::int16_t(0)))}, VT_BSTR,
                    [](TWIJOcr& s, Args a) { return Variant(s.GetText(a[0].i2())); })
            .build();
    return t;
}

TWIJOcr::TWIJOcr() : m_surface(forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("JOcr");
    m_site = &m_surface->add<forms::Site>("View");
    m_site->setView(&m_face);
    // The handler captures the surface and the site, not this, because it may still fire after the
    // control has been destroyed.
    m_surface->onResize.connect([s = m_surface.get(), site = m_site] { site->move(0, 0, s->scaleWidth(), s->scaleHeight()); });
    updateFace();
}

TWIJOcr::~TWIJOcr() {
    // A host may hold the surface longer than the control lives.
    m_site->setView(nullptr);
}

// Hands the face a copy of the current page's results and preview, so the face never points into
// m_pages. Whatever changes the pages, the results or the current page must call this afterwards,
// or the face goes on showing the old content.
void TWIJOcr::updateFace() {
    FaceContent c;
    c.pageCount = pageCount();
    c.page = m_current;
    if (const Page* p = current()) {
        c.lines = p->lines;
        c.lineBoxes = p->lineBoxes;
        c.preview = p->preview;
        if (p->pix) {
            c.pictureWidth = pixGetWidth(p->pix.get());
            c.pictureHeight = pixGetHeight(p->pix.get());
        }
    }
    m_face.setContent(std::move(c));
}

// m_current is 1-based and 0 means no page, so callers must expect null.
TWIJOcr::Page* TWIJOcr::current() const {
    if (m_current < 1 || m_current > pageCount()) return nullptr;
    return m_pages[static_cast<std::size_t>(m_current - 1)].get();
}

void TWIJOcr::NewJob() {
    // Recognize holds a plain pointer to its page while events are being handled; clearing the
    // list then would destroy that page under it.
    if (m_busy) raiseVb(vberr::InvalidCall, "正在识别，请稍候", kErrorSource);
    m_pages.clear();
    m_current = 0;
    updateFace();
}

void TWIJOcr::setPageCount(int count) {
    if (m_busy) raiseVb(vberr::InvalidCall, "正在识别，请稍候", kErrorSource);
    if (count < 0) raiseVb(vberr::InvalidPropertyValue, {}, kErrorSource);
    // Pages that remain keep their pictures and text, and shrinking drops pages from the end. New
    // slots start as null and are filled at once, since other methods dereference every slot
    // without a test.
    m_pages.resize(static_cast<std::size_t>(count));
    for (auto& p : m_pages)
        if (!p) p = std::make_unique<Page>();
    // With page 5 current, a count of 3 makes page 3 current. Growing from an empty job leaves 0,
    // so no page is current until one is chosen or given a picture.
    if (m_current > count) m_current = count;
    updateFace();
}

void TWIJOcr::SetPicture(int page, const Variant& picture) {
    if (m_busy) raiseVb(vberr::InvalidCall, "正在识别，请稍候", kErrorSource);
    if (page < 1 || page > pageCount()) raiseVb(vberr::SubscriptOutOfRange, {}, kErrorSource);
    // The new picture is held here until it has been read, so a failure leaves the page with its
    // former one.
    std::unique_ptr<Pix, PixDeleter> pix;
    if (const picture::Picture* pic = picture::StdPicture::from(picture)) {
        pix.reset(pixOf(*pic));
    } else if (picture.deref().type() == VT_BSTR) {
        // A script host has no picture loading of its own: a path will do.
        pix.reset(pixOf(picture::loadPicture(picture.deref().bstr().utf8())->picture()));
    } else {
        raiseVb(vberr::TypeMismatch, {}, kErrorSource);
    }
    if (!pix) raiseOcr(OcrErrorCode::NoPicture, "图像无法读取：不是有效的图片");
    Page& p = *m_pages[static_cast<std::size_t>(page - 1)];
    l_int32 same = 0;
    // pixEqual returns 0 when the comparison itself worked and puts the verdict in same, so both
    // are tested. This has to happen before the old picture is replaced; an equal picture keeps
    // its preview and saves the scaling.
    const bool samePicture = p.pix && pixEqual(p.pix.get(), pix.get(), &same) == 0 && same;
    p.pix = std::move(pix);
    // The region goes back to the whole picture, so SetRegion has to come after SetPicture. The
    // layout is left as it was.
    p.region = {0, 0, pixGetWidth(p.pix.get()), pixGetHeight(p.pix.get())};
    if (!samePicture || p.preview.isNull()) {
        // The face shows the picture reduced once, when it arrives.
        const int h = pixGetHeight(p.pix.get());
        // Pictures are only ever reduced: one twice as tall as kPreviewHeight gets 0.5, a smaller
        // one keeps its size.
        const double factor = h > OcrFace::kPreviewHeight ? double(OcrFace::kPreviewHeight) / h : 1.0;
        try {
            // pixClone adds a reference to the same pixels instead of copying them, so the page's
            // own pix stays valid.
            imaging::Image whole(pixClone(p.pix.get()));
            p.preview = imaging::toFormsImage(factor < 1.0 ? whole.scaled(factor) : std::move(whole));
        } catch (const std::exception&) {
            p.preview = {};  // the face shows the text alone
        }
    }
    // The page just filled becomes current, so SetRegion, Recognize and GetText then apply to it
    // without CurrentPage being set.
    m_current = page;
    updateFace();
}

void TWIJOcr::SetRegion(Region region, int mode) {
    Page* p = current();
    if (!p || !p->pix) raiseOcr(OcrErrorCode::NoPicture, "当前页没有图像");
    if (region.width <= 0 || region.height <= 0) raiseVb(vberr::InvalidPropertyValue, {}, kErrorSource);
    p->region = region;
    // The mode also decides whether Recognize handles events while it waits: it does so for
    // Layout::Page only.
    p->layout = mode == 0 ? Layout::Block : Layout::Page;
}

void TWIJOcr::Recognize() {
    if (m_busy) raiseVb(vberr::InvalidCall, "正在识别，请稍候", kErrorSource);
    Page* p = current();
    if (!p || !p->pix) raiseOcr(OcrErrorCode::NoPicture, "当前页没有图像，无法识别");
    ReadOptions options{configuredLanguages(), configuredThreads(), {}};
    // The user interface goes on painting (the progress strip) while the workers
    // read; calls into this control meanwhile are refused by m_busy.
    if (p->layout == Layout::Page) options.whileWaiting = [] { forms::app().doEvents(); };
    // Set only after the checks above, whose exceptions would otherwise leave the control busy for
    // good.
    m_busy = true;
    // An event handled during the wait may release the host's last reference; this one keeps the
    // control and its page alive until the method returns.
    Ref<TWIJOcr> keepAlive(this);
    try {
        // CurrentPage may change during the wait, but the results still go to the page the reading
        // began with. If readText throws, the page keeps its earlier lines.
        PageText text = readText(p->pix.get(), p->region, p->layout, options);
        p->lines = std::move(text.lines);
        p->lineBoxes = std::move(text.lineBoxes);
    } catch (...) {
        // Without this reset, one failed reading would make all later calls that test m_busy fail.
        m_busy = false;
        throw;
    }
    m_busy = false;
    updateFace();
}

// Line ends go between lines only: "a" and "b" give "a\r\nb". A page without lines and a missing
// page both give an empty string.
std::string TWIJOcr::GetText(int) const {
    const Page* p = current();
    if (!p) return {};
    std::string out;
    for (std::size_t i = 0; i < p->lines.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += p->lines[i];
    }
    return out;
}

void TWIJOcr::Export() const {
    if (m_exportPath.empty()) raiseVb(vberr::BadFileNameOrNumber, {}, kErrorSource);
    std::vector<PageLines> pages;
    pages.reserve(m_pages.size());
    // Pages without text are passed on as empty lists, so the numbering holds: if page 2 of 3 is
    // empty, the last page is still exported as page 3.
    for (const auto& p : m_pages) pages.push_back(p->lines);
    const std::string bytes = formatExport(pages, static_cast<ExportFormat>(m_exportFormat),
                                           RtfOptions{m_rtfFontSize, m_rtfPageLayout});
    writeFileAtomic(mapPath(m_exportPath), bytes);
}

}  // namespace kt::jocr
