// SendKeys syntax: modifiers, groups, braced key names with repeat counts.
#include "sendkeys.h"

#include <array>
#include <string>

#include "error.h"
#include "events.h"
#include "internal.h"
#include "utf8.h"

namespace kt::forms {

namespace {

// A key that braces can name; `ch` is the character it types, 0 for none.
struct NamedKey {
    const char* name;
    int keyCode;
    int ch;
};

// Names must be in upper case, because braced looks them up after upper. The array size must equal
// the number of rows: a spare entry would have a null name, and comparing a string with that is
// undefined.
constexpr std::array<NamedKey, 32> kNamedKeys = {{
    {"BACKSPACE", KeyCode::Back, 8}, {"BS", KeyCode::Back, 8},       {"BKSP", KeyCode::Back, 8},
    {"BREAK", 3, 0},                 {"CAPSLOCK", KeyCode::CapsLock, 0}, {"DELETE", KeyCode::Delete, 0},
    {"DEL", KeyCode::Delete, 0},     {"DOWN", KeyCode::Down, 0},     {"END", KeyCode::End, 0},
    {"ENTER", KeyCode::Return, 13},  {"ESC", KeyCode::Escape, 27},   {"HELP", KeyCode::Help, 0},
    {"HOME", KeyCode::Home, 0},      {"INSERT", KeyCode::Insert, 0}, {"INS", KeyCode::Insert, 0},
    {"LEFT", KeyCode::Left, 0},      {"NUMLOCK", KeyCode::NumLock, 0}, {"PGDN", KeyCode::PageDown, 0},
    {"PGUP", KeyCode::PageUp, 0},    {"PRTSC", KeyCode::Print, 0},   {"RIGHT", KeyCode::Right, 0},
    {"SCROLLLOCK", KeyCode::ScrollLock, 0}, {"TAB", KeyCode::Tab, 0}, {"UP", KeyCode::Up, 0},
    {"ADD", KeyCode::Add, '+'},      {"SUBTRACT", KeyCode::Subtract, '-'}, {"MULTIPLY", KeyCode::Multiply, '*'},
    {"DIVIDE", KeyCode::Divide, '/'}, {"ESCAPE", KeyCode::Escape, 27}, {"RETURN", KeyCode::Return, 13},
    {"PAUSE", KeyCode::Pause, 0},    {"CLEAR", 12, 0},
}};

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched,
// whatever the locale.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Adds to the shift state the stroke already has, then corrects the typed character. Ctrl with key
// code 'C' (67) types 67 - 65 + 1 = 3; Ctrl with a key that is not a letter types nothing.
KeyStroke withShift(KeyStroke k, int shift) {
    k.shift |= shift;
    if (shift & (ShiftState::Ctrl | ShiftState::Alt)) {
        // Ctrl+letter types a control character; Alt types nothing.
        if ((shift & ShiftState::Alt) || !(k.keyCode >= 'A' && k.keyCode <= 'Z'))
            k.ch = 0;
        else
            k.ch = k.keyCode - 'A' + 1;
    }
    return k;
}

// A single character stands for itself, which is how "{+}" or "{~}" types a character that
// otherwise has a meaning. It is counted in code points, so a character of several UTF-8 bytes
// qualifies as well.
KeyStroke braced(std::string_view name, std::string_view whole) {
    if (detail::toUtf32(name).size() == 1)
        return strokeForChar(detail::toUtf32(name)[0]);
    const std::string u = upper(name);
    for (const NamedKey& k : kNamedKeys)
        if (u == k.name)
            return {k.keyCode, 0, k.ch};
    // Function keys: "F5" gives F1 + 4. Numbers outside 1 to 16 fall through to the error below.
    if (u.size() >= 2 && u[0] == 'F' && u.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int n = std::stoi(u.substr(1));
        if (n >= 1 && n <= 16)
            return {KeyCode::F1 + n - 1, 0, 0};
    }
    throw FormsError("SendKeys: unknown key name {" + std::string(name) + "} in \"" + std::string(whole) + "\"");
}

}  // namespace

std::vector<KeyStroke> parseSendKeys(std::string_view keys) {
    std::vector<KeyStroke> out;
    const std::u32string s = detail::toUtf32(keys);
    int pending = 0;                 // modifiers waiting for the next key or group
    std::vector<int> groups;         // modifiers of the open parenthesised groups
    // Combines the waiting modifiers with those of every open group: in "+(a^b)" the a gets Shift,
    // the b Shift and Ctrl.
    auto active = [&] {
        int m = pending;
        for (int g : groups)
            m |= g;
        return m;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c == '+' || c == '^' || c == '%') {
            pending |= c == '+' ? ShiftState::Shift : c == '^' ? ShiftState::Ctrl : ShiftState::Alt;
            continue;
        }
        if (c == '(') {
            // Pushed even when it is 0, so that each ")" finds an entry to pop. The group now
            // carries the modifiers, hence the reset.
            groups.push_back(pending);
            pending = 0;
            continue;
        }
        if (c == ')') {
            if (groups.empty())
                throw FormsError("SendKeys: unbalanced \")\" in \"" + std::string(keys) + "\"");
            groups.pop_back();
            continue;
        }
        if (c == '}')
            throw FormsError("SendKeys: unbalanced \"}\" in \"" + std::string(keys) + "\"");
        KeyStroke k;
        int repeat = 1;
        if (c == '{') {
            // "{}}" names the closing brace itself.
            std::size_t close = s.find('}', i + 2);
            if (i + 1 < s.size() && s[i + 1] == '}' && (i + 2 >= s.size() || s[i + 2] == '}'))
                close = i + 2;
            // For a bare "{}" at the end, `close` was set just past the string, so the size test
            // is needed beside npos.
            if (close == std::u32string::npos || close >= s.size())
                throw FormsError("SendKeys: unbalanced \"{\" in \"" + std::string(keys) + "\"");
            std::string inner = detail::toUtf8(std::u32string_view(s).substr(i + 1, close - i - 1));
            // The last space separates the count: "{LEFT 4}" is LEFT four times. A space in first
            // place is no separator, so "{ }" still names the space key. A count of 0 yields no
            // strokes.
            if (const auto space = inner.rfind(' '); space != std::string::npos && space > 0) {
                const std::string count = inner.substr(space + 1);
                if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
                    throw FormsError("SendKeys: bad repeat count in \"" + std::string(keys) + "\"");
                repeat = std::stoi(count);
                inner.resize(space);
            }
            k = braced(inner, keys);
            i = close;
        } else if (c == '~') {
            k = {KeyCode::Return, 0, 13};
        } else {
            k = strokeForChar(c);
        }
        k = withShift(k, active());
        // Modifiers hold for one key or group, so "^ab" puts Ctrl on the a alone. This reset must
        // follow the active() call above.
        pending = 0;
        for (int r = 0; r < repeat; ++r)
            out.push_back(k);
    }
    // An unclosed group shows only once the input is used up; the throw discards the strokes
    // gathered so far, so callers never get part of a string.
    if (!groups.empty())
        throw FormsError("SendKeys: unbalanced \"(\" in \"" + std::string(keys) + "\"");
    return out;
}

}  // namespace kt::forms
