// The face of the OCR control: the current page's picture with the lines the engine
// found marked on it, beside the page's recognised text.
#pragma once

#include <string>
#include <vector>

#include "pagereader.h"
#include "platform/forms/image.h"
#include "platform/forms/site.h"

namespace kt::jocr {

/// What the face shows of the current page: a reduced picture (gray), the size of
/// the full picture, the line boxes in its pixels, the text lines, and the page's
/// place in the job. An empty picture shows the text alone.
struct FaceContent {
    forms::Image preview;
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<Region> lineBoxes;
    std::vector<std::string> lines;
    int page = 0, pageCount = 0;
};

/// Paints FaceContent through forms::Painter, so it looks the same under either
/// backend: the picture fitted into the left part with the line boxes framed, a
/// header with the page number, and the text on the right, word-wrapped. The wheel
/// scrolls the text by three lines a notch.
class OcrFace : public forms::SiteView {
public:
    /// The picture at most this many pixels high is kept for the face.
    static constexpr int kPreviewHeight = 1100;

    void setContent(FaceContent content);
    const FaceContent& content() const { return m_content; }
    /// First text line shown (the wheel's scroll position).
    int firstLine() const { return m_firstLine; }

    /// Where the picture is drawn, in pixels of the site; empty without a picture.
    forms::Rect pictureRect() const;

    void paint(forms::Painter& painter) override;
    void mouseWheel(const forms::MouseWheelEvent& e) override;

private:
    void repaint();
    FaceContent m_content;
    int m_firstLine = 0;
};

}  // namespace kt::jocr
