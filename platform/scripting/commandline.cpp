#include "commandline.h"

namespace kt::scripting {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One argument after the program name, starting at s[i] (not a blank); leaves i
// after it.
std::string parseArgument(std::string_view s, std::size_t& i) {
    std::string arg;
    bool quoted = false;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            std::size_t run = 0;
            while (i < s.size() && s[i] == '\\') { ++run; ++i; }
            if (i < s.size() && s[i] == '"') {
                arg.append(run / 2, '\\');
                if (run % 2 == 1) {
                    arg.push_back('"');
                    ++i;
                }
            } else {
                arg.append(run, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                arg.push_back('"');
                i += 2;
                quoted = false;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (isBlank(c) && !quoted) break;
        arg.push_back(c);
        ++i;
    }
    return arg;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i == s.size()) return out;
    // The program name has rules of its own: a path such as "C:\Program Files\x\"
    // must survive, so backslashes are never escapes there.
    if (s[i] == '"') {
        std::size_t end = s.find('"', i + 1);
        if (end == std::string_view::npos) end = s.size();
        out.emplace_back(s.substr(i + 1, end - i - 1));
        i = end < s.size() ? end + 1 : end;
    } else {
        std::size_t end = i;
        while (end < s.size() && !isBlank(s[end])) ++end;
        out.emplace_back(s.substr(i, end - i));
        i = end;
    }
    for (;;) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i == s.size()) break;
        out.push_back(parseArgument(s, i));
    }
    return out;
}

}  // namespace kt::scripting
