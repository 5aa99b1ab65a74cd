// Colours as the system stores them (OLE_COLOR) and their conversion to pixels.
#pragma once

#include <cstdint>

namespace kt::forms {

/// A colour as hosts and controls store it: 0x00BBGGRR for an RGB colour, or
/// 0x80000000 | index for a system colour (button face, highlight, ...).
using Color = std::uint32_t;

constexpr Color rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

/// System colours by their classic index.
namespace SystemColor {
inline constexpr Color ScrollBars = 0x80000000;
inline constexpr Color Desktop = 0x80000001;
inline constexpr Color ActiveTitleBar = 0x80000002;
inline constexpr Color InactiveTitleBar = 0x80000003;
inline constexpr Color MenuBar = 0x80000004;
inline constexpr Color WindowBackground = 0x80000005;
inline constexpr Color WindowFrame = 0x80000006;
inline constexpr Color MenuText = 0x80000007;
inline constexpr Color WindowText = 0x80000008;
inline constexpr Color TitleBarText = 0x80000009;
inline constexpr Color ActiveBorder = 0x8000000A;
inline constexpr Color InactiveBorder = 0x8000000B;
inline constexpr Color ApplicationWorkspace = 0x8000000C;
inline constexpr Color Highlight = 0x8000000D;
inline constexpr Color HighlightText = 0x8000000E;
inline constexpr Color ButtonFace = 0x8000000F;
inline constexpr Color ButtonShadow = 0x80000010;
inline constexpr Color GrayText = 0x80000011;
inline constexpr Color ButtonText = 0x80000012;
inline constexpr Color InactiveCaptionText = 0x80000013;
inline constexpr Color ButtonHighlight = 0x80000014;
}  // namespace SystemColor

/// The pixel value (0xAARRGGBB, opaque) of a colour; system colours take the classic
/// Windows palette so that the model, the headless painter and screenshots agree.
std::uint32_t toArgb(Color color);

/// The colour of an opaque pixel value (alpha ignored).
constexpr Color fromArgb(std::uint32_t argb) {
    return rgb(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
               static_cast<int>(argb & 0xFF));
}

}  // namespace kt::forms
