// The screen: twips per pixel, colour depth, size and the pointer for every window.
#pragma once

#include "events.h"

namespace kt::forms {

class Control;
class Form;

/// The Screen object. Values come from the backend (the headless one reports a
/// 96-dpi, 32-bit, 1024 × 768 screen: 15 twips per pixel).
class Screen {
public:
    float twipsPerPixelX() const;
    float twipsPerPixelY() const;
    int bitsPerPixel() const;
    /// Size in twips.
    float width() const;
    float height() const;

    /// A pointer that, when not Default, shows over every window of the application
    /// (the hourglass during a long run).
    MousePointer mousePointer() const { return m_mousePointer; }
    void setMousePointer(MousePointer pointer);

    Form* activeForm() const;
    Control* activeControl() const;

private:
    MousePointer m_mousePointer = MousePointer::Default;
};

}  // namespace kt::forms
