/*
 * Translates Qt key, modifier and button values into the integer codes and bit masks that the
 * forms model works with. The functions keep no state, so they can be called in any order. Key
 * translation goes from plain arithmetic on key ranges, through the symbols that depend on the
 * keypad, to a search of a constant table, and the first match wins. A value with no counterpart
 * yields 0 or adds no bit to a mask, so a caller can test for zero before it raises an event.
 */
#include "qtinput.h"

#include <array>
#include <utility>

#include "platform/forms/events.h"

namespace kt::qt {

namespace {

// Qt keys that map to one key code whatever the modifiers.
constexpr std::array<std::pair<int, int>, 58> kKeys = {{
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},     {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},      {Qt::Key_Shift, 16},     {Qt::Key_Control, 17},    {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},      {Qt::Key_CapsLock, 20},  {Qt::Key_Escape, 27},     {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},  {Qt::Key_End, 35},        {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},       {Qt::Key_Up, 38},        {Qt::Key_Right, 39},      {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},      {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},     {Qt::Key_Help, 47},
    {Qt::Key_Menu, 93},       {Qt::Key_NumLock, 144},  {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},     {Qt::Key_Equal, 187},    {Qt::Key_Comma, 188},     {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},  {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},     {Qt::Key_Question, 191}, {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222}, {Qt::Key_QuoteDbl, 222},
    {Qt::Key_Exclam, '1'},    {Qt::Key_At, '2'},       {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},   {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Clear, 12},
}};

}  // namespace

int toKeyCode(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    // Qt gives one key value for both letter cases, so Key_C is 'A' + 2 = 67 with or without
    // Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    // Key_5 gives '5' (53) on the main row and Numpad0 + 5 when the keypad modifier is set.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? forms::KeyCode::Numpad0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return forms::KeyCode::F1 + (key - Qt::Key_F1);
    // These symbols exist on the keypad and elsewhere, so the modifier decides: an asterisk is
    // Multiply on the keypad and otherwise the '8' key. This must run before the table search,
    // which ignores modifiers.
    switch (key) {
    case Qt::Key_Asterisk: return keypad ? forms::KeyCode::Multiply : '8';
    case Qt::Key_Plus: return keypad ? forms::KeyCode::Add : 187;
    case Qt::Key_Minus: return keypad ? forms::KeyCode::Subtract : 189;
    case Qt::Key_Period: return keypad ? forms::KeyCode::Decimal : 190;
    case Qt::Key_Slash: return keypad ? forms::KeyCode::Divide : 191;
    case Qt::Key_Comma: return keypad ? forms::KeyCode::Separator : 188;
    default: break;
    }
    // Shifted and unshifted symbols of one key share a code: Key_Semicolon and Key_Colon both give
    // 186.
    for (const auto& [q, code] : kKeys)
        if (q == key)
            return code;
    return 0;
}

// Modifiers other than these three, such as the keypad flag, are dropped.
int toShift(Qt::KeyboardModifiers m) {
    int s = 0;
    if (m & Qt::ShiftModifier)
        s |= forms::ShiftState::Shift;
    if (m & Qt::ControlModifier)
        s |= forms::ShiftState::Ctrl;
    if (m & Qt::AltModifier)
        s |= forms::ShiftState::Alt;
    return s;
}

// Side buttons give 0, which the event filter takes as a reason to raise no mouse event.
int toButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return forms::MouseButton::Left;
    case Qt::RightButton: return forms::MouseButton::Right;
    case Qt::MiddleButton: return forms::MouseButton::Middle;
    default: return 0;
    }
}

int toButtons(Qt::MouseButtons b) {
    int m = 0;
    if (b & Qt::LeftButton)
        m |= forms::MouseButton::Left;
    if (b & Qt::RightButton)
        m |= forms::MouseButton::Right;
    if (b & Qt::MiddleButton)
        m |= forms::MouseButton::Middle;
    return m;
}

}  // namespace kt::qt
