// Variant and SafeArray: the values that cross every automation call.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bstr.h"
#include "object.h"
#include "types.h"

namespace kt {

class Dispatch;
class Variant;

/// A one-dimensional automation array of bytes (VT_UI1) or of variants (VT_VARIANT)
/// with a lower bound.
class SafeArray {
public:
    static std::shared_ptr<SafeArray> bytes(std::vector<std::uint8_t> data, std::int32_t lowerBound = 0);
    static std::shared_ptr<SafeArray> variants(std::vector<Variant> items, std::int32_t lowerBound = 0);

    VarType elementType() const { return m_type; }
    std::int32_t lowerBound() const { return m_lbound; }
    std::int32_t upperBound() const { return m_lbound + static_cast<std::int32_t>(size()) - 1; }
    std::size_t size() const;

    /// Byte storage (elementType() == VT_UI1).
    std::vector<std::uint8_t>& byteData() { return m_bytes; }
    const std::vector<std::uint8_t>& byteData() const { return m_bytes; }
    /// Variant storage (elementType() == VT_VARIANT).
    std::vector<Variant>& items() { return m_items; }
    const std::vector<Variant>& items() const { return m_items; }

    /// Element at a VB index (lowerBound-based) as a variant; throws DISP_E_BADINDEX.
    Variant at(std::int32_t index) const;

    SafeArray(VarType type, std::int32_t lowerBound);

private:
    VarType m_type;
    std::int32_t m_lbound;
    std::vector<std::uint8_t> m_bytes;
    std::vector<Variant> m_items;
};

/// Flags of changeType.
enum class ChangeFlags : std::uint8_t {
    None = 0,
    AlphaBool = 1,  // booleans become "True"/"False" instead of "-1"/"0"
};

/// An automation variant. Copies share an array's storage until one of them asks
/// for mutable access (copy on write). A by-reference variant points at storage the
/// caller owns; it must not outlive that storage.
class Variant {
public:
    Variant() = default;
    ~Variant() = default;
    // Copies and moves touch only the members a value uses, which keeps the
    // scalar variants of every call cheap.
    Variant(const Variant& o) : m_vt(o.m_vt), m_u(o.m_u) { copyHeavy(o); }
    /// A moved-from variant is Empty.
    Variant(Variant&& o) noexcept : m_vt(o.m_vt), m_u(o.m_u) { moveHeavy(o); o.m_vt = VT_EMPTY; }
    Variant& operator=(const Variant& o) {
        if (this != &o) {
            m_vt = o.m_vt;
            m_u = o.m_u;
            clearHeavy();
            copyHeavy(o);
        }
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            m_vt = o.m_vt;
            m_u = o.m_u;
            clearHeavy();
            moveHeavy(o);
            o.m_vt = VT_EMPTY;
        }
        return *this;
    }
    // Scalars are stored with one write of the whole value word (little-endian, so
    // the narrow members read back from its low bytes): a copy of the variant then
    // reads the word just written instead of waiting on a partial store.
    Variant(std::int16_t v) : m_vt(VT_I2) { m_u.bits = static_cast<std::uint16_t>(v); }
    Variant(std::int32_t v) : m_vt(VT_I4) { m_u.bits = static_cast<std::uint32_t>(v); }
    Variant(float v) : m_vt(VT_R4) { m_u.bits = std::bit_cast<std::uint32_t>(v); }
    Variant(double v) : m_vt(VT_R8) { m_u.r8 = v; }
    Variant(bool v) : m_vt(VT_BOOL) { m_u.bits = static_cast<std::uint16_t>(v ? VARIANT_TRUE : VARIANT_FALSE); }
    Variant(std::uint8_t v) : m_vt(VT_UI1) { m_u.bits = v; }
    Variant(BStr v) : m_vt(VT_BSTR), m_str(std::move(v)) {}
    Variant(const char* utf8) : Variant(BStr(utf8)) {}
    Variant(const std::string& utf8) : Variant(BStr(utf8)) {}
    Variant(std::string_view utf8) : Variant(BStr(utf8)) {}
    Variant(std::shared_ptr<SafeArray> a);
    template <class T>
    Variant(const Ref<T>& obj) : m_vt(VT_DISPATCH), m_obj(obj) {}
    template <class T>
    Variant(Ref<T>&& obj) noexcept : m_vt(VT_DISPATCH), m_obj(std::move(obj)) {}
    Variant(std::nullptr_t) : m_vt(VT_DISPATCH) {}

    static Variant null() { Variant v; v.m_vt = VT_NULL; return v; }
    static Variant error(HRESULT code) { Variant v; v.m_vt = VT_ERROR; v.m_u.bits = static_cast<std::uint32_t>(code); return v; }
    /// The value a caller passes for an omitted optional argument.
    static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
    /// An OLE date: days since 1899-12-30, the fraction is the time of day.
    static Variant date(double oleDate) { Variant v; v.m_vt = VT_DATE; v.m_u.r8 = oleDate; return v; }
    /// A by-reference variant pointing at target (VT_BYREF | VT_VARIANT).
    static Variant byRef(Variant* target) { Variant v; v.m_vt = VarType(VT_BYREF | VT_VARIANT); v.m_u.ref = target; return v; }
    static Variant bytes(std::vector<std::uint8_t> data) { return Variant(SafeArray::bytes(std::move(data))); }

