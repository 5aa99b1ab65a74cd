// ImgThumbnail: member table, the surface with its one site, and the members.

#include "imgthumbnail.h"

#include "common/paths.h"
#include "comerrors.h"
#include "guids.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"

namespace kt::thumbnail {

namespace {

constexpr const char* kSource = "ImgThumbnail";

/// Runs a member's work, turning engine failures into the control's automation errors.
template <class F>
auto guarded(F&& f) {
    // Only ImagingError is translated; other exceptions pass through unchanged. The result type is
    // deduced from the work, so the same helper serves members that return a value and those that
    // return nothing.
    try {
        return f();
    } catch (const imaging::ImagingError& e) {
        throw imaging::components::toComError(e, kSource);
    }
}

/// Each control's surface gets its own name, as the instances on a form are
/// ImgThumbnail1, ImgThumbnail2, ...
std::string nextSurfaceName() {
    // Counts on for as long as the module is loaded, so the number of a destroyed control is not
    // given out again.
    static int count = 0;
    return "ImgThumbnail" + std::to_string(++count);
}

}  // namespace

// The table is built on the first call and shared by all instances, which is why the handlers take
// the control as a parameter instead of capturing it. For the indexed property the page is a[0],
// and on a put the new value follows as a[1].
const TypeInfo& ImgThumbnail::info() {
    static const TypeInfo t =
        Members<ImgThumbnail>("_DImgThumbnail", kIidImgThumbnail)
            .help("Thumbnail control")
            .prop("Image", kImage, VT_BSTR, [](ImgThumbnail& s) { return Variant(s.image()); },
                  [](ImgThumbnail& s, Variant& v) { s.setImage(v.bstr().utf8()); })
            .get("ThumbCount", kThumbCount, VT_I4, [](ImgThumbnail& s) { return Variant(s.thumbCount()); })
            .get("ThumbsDone", kThumbsDone, VT_I4, [](ImgThumbnail& s) { return Variant(s.thumbsDone()); })
            .sub("ClearSelection", kClearSelection, {}, [](ImgThumbnail& s, Args) { s.ClearSelection(); })
            .sub("ClearThumbs", kClearThumbs, {}, [](ImgThumbnail& s, Args) { s.ClearThumbs(); })
            .sub("DeleteThumbs", kDeleteThumbs, {in("ThumbNumber", VT_I4), in("Count", VT_I4)},
                 [](ImgThumbnail& s, Args a) { s.DeleteThumbs(a[0].i4(), a[1].i4()); })
            .sub("ScrollToThumb", kScrollToThumb, {in("ThumbNumber", VT_I4), opt("Option", VT_I4, Variant(1))},
                 [](ImgThumbnail& s, Args a) { s.ScrollToThumb(a[0].i4(), a[1].i4()); })
            .sub("GenerateThumbs", kGenerateThumbs, {opt("Option", VT_I4, Variant(0))},
                 [](ImgThumbnail& s, Args a) { s.GenerateThumbs(a[0].i4()); })
            .getIndexed("ThumbSelected", kThumbSelected, {in("ThumbNumber", VT_I4)}, VT_BOOL,
                        [](ImgThumbnail& s, Args a) { return Variant(s.thumbSelected(a[0].i4())); })
            .putIndexed("ThumbSelected", kThumbSelected, {in("ThumbNumber", VT_I4)}, VT_BOOL,
                        [](ImgThumbnail& s, Args a) { s.setThumbSelected(a[0].i4(), a[1].boolValue()); })
            .events("_DImgThumbnailEvents", kIidImgThumbnailEvents,
                    {{"Click", kEventClick, {in("ThumbNumber", VT_I4)}},
                     {"DblClick", kEventDblClick, {in("ThumbNumber", VT_I4)}}})
            .build();
    return t;
}

ImgThumbnail::ImgThumbnail() : ImgThumbnail(ThumbnailStrip::Options{}) {}

ImgThumbnail::ImgThumbnail(ThumbnailStrip::Options options)
    : m_strip(std::move(options)), m_surface(forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("ThumbnailLibCtl");
    // The surface owns the site and the site's view points at m_strip, a member of this object.
    // The destructor has to undo that link.
    m_site = &m_surface->add<forms::Site>("picThumbs");
    m_site->setView(&m_strip);
    // The id is kept because the handler captures this and must be disconnected before the control
    // goes.
    m_resizeId = m_surface->onResize.connect([this] { layout(); });
    m_strip.onClick = [this](int page) {
        Variant args[1] = {Variant(std::int32_t(page))};
        fire(kEventClick, Args(args));
    };
    m_strip.onDblClick = [this](int page) {
        Variant args[1] = {Variant(std::int32_t(page))};
        fire(kEventDblClick, Args(args));
    };
}

ImgThumbnail::~ImgThumbnail() {
    // The host's form may hold the surface longer than the control lives.
    m_surface->onResize.disconnect(m_resizeId);
    // m_strip dies with this object, so the site must not keep pointing at it.
    m_site->setView(nullptr);
}

// Runs from the surface's resize event, so the site gets its size when the surface is first
// resized and fills it from then on.
void ImgThumbnail::layout() { m_site->move(0, 0, m_surface->scaleWidth(), m_surface->scaleHeight()); }

// The path is stored before the file is opened, so image() returns the requested path even when
// opening fails. An empty path skips the mapping and reaches the strip as an empty path, which
// empties it.
void ImgThumbnail::setImage(const std::string& path) {
    m_image = path;
    guarded([&] {
        try {
            m_strip.open(path.empty() ? std::filesystem::path() : mapPath(path));
        } catch (...) {
            // Empties the strip before the error goes on, so that no pages of the previous
            // document stay under the new path. Catching everything covers a failure in mapPath as
            // well; the rethrow then reaches guarded, which translates engine errors.
            m_strip.open({});
            throw;
        }
    });
}

void ImgThumbnail::DeleteThumbs(std::int32_t page, std::int32_t count) { guarded([&] { m_strip.removePages(page, count); }); }

void ImgThumbnail::ScrollToThumb(std::int32_t page, std::int32_t) { guarded([&] { m_strip.scrollIntoView(page); }); }

void ImgThumbnail::GenerateThumbs(std::int32_t option) {
    // Other options are refused before the strip is touched, so a bad call leaves the thumbnails
    // as they were. After this check, anything but 1 can only be 0.
    if (option != 0 && option != 1)
        raiseVb(vberr::InvalidCall, {}, kSource);
    guarded([&] { m_strip.rebuild(option == 1 ? Rebuild::FromFile : Rebuild::ReuseUnchanged); });
}

bool ImgThumbnail::thumbSelected(std::int32_t page) const {
    return guarded([&] { return m_strip.isSelected(page); });
}

void ImgThumbnail::setThumbSelected(std::int32_t page, bool selected) {
    guarded([&] { m_strip.setSelected(page, selected); });
}

}  // namespace kt::thumbnail
