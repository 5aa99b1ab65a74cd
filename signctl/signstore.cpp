/*
 * Implements the operations on the store's lists: adding a signer, moving strokes or seals to
 * another owner id, emptying both lists and counting points.
 */
#include "signstore.h"

namespace kt::signctl {

const CSignUser* SignStore::addUser(std::string name, std::string date) {
    // Each record is its own heap object, so the returned pointer stays valid when the vector
    // grows.
    users.push_back(std::make_unique<CSignUser>(CSignUser{std::move(name), std::move(date)}));
    return users.back().get();
}

void SignStore::reassignLines(std::int32_t from, std::int32_t to) {
    for (auto& l : lines)
        if (l->ownerId == from) l->ownerId = to;
}

void SignStore::reassignSeals(std::int32_t from, std::int32_t to) {
    for (auto& s : seals)
        if (s->ownerId == from) s->ownerId = to;
}

void SignStore::clearStrokesAndSeals() {
    lines.clear();
    seals.clear();
}

std::size_t SignStore::pointCount() const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l->points.size();
    return n;
}

}  // namespace kt::signctl
