// The OCR engine ("FujitsuTWI.JOcrCtrl.1") as the recognition drives it: late bound,
// by dispatch id, for areas (the control's area engine) and whole pages (the
// result window's engine KtTextOCR).
#pragma once

#include "common/types.h"

namespace kt::recognition::ocr {

inline constexpr const char* kProgId = "FujitsuTWI.JOcrCtrl.1";

inline constexpr DispId kImageWidth = 1;     // horizontal extent of the current picture, pixels
inline constexpr DispId kImageHeight = 2;    // vertical extent
inline constexpr DispId kExportFormat = 7;   // 0 text, 1 CSV, 2 RTF, 3 HTML
inline constexpr DispId kRtfFontSize = 15;   // options of format 2
inline constexpr DispId kRtfPageLayout = 16;
inline constexpr DispId kExportPath = 21;    // the file kExport writes
inline constexpr DispId kPageCount = 25;     // pages held
inline constexpr DispId kCurrentPage = 26;   // 1-based page in work
inline constexpr DispId kExport = 34;        // writes every page's text to kExportPath
inline constexpr DispId kSetRegion = 35;     // (left, top, width, height, 0, 5103, mode)
inline constexpr DispId kNewJob = 38;
inline constexpr DispId kSetPicture = 42;    // (page, picture)
inline constexpr DispId kRecognize = 44;     // raises an error when the page cannot be read
inline constexpr DispId kGetText = 45;       // (selector): 1 after an area, 0 for a page

/// Options of kSetRegion: the character set, and an area read as one block or a
/// whole page laid out.
inline constexpr std::int16_t kCharset = 5103;
inline constexpr std::int16_t kModeArea = 0, kModePage = 1;

}  // namespace kt::recognition::ocr
