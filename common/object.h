// Reference-counted objects and the Ref<T> smart pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "guid.h"

namespace kt {

/// Base of every automation object: an intrusive reference count and interface
/// lookup. Objects start with a count of zero; Ref<T> owns them.
class Dispatch;

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    void addRef() const noexcept {
        if (m_apartment) m_refs.store(m_refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else m_refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() const noexcept {
        if (m_apartment) {
            const long left = m_refs.load(std::memory_order_relaxed) - 1;
            m_refs.store(left, std::memory_order_relaxed);
            if (left == 0) delete this;
        } else if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    long refCount() const noexcept { return m_refs.load(std::memory_order_relaxed); }

    /// The object behind the interface id, or nullptr (E_NOINTERFACE). The base
    /// answers IID_IUnknown with itself.
    virtual Object* queryInterface(const Guid& iid);

    /// This object as an automation object, or nullptr when it is none: what a
    /// dynamic_cast to Dispatch would give, without the cast on the call paths that
    /// hand objects around (every object-valued argument and result).
    virtual Dispatch* asDispatch() noexcept { return nullptr; }

    /// Counts this object in a server's live-object count until it is destroyed
    /// (used by class factories for DllCanUnloadNow).
    void countIn(std::atomic<long>* counter) noexcept;

protected:
    /// For objects used by one thread at a time (the apartment model): the count is
    /// kept without locked instructions. Such an object may move to another thread
    /// only with a hand-over that orders memory (a queue, a mutex, a join), never be
    /// shared by two threads at once. Call it from the constructor.
    void apartmentThreaded() noexcept { m_apartment = true; }

private:
    mutable std::atomic<long> m_refs{0};
    bool m_apartment = false;
    std::atomic<long>* m_moduleCount = nullptr;
};

/// Owning pointer to an Object (or derived) with intrusive counting.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : m_p(p) { if (m_p) m_p->addRef(); }
    Ref(const Ref& o) : m_p(o.m_p) { if (m_p) m_p->addRef(); }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : m_p(o.get()) { if (m_p) m_p->addRef(); }
    template <class U>
    Ref(Ref<U>&& o) noexcept : m_p(o.detach()) {}
    ~Ref() { if (m_p) m_p->release(); }

    Ref& operator=(Ref o) noexcept { std::swap(m_p, o.m_p); return *this; }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.m_p == b.m_p; }

    /// Gives up ownership without releasing.
    T* detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

template <class T, class... A>
Ref<T> makeRef(A&&... args) { return Ref<T>(new T(std::forward<A>(args)...)); }

}  // namespace kt
