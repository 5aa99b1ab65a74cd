/*
 * Computes the edit distance of two texts with two table rows instead of a full table, after
 * dropping the white space from both, then divides it by the truth's length.
 */
#include "errorrate.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/bstr.h"

namespace kt::jocr {

namespace {

std::u16string visible(std::string_view s) {
    std::u16string out;
    for (char16_t u : utf8ToUtf16(s))
        if (u != ' ' && u != '\t' && u != '\r' && u != '\n' && u != '\f' && u != 0x3000) out += u;
    return out;
}

}  // namespace

double characterErrorRate(std::string_view truth, std::string_view text) {
    const auto a = visible(truth), b = visible(text);
    if (a.empty()) return b.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
        std::swap(prev, cur);
    }
    // The last swap left the finished row in prev. "abcd" read as "abd" gives 1/4 = 0.25; surplus
    // text can push the rate above 1.
    return double(prev[b.size()]) / double(a.size());
}

}  // namespace kt::jocr
