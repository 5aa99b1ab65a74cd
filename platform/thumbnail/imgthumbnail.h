// ImgThumbnail: the thumbnail control ("ThumbnailLibCtl.ImgThumbnail").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "thumbnailstrip.h"

namespace kt::forms {
class Site;
class UserControl;
}  // namespace kt::forms

namespace kt::thumbnail {

/// The thumbnail strip of the scan controls, driven by dispatch id. It shows the
/// pages of the document named by member 16 as thumbnails with page numbers
/// (ThumbnailStrip), marks pages selected on request and reports clicks with the
/// page number, 0 for a click beside every thumbnail. Pages are numbered from 1.
///
/// Failures are automation errors with the system's description and the engine's
/// detail (toComError): a missing file is error 53, a file that is no TIFF or
/// whose first page is damaged 321 (of a file damaged further on, the pages before
/// the damage are shown), a page that is not shown (members 107, 108, 200) 9, an option
/// other than 0 or 1 for member 109 error 5. After a failed open the strip is empty.
/// The control's surface (forms::ControlSurface) measures in twips and holds the
/// strip in one site that fills it.
class ImgThumbnail : public Dispatch, public forms::ControlSurface {
public:
    enum Member : DispId {
        kImage = 16,             ///< property: path of the document shown; "" empties the strip
        kThumbCount = 17,        ///< property, read: pages shown
        kThumbsDone = 18,        ///< property, read: pages whose thumbnail is made (or failed)
        kClearSelection = 102,   ///< method: no page selected
        kClearThumbs = 105,      ///< method: discards the thumbnails
        kDeleteThumbs = 107,     ///< method (page, count): removes count thumbnails from page on
        kScrollToThumb = 108,    ///< method (page, option): brings the page into view
        kGenerateThumbs = 109,   ///< method (option): 0 rebuild, 1 rebuild from the file after a turn
        kThumbSelected = 200,    ///< indexed property (page), bool
    };
    static constexpr DispId kEventClick = -600;
    static constexpr DispId kEventDblClick = -601;

    ImgThumbnail();
    ImgThumbnail(ThumbnailStrip::Options options);
    ~ImgThumbnail() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }

    const std::string& image() const { return m_image; }
    /// Shows the document at `path` (a host path, mapped); the same unchanged file
    /// again changes nothing.
    void setImage(const std::string& path);
    std::int32_t thumbCount() const { return m_strip.count(); }
    std::int32_t thumbsDone() const { return m_strip.doneCount(); }
    void ClearSelection() { m_strip.clearSelection(); }
    void ClearThumbs() { m_strip.discard(); }
    void DeleteThumbs(std::int32_t page, std::int32_t count);
    void ScrollToThumb(std::int32_t page, std::int32_t option);
    void GenerateThumbs(std::int32_t option);
    bool thumbSelected(std::int32_t page) const;
    void setThumbSelected(std::int32_t page, bool selected);

    ThumbnailStrip& strip() { return m_strip; }
    forms::Site& site() { return *m_site; }

private:
    void layout();

    ThumbnailStrip m_strip;
    std::shared_ptr<forms::UserControl> m_surface;
    forms::Site* m_site = nullptr;
    std::string m_image;
    std::uint64_t m_resizeId = 0;
};

}  // namespace kt::thumbnail
