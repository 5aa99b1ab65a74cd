/*
 * Moves an object between live-object counters and takes it out on destruction, so a counter must
 * outlive the objects counted in it.
 */
#include "object.h"

namespace kt {

Object::~Object() {
    if (m_moduleCount) m_moduleCount->fetch_sub(1, std::memory_order_acq_rel);
}

Object* Object::queryInterface(const Guid& iid) { return iid == IID_IUnknown ? this : nullptr; }

void Object::countIn(std::atomic<long>* counter) noexcept {
    if (m_moduleCount) m_moduleCount->fetch_sub(1, std::memory_order_acq_rel);
    m_moduleCount = counter;
    if (m_moduleCount) m_moduleCount->fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace kt
