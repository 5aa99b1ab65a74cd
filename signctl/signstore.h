// SignStore: the strokes, seals and signer records a control holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signimage.h"
#include "signline.h"
#include "signuser.h"

namespace kt::signctl {

/// The three lists of the control, in drawing and placing order, of every signer.
/// The store owns every object in them; strokes and seals point at signer records of
/// the same store, which therefore live until the store goes (clearAll keeps them).
struct SignStore {
    std::vector<std::unique_ptr<CSignLine>> lines;
    std::vector<std::unique_ptr<CSignImage>> seals;
    std::vector<std::unique_ptr<CSignUser>> users;

    /// Appends a signer record and returns it.
    const CSignUser* addUser(std::string name, std::string date);
    /// Gives every stroke owned by `from` to `to` (EntryID changes).
    void reassignLines(std::int32_t from, std::int32_t to);
    /// Gives every seal owned by `from` to `to` (SealEntryID changes).
    void reassignSeals(std::int32_t from, std::int32_t to);
    /// Deletes every stroke and seal of every owner; the signer records stay.
    void clearStrokesAndSeals();
    /// Points over all strokes.
    std::size_t pointCount() const;
};

}  // namespace kt::signctl
