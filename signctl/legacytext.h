// The legacy text form of a signature, as the first deployment stored it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "signline.h"
#include "signuser.h"

namespace kt::signctl {

/// Reads legacy text: points "X,Y" each ended by ";", in units of 1/40 of the client
/// width and height; a point that starts with "_" begins a new stroke. Each stroke is
/// blue (0xFF0000), 2 pixels wide, in the frame cx x cy, owned by `ownerId` with the
/// signer record `user`; a point is x = trunc(cx * X * 0.025 + 0.5), likewise y.
/// A point without a comma has X = 0 and Y the whole text; one that starts with ","
/// adds no point; numbers follow atof's leading-number rule. Reading stops at the
/// first token that is not followed by ";" (the text after the last ";" is never
/// read) or when ";" follows ";". Text without ";" or starting with ";" gives
/// nothing. Works on any bytes; never throws for bad data.
std::vector<std::unique_ptr<CSignLine>> readLegacyText(std::string_view text, std::int32_t ownerId,
                                                       const CSignUser* user, int cx, int cy);

}  // namespace kt::signctl
