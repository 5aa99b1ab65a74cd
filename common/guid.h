// Guid: class, interface and type-library identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kt {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    /// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
    static std::optional<Guid> parse(std::string_view text);
    /// Like parse, for literals in the fixed-id tables; aborts on a malformed literal.
    static Guid of(std::string_view text);
    /// A new random (version 4) GUID.
    static Guid generate();

    /// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as StringFromGUID2.
    std::string toString() const;
    bool isNull() const { return *this == Guid{}; }

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

inline const Guid IID_IUnknown = Guid::of("{00000000-0000-0000-C000-000000000046}");
inline const Guid IID_IDispatch = Guid::of("{00020400-0000-0000-C000-000000000046}");
inline const Guid IID_IClassFactory = Guid::of("{00000001-0000-0000-C000-000000000046}");

}  // namespace kt
