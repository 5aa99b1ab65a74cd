// The character error rate recognition is measured by.
#pragma once

#include <string_view>

namespace kt::jocr {

/// Edit distance (insertions, deletions, substitutions of code points) between
/// `truth` and `text` divided by the length of `truth`, both taken without white
/// space (ASCII blanks, line breaks and the ideographic space U+3000), as a
/// fraction (0.05 is 5 %). An empty truth gives 0 for an empty text, else 1.
double characterErrorRate(std::string_view truth, std::string_view text);

}  // namespace kt::jocr
