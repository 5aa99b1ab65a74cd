// ImgProcess: member table and the page operations on the engine.

#include "imgprocess.h"

#include <leptonica/allheaders.h>

#include "comerrors.h"
#include "common/paths.h"
#include "guids.h"
#include "imaging/bmpfile.h"
#include "imaging/documentwriter.h"

namespace kt::imaging::components {

namespace {

constexpr const char* kSource = "ImgProcess";
/// Leptonica's own lower bound of a skew it reports as found.
constexpr float kMinSkewConfidence = 3.0f;

}  // namespace

const TypeInfo& ImgProcess::info() {
    // Built once and shared by all instances. Omitted arguments are filled in from the table, so
    // the lambdas can index them without a check: Rotate gets a white fill and SaveAs an empty
    // base, which stands for the opened file.
    static const TypeInfo t =
        Members<ImgProcess>("_DImgProcess", kIidImgProcess)
            .help("Image processing: rotate, crop and save pages of multi-page TIFF files")
            .sub("Open", kOpen, {in("Path", VT_BSTR)}, [](ImgProcess& p, Args a) { p.Open(a[0].bstr().utf8()); })
            .get("PageCount", kPageCount, VT_I4, [](ImgProcess& p) { return Variant(p.pageCount()); })
            .prop("Page", kPage, VT_I4, [](ImgProcess& p) { return Variant(p.page()); },
                  [](ImgProcess& p, Variant& v) { p.setPage(v.i4()); })
            .sub("Rotate", kRotate, {in("Angle", VT_R8), opt("FillColor", VT_I4, std::int32_t(0xFFFFFF))},
                 [](ImgProcess& p, Args a) { p.Rotate(a[0].r8(), a[1].i4()); })
            .sub("Crop", kCrop, {in("Left", VT_I4), in("Top", VT_I4), in("Width", VT_I4), in("Height", VT_I4)},
                 [](ImgProcess& p, Args a) { p.Crop(a[0].i4(), a[1].i4(), a[2].i4(), a[3].i4()); })
            .sub("SaveAs", kSaveAs, {in("Path", VT_BSTR), opt("BasePath", VT_BSTR, Variant(""))},
                 [](ImgProcess& p, Args a) { p.SaveAs(a[0].bstr().utf8(), a[1].bstr().utf8()); })
            .get("Width", kWidth, VT_I4, [](ImgProcess& p) { return Variant(p.width()); })
            .get("Height", kHeight, VT_I4, [](ImgProcess& p) { return Variant(p.height()); })
            .sub("SaveAreaAsBmp", kSaveAreaAsBmp,
                 {in("Left", VT_I4), in("Top", VT_I4), in("Width", VT_I4), in("Height", VT_I4), in("Path", VT_BSTR)},
                 [](ImgProcess& p, Args a) { p.SaveAreaAsBmp(a[0].i4(), a[1].i4(), a[2].i4(), a[3].i4(), a[4].bstr().utf8()); })
            .get("StatusCode", kStatusCode, VT_I2, [](ImgProcess& p) { return Variant(p.statusCode()); })
            .sub("Close", kClose, {}, [](ImgProcess& p, Args) { p.Close(); })
            .get("ImageType", kImageType, VT_I4, [](ImgProcess& p) { return Variant(p.imageType()); })
            .method("FindSkew", kFindSkew, {}, VT_R8, [](ImgProcess& p, Args) { return Variant(p.FindSkew()); })
            .build();
    return t;
}

void ImgProcess::run(const std::function<void()>& operation) { runWithStatus(m_status, kSource, operation); }

// Gives the page without a waiting turn. Crop relies on this to join the turn with its cut;
// members that need the finished page call the non-const overload.
const Image& ImgProcess::current() const {
    if (!m_document || m_image.empty()) throw ImagingError(ErrorCode::InvalidArgument, "no document is open");
    return m_image;
}

const Image& ImgProcess::current() {
    // The cast selects the const overload with its check for an open document; without it the
    // function would call itself without end.
    const Image& page = std::as_const(*this).current();
    if (m_pendingTurn) {
        // The turned page is made first and the state changed afterwards. If the turn throws, the
        // old page and the waiting turn both remain, and the next member that needs the page tries
        // again.
        Image turned = page.rotated(m_pendingTurn->first, m_pendingTurn->second, m_document->limits());
        m_pendingTurn.reset();
        m_image = std::move(turned);
    }
    return m_image;
}

void ImgProcess::Open(const std::string& path) {
    run([&] {
        // A damaged document opens with its readable pages, so that an area
        // of them can still be cut; SaveAs refuses to rewrite it.
        auto document = TiffDocument::open(mapPath(path), {}, DamagePolicy::KeepReadablePages);
        // Document and first page are held in locals until both have succeeded, so a failed Open
        // leaves the previous document, page and waiting turn as they were.
        Image first = document->decode(0);
        m_document = std::move(document);
        m_page = 0;
        m_image = std::move(first);
        m_pristine = true;
        m_pendingTurn.reset();
    });
}

std::int32_t ImgProcess::pageCount() const { return m_document ? m_document->pageCount() : 0; }

void ImgProcess::setPage(std::int32_t index) {
    run([&] {
        if (!m_document) throw ImagingError(ErrorCode::InvalidArgument, "no document is open");
        // Selecting the current page again after a Rotate or Crop does not stop here: the page is
        // decoded afresh and the edits are lost, which makes this the way to undo them.
        if (index == m_page && m_pristine) return;  // decoded as it is already
        // Decoding comes before any change of state, so an index that is refused leaves the old
        // page selected.
        Image page = m_document->decode(index);
        m_page = index;
        m_image = std::move(page);
        m_pristine = true;
        m_pendingTurn.reset();
    });
}

void ImgProcess::Rotate(double degrees, std::int32_t oleColor) {
    run([&] {
        // Only one turn can wait. After Rotate(10) and Rotate(20), the first is carried out here
        // and the second waits; a failure of the first is therefore reported by the second call.
        current();  // an earlier turn first
        m_pendingTurn.emplace(degrees, Rgb::fromOleColor(static_cast<std::uint32_t>(oleColor)));
        m_pristine = false;
    });
}

void ImgProcess::Crop(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    run([&] {
        const Rect rect{left, top, width, height};
        const Image& page = std::as_const(*this).current();
        // A waiting turn and the cut are made in one step, with the rectangle measured on the
        // turned page. The turn is cleared only after success, so a failed Crop changes nothing.
        Image cut = m_pendingTurn ? page.rotatedCropped(m_pendingTurn->first, rect, m_pendingTurn->second,
                                                        m_document->limits())
                                  : page.cropped(rect, Rgb::white(), m_document->limits());
        m_pendingTurn.reset();
        m_image = std::move(cut);
        m_pristine = false;
    });
}

void ImgProcess::SaveAs(const std::string& path, const std::string& base) {
    run([&] {
        // Comes first because it refuses a missing document, which the lines below dereference,
        // and carries out a waiting turn before anything is written.
        const Image& page = current();
        std::shared_ptr<const TiffDocument> pages = base.empty() ? m_document : TiffDocument::open(mapPath(base));
        // A base is opened without the policy that Open uses for damaged files; the opened
        // document may lack pages, and this call refuses it.
        pages->requireWhole();
        // The base may have fewer pages than the opened file, so the selected index has to exist
        // there too.
        pages->checkRange(m_page, 1);
        DocumentWriter writer(m_document->limits());
        // The pages before the selected one, then the processed page, then the rest. With index 2
        // of 5 pages, pages 0 and 1 are copied, the image follows, and 5 - 2 - 1 = 2 pages are
        // copied from index 3.
        if (m_page > 0) writer.addPages(pages, 0, m_page);
        // The writer only borrows the page; it is done before this call returns.
        writer.addImage(std::shared_ptr<const Image>(&page, [](const Image*) {}));
        if (m_page + 1 < pages->pageCount()) writer.addPages(pages, m_page + 1, pages->pageCount() - m_page - 1);
        writer.write(mapPath(path));
    });
}

std::int32_t ImgProcess::width() {
    // Without a page the answer is 0 and the status stays as it was, since run is not entered.
    if (m_image.empty()) return 0;
    std::int32_t w = 0;
    // Asking for the size carries out a waiting turn, so the width is that of the turned bounding
    // box, and a Crop afterwards cuts from that box.
    run([&] { w = current().width(); });
    return w;
}
std::int32_t ImgProcess::height() {
    if (m_image.empty()) return 0;
    std::int32_t h = 0;
    run([&] { h = current().height(); });
    return h;
}

void ImgProcess::SaveAreaAsBmp(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                               const std::string& path) {
    // The cut is a separate image: the selected page keeps its full size, though a waiting turn is
    // carried out on it first.
    run([&] { saveBmp(current().cropped({left, top, width, height}, Rgb::white(), m_document->limits()), mapPath(path)); });
}

void ImgProcess::Close() {
    // Close does not go through run; it sets the status to 0 itself, so it also clears an earlier
    // failure.
    m_document.reset();
    m_image = Image();
    m_pristine = false;
    m_pendingTurn.reset();
    m_page = 0;
    m_status = 0;
}

double ImgProcess::FindSkew() {
    double skew = 0;
    run([&] {
        const Image& page = current();
        // The finder works on black and white; other pages are thresholded first.
        PIX* binary = pixGetDepth(page.pix()) == 1 ? pixClone(page.pix()) : pixConvertTo1(page.pix(), 128);
        // Clone and conversion alike give a handle of our own, released once after the
        // measurement; the page itself stays unchanged.
        if (!binary) throw ImagingError(ErrorCode::TooLarge, "no memory to measure the skew");
        l_float32 angle = 0, confidence = 0;
        // A failed or unsure measurement is no error: `skew` stays 0 and the status becomes 0. An
        // angle of 1.5 with confidence 4 gives -1.5, with confidence 2 it gives 0.
        const l_int32 failed = pixFindSkew(binary, &angle, &confidence);
        pixDestroy(&binary);
        // Leptonica gives the turn that straightens the page, counter-clockwise.
        if (!failed && confidence >= kMinSkewConfidence) skew = -angle;
    });
    return skew;
}

std::int32_t ImgProcess::imageType() {
    if (m_image.empty()) return 0;
    std::int32_t type = 0;
    // Read after a waiting turn has been carried out, so the answer is the type of the page as
    // SaveAs would write it.
    run([&] { type = static_cast<std::int32_t>(current().type()); });
    return type;
}

}  // namespace kt::imaging::components
