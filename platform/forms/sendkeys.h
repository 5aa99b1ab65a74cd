// Parsing of keystrokes written in SendKeys syntax.
#pragma once

#include <string_view>
#include <vector>

namespace kt::forms {

/// One keystroke: a key code with its shift state, and the character it types
/// (0 for keys that type none, such as {PGDN}). A keyCode of 0 means a character no
/// key types directly (delivered as KeyPress only).
struct KeyStroke {
    int keyCode = 0;
    int shift = 0;
    int ch = 0;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

/// Parses SendKeys syntax: characters stand for themselves; "+", "^" and "%" hold
/// Shift, Ctrl and Alt for the next key or for a parenthesised group; "~" is Enter;
/// names in braces ("{PGDN}", "{ENTER}", "{F5}", "{TAB 3}" with a repeat count,
/// "{+}" for a literal plus). Throws FormsError for an unknown name or unbalanced
/// braces and parentheses.
std::vector<KeyStroke> parseSendKeys(std::string_view keys);

}  // namespace kt::forms
