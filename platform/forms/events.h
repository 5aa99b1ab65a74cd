// Event slots and the values events carry: mouse buttons, shift state, key codes,
// mouse pointers and unload reasons, with the numbers scripts and hosts use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "geometry.h"

namespace kt::forms {

/// A multicast event. Handlers run synchronously, in the order they were connected;
/// arguments declared as references let a handler change them (KeyAscii = 0 cancels a
/// key press, Cancel = true keeps a form loaded). A handler may connect, disconnect or
/// destroy the object that raised the event while it runs: the raise works on a copy
/// of the handler list and never touches the event afterwards.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    /// Adds a handler; returns the id that disconnect takes.
    Id connect(Handler handler) {
        m_handlers.push_back({++m_lastId, std::make_shared<Handler>(std::move(handler))});
        return m_lastId;
    }
    void disconnect(Id id) {
        std::erase_if(m_handlers, [id](const Entry& e) { return e.id == id; });
    }
    void disconnectAll() { m_handlers.clear(); }
    bool empty() const { return m_handlers.empty(); }

    void operator()(Args... args) const {
        std::vector<std::shared_ptr<Handler>> handlers;
        handlers.reserve(m_handlers.size());
        for (const auto& e : m_handlers)
            handlers.push_back(e.handler);
        for (const auto& h : handlers)
            (*h)(args...);
    }

private:
    struct Entry {
        Id id;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> m_handlers;
    Id m_lastId = 0;
};

/// Mouse buttons (the Button argument of mouse events; a bit mask in MouseMove).
namespace MouseButton {
inline constexpr int None = 0;
inline constexpr int Left = 1;
inline constexpr int Right = 2;
inline constexpr int Middle = 4;
}  // namespace MouseButton

/// Shift state (the Shift argument of mouse and key events).
namespace ShiftState {
inline constexpr int None = 0;
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
}  // namespace ShiftState

/// Key state bits of a wheel message's low word (MK_ values).
namespace WheelKeys {
inline constexpr int LButton = 0x01;
inline constexpr int RButton = 0x02;
inline constexpr int Shift = 0x04;
inline constexpr int Control = 0x08;
inline constexpr int MButton = 0x10;
}  // namespace WheelKeys

/// Key codes (virtual-key numbers) of KeyDown and KeyUp. Letters and digits are their
/// upper-case ASCII codes.
namespace KeyCode {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18;
inline constexpr int Pause = 19;
inline constexpr int CapsLock = 20;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Print = 44;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Help = 47;
inline constexpr int Numpad0 = 96;
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Separator = 108;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112;
inline constexpr int NumLock = 144;
inline constexpr int ScrollLock = 145;
}  // namespace KeyCode

/// Mouse pointers by their MousePointer number.
enum class MousePointer {
    Default = 0,
    Arrow = 1,
    Cross = 2,
    IBeam = 3,
    Icon = 4,
    Size = 5,
    SizeNESW = 6,
    SizeNS = 7,
    SizeNWSE = 8,
    SizeWE = 9,
    UpArrow = 10,
    Hourglass = 11,
    NoDrop = 12,
    ArrowHourglass = 13,
    ArrowQuestion = 14,
    SizeAll = 15,
    Custom = 99,
};

/// Why a form is being unloaded (the UnloadMode argument of QueryUnload).
enum class UnloadMode {
    FormControlMenu = 0,  // the user closed it with its close box or system menu
    FormCode = 1,         // the program unloaded it
    AppWindows = 2,       // the session is ending
    AppTaskManager = 3,   // the task manager is closing the program
    FormMdiForm = 4,      // an MDI parent is closing
    FormOwner = 5,        // the form that owns it is closing
};

/// MouseDown, MouseMove, MouseUp. For MouseDown and MouseUp `button` is the one
/// button that changed; for MouseMove it is the mask of buttons held. x and y are in
/// the units of the control that raises the event (Control::units()).
struct MouseEvent {
    int button = MouseButton::None;
    int shift = ShiftState::None;
    float x = 0;
    float y = 0;
};

/// One wheel notch (or part of one) arriving at the control that has the focus.
/// `delta` is positive away from the user, 120 per notch; `keys` holds WheelKeys bits.
struct MouseWheelEvent {
    int delta = 0;
    int keys = 0;
    int shift = ShiftState::None;
    float x = 0;
    float y = 0;
    /// The message's wParam: the delta in the high word, the key state in the low word
    /// (one notch towards the user with nothing held is 0xFF880000).
    std::uint32_t wParam() const {
        return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(delta))) << 16) |
               static_cast<std::uint32_t>(keys & 0xFFFF);
    }
};

/// KeyDown and KeyUp; a handler that sets keyCode to 0 stops the default handling.
struct KeyEvent {
    int keyCode = 0;
    int shift = ShiftState::None;
};

}  // namespace kt::forms
