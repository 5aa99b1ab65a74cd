// The face of the frame's document: the page drawn from the helper's tiles at the
// width of the view, scrolled by the wheel and the keys, with the caret the office
// reports; mouse and keyboard input passed on to the office.
#pragma once

#include <string>

#include "platform/forms/image.h"
#include "platform/forms/site.h"

namespace kt::dsoframer {

class FramerControl;

class DocumentView : public kt::forms::SiteView {
public:
    explicit DocumentView(FramerControl& frame) : m_frame(frame) {}

    void paint(kt::forms::Painter& p) override;
    void mouseDown(const kt::forms::MouseEvent& e) override;
    void mouseUp(const kt::forms::MouseEvent& e) override;
    void mouseWheel(const kt::forms::MouseWheelEvent& e) override;
    void keyDown(kt::forms::KeyEvent& e) override;
    void keyPress(int& ascii) override;

    /// Forgets the picture; the next paint asks the office again.
    void invalidate();
    /// Back to the top of the document.
    void reset();
    /// Shows `text` in place of the document (after a crash), until the next document.
    void setMessage(std::string text);
    /// The picture of the last paint (the tile, without the frame around it).
    const kt::forms::Image& lastTile() const { return m_tile; }
    /// The caret the office reported with the last paint: x, y, width, height in
    /// document twips.
    const int* caret() const { return m_caret; }
    /// A document point (twips) in the view's own units, after the last paint.
    kt::forms::PointF toView(int tx, int ty) const;
    /// How far the view is scrolled down the document, in twips.
    int scrollTwips() const { return m_scrollTwips; }
    /// Twips of the document per pixel of the view, from the last layout.
    double twipsPerPixel() const { return m_twipsPerPixel; }

private:
    struct Layout {
        int left = 0, top = 0, width = 0, height = 0;  // the page's visible part, in view pixels
        double scale = 1.0;                            // twips per pixel
    };
    Layout layout(int viewWidth, int viewHeight) const;
    bool toDocument(int x, int y, int& tx, int& ty) const;
    void sendKey(int charCode, int keyCode);
    /// A left-button press or release at a point of the view (the framework's units).
    void sendMouse(int type, const kt::forms::MouseEvent& e);
    void scrollBy(int pixels);
    /// Asks the office where the caret is and scrolls it into sight.
    void followCaret();

    FramerControl& m_frame;
    kt::forms::Image m_tile;
    bool m_valid = false;
    int m_scrollTwips = 0;
    double m_twipsPerPixel = 1.0;
    Layout m_layout;
    int m_caret[4] = {0, 0, 0, 0};
    std::string m_message;
};

}  // namespace kt::dsoframer
