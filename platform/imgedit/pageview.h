// PageView: the page as the image edit control shows it, its scrolling, the
// selection rectangle and the line of the drawing tool.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "platform/forms/site.h"
#include "regionrender.h"

namespace kt::imgedit {

/// The drawing tool (member 3).
enum class DrawingTool { None = 0, StraightLine = 1 };

/// The view of one page in a forms::Site: the model that both faces draw. It
/// holds the page as shown (decoded, with held rotations), the zoom, the scroll
/// position in pixels of the shown page, the selection rectangle that a drag
/// leaves and the line of the drawing tool, all in pixels of the shown page
/// (view pixels plus the scroll position, not divided by the zoom).
///
/// Input arrives from the site in twips of the site; the view reports mouse
/// presses and releases, scrolling and focus through the callbacks, after it has
/// updated its own state (a release handler sees the finished selection).
/// Painting renders only the visible part of the page (renderRegion).
class PageView : public forms::SiteView {
public:
    static constexpr std::string_view kViewType = "ImgEdit.PageView";
    /// Pixels one wheel notch or arrow key scrolls.
    static constexpr int kLineStep = 48;

    PageView();
    ~PageView() override;

    // --- the page ----------------------------------------------------------------
    /// The page to show, or null for an empty view. Keeps the scroll position when
    /// `keepScroll`, else scrolls to the top left; removes selection and line.
    void setPage(std::shared_ptr<const imaging::Image> page, bool keepScroll);
    const std::shared_ptr<const imaging::Image>& page() const { return m_page; }

    double zoom() const { return m_zoom; }
    /// Zoom as a factor (1.0 = 100 %); the scroll position is clamped afterwards.
    void setZoom(double zoom);
    DisplayScaling scaling() const { return m_scaling; }
    void setScaling(DisplayScaling s);

    /// The shown page's size in pixels at the zoom (0 without a page).
    int shownWidth() const;
    int shownHeight() const;
    /// The client size in pixels.
    int viewWidth() const;
    int viewHeight() const;

    int scrollX() const { return m_scrollX; }
    int scrollY() const { return m_scrollY; }
    /// Scrolls, clamped to the page; returns whether the position changed. Does not
    /// raise the scroll notification (that is for the user's scrolling).
    bool scrollTo(int x, int y);
    /// The user's scrolling by (dx, dy): scrolls and raises the notification, also
    /// when the position is already at its end.
    void userScroll(int dx, int dy);
    void userScrollTo(int x, int y);

    // --- drawing tool and selection -------------------------------------------------
    DrawingTool tool() const { return m_tool; }
    void setTool(DrawingTool t) { m_tool = t; }
    std::uint32_t lineColor() const { return m_lineColor; }
    void setLineColor(std::uint32_t oleColor);
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int w);

    /// The selection rectangle (left, top, width, height), if one is there.
    const std::optional<forms::Rect>& selection() const { return m_selection; }
    /// A rectangle with zero width or height removes the selection.
    void setSelection(forms::Rect r);
    struct Line {
        forms::Point from;
        forms::Point to;
    };
    const std::optional<Line>& line() const { return m_line; }
    /// Shows a line as the drawing tool draws one (nothing: removes it); the next
    /// line drawn, or the next page, replaces it.
    void setLine(std::optional<Line> line);

    /// A line of text shown across the top of the view ("" for none): what the
    /// user must know about the document, such as pages that cannot be read.
    const std::string& notice() const { return m_notice; }
    void setNotice(std::string text);

    // --- what the control hears --------------------------------------------------------
    /// Mouse press and release with button, shift and the position in twips of the view.
    std::function<void(int button, int shift, int xTwips, int yTwips)> onMouseDown;
    std::function<void(int button, int shift, int xTwips, int yTwips)> onMouseUp;
    std::function<void()> onScroll;
    /// A key pressed while the view has the keyboard (before the view scrolls for it).
    std::function<void(int keyCode, int shift)> onKeyDown;
    std::function<void(bool gained)> onFocus;

    /// Faces that draw the model themselves listen here for every change.
    using Listener = std::function<void()>;
    int addListener(Listener l);
    void removeListener(int id);
    /// Expires when the view is destroyed: faces that may outlive it check it.
    std::weak_ptr<const void> lifetime() const { return m_alive; }

    /// The visible part of the page as screen pixels (view size, from the scroll
    /// position), without selection and line.
    forms::Image renderViewport() const;
    /// Draws selection and line on top of what shows the viewport.
    void paintOverlay(forms::Painter& painter) const;

    // --- SiteView ----------------------------------------------------------------------
    void paint(forms::Painter& painter) override;
    void mouseDown(const forms::MouseEvent& e) override;
    void mouseMove(const forms::MouseEvent& e) override;
    void mouseUp(const forms::MouseEvent& e) override;
    void mouseWheel(const forms::MouseWheelEvent& e) override;
    void keyDown(forms::KeyEvent& e) override;
    void focusChanged(bool gained) override;
    void resized() override;
    std::string_view viewType() const override { return kViewType; }

private:
    forms::Point toShown(const forms::MouseEvent& e) const;
    void changed();

    std::shared_ptr<const imaging::Image> m_page;
    double m_zoom = 1.0;
    DisplayScaling m_scaling = DisplayScaling::Plain;
    int m_scrollX = 0;
    int m_scrollY = 0;
    DrawingTool m_tool = DrawingTool::None;
    std::uint32_t m_lineColor = 0x0000FF;
    int m_lineWidth = 1;
    std::optional<forms::Rect> m_selection;
    std::optional<Line> m_line;
    std::string m_notice;
    bool m_dragging = false;
    forms::Point m_dragStart;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_lastListener = 0;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace kt::imgedit
