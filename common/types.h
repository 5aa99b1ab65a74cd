// Basic automation types: result codes, variant type tags, dispatch ids.
#pragma once

#include <cstdint>

namespace kt {

using HRESULT = std::int32_t;
using DispId = std::int32_t;
using LCID = std::uint32_t;

// The cast keeps the bits and lets the top bit become the sign: 0x80004005 turns into -2147467259.
// failed() relies on this, so a failure code must be passed in with its top bit set.
constexpr HRESULT hresult(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
// A success code despite its name: it is 1, not negative, so succeeded() accepts it. Code that
// must tell it from S_OK has to compare the value.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
// Also the marker for an omitted optional argument: Variant::missing() stores it under VT_ERROR
// and isMissing() looks for exactly this code.
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000B);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000F);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
inline constexpr HRESULT DISP_E_DIVBYZERO = hresult(0x80020012);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = hresult(0x80040152);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x8004015F);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT SELFREG_E_TYPELIB = hresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hresult(0x80040201);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult(0x8002802B);

/// A Visual Basic run-time error number as the HRESULT that automation carries
/// (FACILITY_CONTROL): 53 "file not found" is 0x800A0035.
constexpr HRESULT vbErrorHr(int number) { return hresult(0x800A0000u | static_cast<std::uint32_t>(number & 0xFFFF)); }

// Only the sign decides, so vbErrorHr(53), which is 0x800A0035, counts as failed.
constexpr bool failed(HRESULT hr) { return hr < 0; }
constexpr bool succeeded(HRESULT hr) { return hr >= 0; }

/// Variant type tags with their automation values.
enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_VOID = 24,  // "no result" in member tables
    // A flag joined to the element type: a byte array is 0x2000 | 17 = 0x2011.
    VT_ARRAY = 0x2000,
    // A flag as well. Variant::byRef() builds 0x4000 | 12 = 0x400C, and deref() follows that exact
    // tag only.
    VT_BYREF = 0x4000,
    // Strips both flags and leaves the base type: 0x2011 & 0x0FFF = 0x0011, which is VT_UI1.
    VT_TYPEMASK = 0x0FFF,
};

/// Automation booleans.
inline constexpr std::int16_t VARIANT_TRUE = -1;
// Variant::boolValue() takes any nonzero value as true, so a raw 1 is true there although it
// differs from VARIANT_TRUE.
inline constexpr std::int16_t VARIANT_FALSE = 0;

/// Well-known dispatch ids.
inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_PROPERTYPUT = -3;
inline constexpr DispId DISPID_NEWENUM = -4;
inline constexpr DispId DISPID_ABOUTBOX = -552;

/// How a member is invoked.
enum class InvokeKind : std::uint8_t {
    // Each kind has a bit of its own, so a set of kinds fits one number: get and put together are
    // 2 | 4 = 6.
    Method = 1,
    PropertyGet = 2,
    PropertyPut = 4,
    PropertyPutRef = 8,
};

}  // namespace kt
