// OcrFace: the picture with its marked lines beside the text.
#include "ocrface.h"

#include <algorithm>

#include "platform/forms/painter.h"

namespace kt::jocr {

namespace {

// OLE colours (0x00BBGGRR).
constexpr forms::Color kPaper = 0xFFFFFF;
constexpr forms::Color kPanel = 0xF3F0EE;
constexpr forms::Color kFrame = 0xA0A0A0;
constexpr forms::Color kLineMark = 0xD77800;  // RGB 0, 120, 215
constexpr forms::Color kInk = 0x000000;
constexpr forms::Color kHint = 0x707070;
constexpr int kMargin = 6;
constexpr int kLineHeight = 18;

}  // namespace

// The scroll position goes back to the top because it indexes the lines of the content just
// replaced.
void OcrFace::setContent(FaceContent content) {
    m_content = std::move(content);
    m_firstLine = 0;
    repaint();
}

// Paints nothing itself, only marks the site as stale; before a site is attached the content is
// simply kept.
void OcrFace::repaint() {
    if (site()) site()->invalidate();
}

// Fits the picture to the height first, then to the width if that came out too wide. A 1000 x 600
// site and a 2480 x 3508 picture give h 588 and w 415; maxW is 388, so the result is 388 x 548.
// The size checks also keep the divisions here and in paint() away from zero.
forms::Rect OcrFace::pictureRect() const {
    if (!site() || m_content.preview.isNull() || m_content.pictureWidth <= 0 || m_content.pictureHeight <= 0) return {};
    const forms::Size size = site()->sizePixels();
    const int h = std::max(0, size.height - 2 * kMargin);
    // At most two fifths of the width for the picture, its shape kept.
    const int maxW = std::max(0, size.width * 2 / 5 - 2 * kMargin);
    // Multiplied in long long, since height times picture width can exceed an int for large scans.
    int w = static_cast<int>(static_cast<long long>(h) * m_content.pictureWidth / m_content.pictureHeight);
    int ph = h;
    if (w > maxW) {
        w = maxW;
        ph = static_cast<int>(static_cast<long long>(w) * m_content.pictureHeight / m_content.pictureWidth);
    }
    return {kMargin, kMargin, w, ph};
}

// Later drawing covers earlier drawing, so the order matters: panel, picture, line boxes, frame,
// then the text area.
void OcrFace::paint(forms::Painter& p) {
    p.fillRect({0, 0, p.width(), p.height()}, kPanel);
    int textLeft = kMargin;
    const forms::Rect pic = pictureRect();
    if (!pic.isEmpty()) {
        p.fillRect(pic, kPaper);
        p.drawImage(pic, m_content.preview);
        // The scale comes from the full picture's size, not the preview's, because the line boxes
        // are in full-picture pixels. At 388 / 2480 a box with left 300 lands 46 pixels into the
        // picture. Boxes keep at least 2 pixels a side so that thin lines stay visible.
        const double sx = double(pic.width) / m_content.pictureWidth, sy = double(pic.height) / m_content.pictureHeight;
        for (const Region& r : m_content.lineBoxes) {
            const forms::Rect box{pic.left + int(r.left * sx), pic.top + int(r.top * sy), std::max(2, int(r.width * sx)),
                                  std::max(2, int(r.height * sy))};
            p.drawRect(box, kLineMark, 1);
        }
        p.drawRect({pic.left - 1, pic.top - 1, pic.width + 2, pic.height + 2}, kFrame, 1);
        // Without a picture textLeft stays at kMargin, and the text takes the whole width.
        textLeft = pic.left + pic.width + 2 * kMargin;
    }

    const forms::Rect textArea{textLeft, kMargin, std::max(0, p.width() - textLeft - kMargin),
                               std::max(0, p.height() - 2 * kMargin)};
    p.fillRect(textArea, kPaper);
    p.drawRect(textArea, kFrame, 1);
    forms::Font header;
    header.size = 10.5f;
    header.bold = true;
    std::string title = m_content.pageCount > 0
                            ? "第 " + std::to_string(m_content.page) + " 页，共 " + std::to_string(m_content.pageCount) + " 页"
                            : "没有识别结果";
    const forms::Rect titleRect{textArea.left + 8, textArea.top + 4, std::max(0, textArea.width - 16), kLineHeight + 4};
    p.drawText(titleRect, title, header, m_content.pageCount > 0 ? kInk : kHint,
               forms::TextFlag::Left | forms::TextFlag::VCenter);
    p.drawLine({textArea.left + 4, titleRect.top + titleRect.height + 2},
               {textArea.left + textArea.width - 5, titleRect.top + titleRect.height + 2}, kFrame);

    std::string body;
    // Scrolling counts recognised lines, not the rows they wrap into: lines before this one are
    // left out of the body.
    const std::size_t first = static_cast<std::size_t>(std::max(0, m_firstLine));
    for (std::size_t i = first; i < m_content.lines.size(); ++i) {
        if (!body.empty()) body += "\n";
        body += m_content.lines[i];
    }
    // With no pages at all the body stays empty, as the title already says there is no result.
    if (m_content.lines.empty() && m_content.pageCount > 0) body = "（本页尚未识别出文字）";
    forms::Font font;
    font.size = 10.5f;
    const int bodyTop = titleRect.top + titleRect.height + 8;
    p.drawText({textArea.left + 8, bodyTop, std::max(0, textArea.width - 16), std::max(0, textArea.top + textArea.height - bodyTop - 4)},
               body, font, m_content.lines.empty() ? kHint : kInk, forms::TextFlag::Left | forms::TextFlag::Top | forms::TextFlag::WordWrap);
}

void OcrFace::mouseWheel(const forms::MouseWheelEvent& e) {
    const int notches = e.delta / 120;
    const int last = std::max(0, static_cast<int>(m_content.lines.size()) - 1);
    const int next = std::clamp(m_firstLine - 3 * notches, 0, last);
    if (next == m_firstLine) return;
    m_firstLine = next;
    repaint();
}

}  // namespace kt::jocr
