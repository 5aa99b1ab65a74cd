// CSignUser: the signer record of one loaded signature row.
#pragma once

#include <string>

namespace kt::signctl {

/// Who signed a loaded row and when. Strokes and seals read from that row point at
/// the record (without owning it); tooltips show its name and date. Records live as
/// long as the control; clearing strokes and seals leaves them.
struct CSignUser {
    std::string name;  // the row's ENTR_RECIName; empty when the row has none
    std::string date;  // the row's ENTR_DATE, shown unchanged
};

}  // namespace kt::signctl
