// The command numbers of the signature toolbar and its drop-down menus, and the
// surface's tool modes.
#pragma once

#include <cstdint>
#include <string_view>

namespace kt::signctl {

/// What a left press on the surface does.
enum class ToolMode { Pen = 0, Eraser = 1, Seal = 2 };

namespace cmd {
inline constexpr int kRed = 32768;
inline constexpr int kBlue = 32769;
inline constexpr int kBlack = 32770;
inline constexpr int kThinnest = 32771;  // widths 1 ... 5 are 32770 + width
inline constexpr int kThin = 32772;
inline constexpr int kMedium = 32773;
inline constexpr int kThick = 32774;
inline constexpr int kThickest = 32775;
inline constexpr int kOpenSeal = 32781;
inline constexpr int kDeleteSeal = 32782;
inline constexpr int kPen = 32783;
inline constexpr int kEraser = 32784;
inline constexpr int kWidth = 32785;
inline constexpr int kColor = 32786;
inline constexpr int kChooseSeal = 32787;
inline constexpr int kUndo = 32788;
inline constexpr int kFullToolbar = 32789;
inline constexpr int kSimpleToolbar = 32790;
inline constexpr int kClear = 32791;
inline constexpr int kBigEraser = 32792;
inline constexpr int kSmallEraser = 32793;
}  // namespace cmd

/// The text of a command of the toolbar or its menus ("使用签字笔", "中等", ...);
/// "" for any other number.
std::string_view commandText(int id);

/// The pen colour a colour command sets (0x00BBGGRR), -1 for other commands.
std::int64_t commandColor(int id);

}  // namespace kt::signctl
