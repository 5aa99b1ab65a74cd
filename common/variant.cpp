/*
 * Implements checked array access, the unsharing of array storage and the converting readers of a
 * variant. The to* readers run changeType and then read the matching raw member, so conversion
 * errors are those changeType throws. rawBytes() takes a byte array's storage as it is and
 * converts anything else to a string first.
 */
#include "variant.h"

#include "comerror.h"
#include "convert.h"

namespace kt {

SafeArray::SafeArray(VarType type, std::int32_t lowerBound) : m_type(type), m_lbound(lowerBound) {}

std::shared_ptr<SafeArray> SafeArray::bytes(std::vector<std::uint8_t> data, std::int32_t lowerBound) {
    auto a = std::make_shared<SafeArray>(VT_UI1, lowerBound);
    a->m_bytes = std::move(data);
    return a;
}

std::shared_ptr<SafeArray> SafeArray::variants(std::vector<Variant> items, std::int32_t lowerBound) {
    auto a = std::make_shared<SafeArray>(VT_VARIANT, lowerBound);
    a->m_items = std::move(items);
    return a;
}

std::size_t SafeArray::size() const { return m_type == VT_UI1 ? m_bytes.size() : m_items.size(); }

Variant SafeArray::at(std::int32_t index) const {
    // 64-bit arithmetic keeps the difference from wrapping: index 2147483647 with lower bound -1
    // gives 2147483648, which then fails the range test.
    const std::int64_t i = std::int64_t(index) - m_lbound;
    if (i < 0 || i >= static_cast<std::int64_t>(size())) raise(DISP_E_BADINDEX);
    if (m_type == VT_UI1) return Variant(m_bytes[static_cast<std::size_t>(i)]);
    return m_items[static_cast<std::size_t>(i)];
}

// The tag is read from the array before the body moves it away. A null pointer becomes an empty
// VT_VARIANT array.
Variant::Variant(std::shared_ptr<SafeArray> a) : m_vt(VarType(VT_ARRAY | (a ? a->elementType() : VT_VARIANT))) {
    m_array = a ? std::move(a) : SafeArray::variants({});
}

bool Variant::isNumber() const {
    switch (type()) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_UI1: case VT_CY: return true;
    default: return false;
    }
}

SafeArray& Variant::arrayMut() {
    Variant& d = deref();
    if (!d.m_array) raise(DISP_E_TYPEMISMATCH);
    // Another holder would see the writes, so this variant gets its own copy first. The copy is
    // one level deep: nested arrays stay shared.
    if (d.m_array.use_count() > 1) d.m_array = std::make_shared<SafeArray>(*d.m_array);
    return *d.m_array;
}

std::int16_t Variant::toI2() const { return changeType(*this, VT_I2).i2(); }
std::int32_t Variant::toI4() const { return changeType(*this, VT_I4).i4(); }
float Variant::toR4() const { return changeType(*this, VT_R4).r4(); }
double Variant::toR8() const { return changeType(*this, VT_R8).r8(); }
bool Variant::toBool() const { return changeType(*this, VT_BOOL).boolValue(); }
BStr Variant::toBStr() const { return changeType(*this, VT_BSTR).bstr(); }
// With AlphaBool a true value reads "True", where toBStr() gives "-1".
std::string Variant::toUtf8() const { return changeType(*this, VT_BSTR, ChangeFlags::AlphaBool).bstr().utf8(); }

std::string Variant::rawBytes() const {
    const Variant& d = deref();
    if (d.isByteArray()) {
        const auto& b = d.m_array->byteData();
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return changeType(d, VT_BSTR).bstr().bytes();
}

}  // namespace kt
