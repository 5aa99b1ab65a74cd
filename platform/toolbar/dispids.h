// Dispatch ids of the toolbar and its sub-objects. The Tools collection's id (67)
// is the one the scan controls bind to; the others are ours, fixed once and never
// changed, so callers may bind by id as well as by name.
#pragma once

#include "common/types.h"

namespace kt::toolbar::dispid {

// ActiveBar2, the control.
inline constexpr DispId kBands = 66;  // Bands collection (get)
inline constexpr DispId kTools = 67;  // Tools collection of every tool (get)

// Events of the control; every one passes the Tool concerned first.
inline constexpr DispId kEvClick = 1;           // Click(Tool)
inline constexpr DispId kEvComboDrop = 2;       // ComboDrop(Tool): before the list opens
inline constexpr DispId kEvComboSelChange = 3;  // ComboSelChange(Tool)
inline constexpr DispId kEvToolGotFocus = 4;    // ToolGotFocus(Tool)
inline constexpr DispId kEvToolLostFocus = 5;   // ToolLostFocus(Tool)
inline constexpr DispId kEvToolKeyDown = 6;     // ToolKeyDown(Tool, KeyCode, Shift), by reference

// Tools and Bands collections.
inline constexpr DispId kItem = 0;  // Item(Index): default member; a key or a 0-based position
inline constexpr DispId kCount = 1;
inline constexpr DispId kAdd = 2;     // Tools.Add(ToolID, Key) / Bands.Add(Key)
inline constexpr DispId kRemove = 3;  // Remove(Index)

// Band.
inline constexpr DispId kBandKey = 1;
inline constexpr DispId kBandCaption = 2;
inline constexpr DispId kBandType = 3;  // 0 normal (shown along the bar), 1 drop-down
inline constexpr DispId kBandVisible = 4;
inline constexpr DispId kBandTools = 5;

// Tool.
inline constexpr DispId kToolKey = 1;
inline constexpr DispId kToolId = 2;
inline constexpr DispId kToolControlType = 3;  // 0 button, 1 drop-down button, 2 text, 3 combo, 4 separator
inline constexpr DispId kToolCaption = 4;
inline constexpr DispId kToolToolTipText = 5;
inline constexpr DispId kToolVisible = 6;
inline constexpr DispId kToolEnabled = 7;
inline constexpr DispId kToolText = 8;
inline constexpr DispId kToolWidth = 9;
inline constexpr DispId kToolSubBand = 10;
inline constexpr DispId kToolIcon = 11;
inline constexpr DispId kToolAddItem = 12;
inline constexpr DispId kToolClear = 13;
inline constexpr DispId kToolList = 14;
inline constexpr DispId kToolListCount = 15;
inline constexpr DispId kToolListIndex = 16;
inline constexpr DispId kToolLeft = 17;
inline constexpr DispId kToolTop = 18;

}  // namespace kt::toolbar::dispid
