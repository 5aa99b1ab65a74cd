// Qt's keys, buttons and modifiers in the model's terms.
#pragma once

#include <Qt>

namespace kt::qt {

/// The key code (virtual-key number) of a Qt key, 0 when there is none. Keypad keys
/// (KeypadModifier) give the keypad codes (96–111).
int toKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
/// ShiftState bits of Qt modifiers.
int toShift(Qt::KeyboardModifiers modifiers);
/// MouseButton value of one Qt button, and the mask of several.
int toButton(Qt::MouseButton button);
int toButtons(Qt::MouseButtons buttons);

}  // namespace kt::qt