    /// The type tag; for a by-reference variant VT_BYREF | VT_VARIANT.
    VarType vt() const { return m_vt; }
    /// The type of the value, looking through a by-reference variant.
    VarType type() const { return deref().m_vt; }
    bool isByRef() const { return (m_vt & VT_BYREF) != 0; }
    bool isEmpty() const { return type() == VT_EMPTY; }
    bool isNull() const { return type() == VT_NULL; }
    bool isMissing() const { const Variant& d = deref(); return d.m_vt == VT_ERROR && d.m_u.scode == DISP_E_PARAMNOTFOUND; }
    bool isArray() const { return (type() & VT_ARRAY) != 0; }
    bool isByteArray() const { return type() == VarType(VT_ARRAY | VT_UI1); }
    bool isString() const { return type() == VT_BSTR; }
    bool isObject() const { return type() == VT_DISPATCH || type() == VT_UNKNOWN; }
    bool isNumber() const;

    /// Follows a by-reference variant to the caller's storage.
    const Variant& deref() const { return isByRefVariant() ? *m_u.ref : *this; }
    Variant& deref() { return isByRefVariant() ? *m_u.ref : *this; }
    Variant* refTarget() const { return isByRefVariant() ? m_u.ref : nullptr; }

    // Raw accessors; they do not convert (use changeType or the to* helpers for that).
    std::int16_t i2() const { return deref().m_u.i2; }
    std::int32_t i4() const { return deref().m_u.i4; }
    float r4() const { return deref().m_u.r4; }
    double r8() const { return deref().m_u.r8; }
    double dateValue() const { return deref().m_u.r8; }
    bool boolValue() const { return deref().m_u.boolVal != 0; }
    std::int16_t rawBool() const { return deref().m_u.boolVal; }
    std::uint8_t ui1() const { return deref().m_u.ui1; }
    HRESULT scode() const { return deref().m_u.scode; }
    const BStr& bstr() const { return deref().m_str; }
    BStr& bstr() { return deref().m_str; }
    /// The object of a VT_DISPATCH/VT_UNKNOWN variant (may be null).
    Object* object() const { return deref().m_obj.get(); }
    /// The object as a dispatch object, or nullptr (defined by the dispatch layer).
    Dispatch* dispatch() const;
    const std::shared_ptr<SafeArray>& array() const { return deref().m_array; }
    /// The array for writing; unshares it first.
    SafeArray& arrayMut();

    // Converting helpers; they throw ComError like changeType.
    std::int16_t toI2() const;
    std::int32_t toI4() const;
    float toR4() const;
    double toR8() const;
    bool toBool() const;
    BStr toBStr() const;
    /// CStr: the text in UTF-8 (booleans as "True"/"False").
    std::string toUtf8() const;

    /// Raw bytes: a byte array unchanged, a string's storage unchanged.
    std::string rawBytes() const;

private:
    bool isByRefVariant() const { return m_vt == VarType(VT_BYREF | VT_VARIANT); }
    void clearHeavy() noexcept {
        if (!m_str.empty()) m_str = BStr();
        if (m_obj) m_obj = nullptr;
        if (m_array) m_array.reset();
    }
    void copyHeavy(const Variant& o) {
        if (!o.m_str.empty()) m_str = o.m_str;
        if (o.m_obj) m_obj = o.m_obj;
        if (o.m_array) m_array = o.m_array;
    }
    void moveHeavy(Variant& o) noexcept {
        if (!o.m_str.empty()) m_str = std::move(o.m_str);
        if (o.m_obj) m_obj = std::move(o.m_obj);
        if (o.m_array) m_array = std::move(o.m_array);
    }

    VarType m_vt = VT_EMPTY;
    union U {
        std::uint64_t bits;  // the whole word, for writing a narrow value at once
        std::int16_t i2;
        std::int32_t i4;
        float r4;
        double r8;
        std::int16_t boolVal;
        std::uint8_t ui1;
        HRESULT scode;
        Variant* ref;
    } m_u{};
    BStr m_str;
    Ref<Object> m_obj;
    std::shared_ptr<SafeArray> m_array;
};

static_assert(std::endian::native == std::endian::little, "Variant keeps narrow values in the low bytes of its word");

/// Variant argument lists: index 0 is the first parameter.
using Args = std::span<Variant>;

/// The one place where values reach into objects: changeType converts an object to
/// its default value (dispid 0, a property get without arguments) through here.
/// Defined by the dispatch layer, as Variant::dispatch() is; an object that is no
/// dispatch object is a type mismatch, and the member's own errors propagate.
Variant defaultValueOf(Object& object);

}  // namespace kt
