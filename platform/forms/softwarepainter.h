// The painter of the headless backend: draws into an Image without any toolkit.
#pragma once

#include <string>
#include <vector>

#include "painter.h"

namespace kt::forms {

/// Rasterises rectangles, lines (round pens of any width), and stretched images
/// (nearest pixel) straight into an Image, so that painting code runs and can be
/// checked pixel by pixel without a display. It has no font engine: drawText draws
/// no glyphs and instead records each text with its rectangle in texts(), which is
/// what headless tests look at. Screens with real text are the Qt backend's job.
class SoftwarePainter : public Painter {
public:
    struct DrawnText {
        Rect rect;
        std::string text;
        Color color = 0;
    };

    /// Paints on `target`, which must outlive the painter.
    explicit SoftwarePainter(Image& target);

    int width() const override;
    int height() const override;
    void fillRect(const Rect& rect, Color color) override;
    void drawRect(const Rect& rect, Color color, int penWidth = 1) override;
    void drawLine(Point from, Point to, Color color, int penWidth = 1) override;
    void drawImage(const Rect& target, const Image& image) override;
    void drawText(const Rect& rect, std::string_view text, const Font& font, Color color,
                  int flags = TextFlag::Left | TextFlag::Top) override;

    const std::vector<DrawnText>& texts() const { return m_texts; }

private:
    void stamp(int cx, int cy, int penWidth, std::uint32_t argb);

    Image& m_image;
    std::vector<DrawnText> m_texts;
};

}  // namespace kt::forms
