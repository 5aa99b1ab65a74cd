// Dispatch ids of the components the result window drives: the grid, the tab
// control and the OCR control. The window reaches them only through these ids (and
// the event names of their event interfaces), never through their classes.
#pragma once

#include "common/types.h"

namespace kt::recognition {

inline constexpr const char* kProgIdGrid = "MSFlexGridLib.MSFlexGrid";
inline constexpr const char* kProgIdTab = "TabDlg.SSTab";
inline constexpr const char* kProgIdOcr = "FujitsuTWI.JOcrCtrl.1";

/// MSFlexGrid.
namespace grid {
inline constexpr DispId kRows = 1, kCols = 2, kFixedRows = 3, kFixedCols = 4, kRow = 5, kCol = 6, kText = 7,
                        kTextMatrix = 8, kColWidth = 9, kCellForeColor = 12, kCellLeft = 14, kCellTop = 15,
                        kCellWidth = 16, kCellHeight = 17, kMouseRow = 18, kMouseCol = 19, kToolTipText = 21,
                        kClear = 22, kSetFocus = 23;
}  // namespace grid

/// SSTab.
namespace tab {
inline constexpr DispId kTab = 1, kTabs = 2, kTabCaption = 3, kTabVisible = 4;
}  // namespace tab

/// The OCR control.
namespace ocr {
inline constexpr DispId kImageWidth = 1, kImageHeight = 2, kExportFormat = 7, kRtfFontSize = 15,
                        kRtfPageLayout = 16, kExportPath = 21, kPageCount = 25, kCurrentPage = 26, kExport = 34,
                        kSetRegion = 35, kNewJob = 38, kSetPicture = 42, kRecognize = 44, kGetText = 45;
}  // namespace ocr

/// The image edit control's members used beyond the page view's (scancore::view).
namespace saveas {
inline constexpr DispId kClearDisplay = 305, kSavePageAs = 399;
inline constexpr int kBmp = 3;
}  // namespace saveas

}  // namespace kt::recognition
