// Dispatch ids of the platform components the scan controls drive. The controls
// reach the page view, the thumbnail strip, the administration control, the scan
// control and the toolbar only through these ids (and the event names of their
// event interfaces), never through their classes.
#pragma once

#include "common/types.h"
#include "platform/toolbar/dispids.h"

namespace kt::scancore {

/// ProgIDs of the components placed on the control.
inline constexpr const char* kProgIdImgEdit = "ImgeditLibCtl.ImgEdit";
inline constexpr const char* kProgIdThumbnail = "ThumbnailLibCtl.ImgThumbnail";
inline constexpr const char* kProgIdAdmin = "AdminLibCtl.ImgAdmin";
inline constexpr const char* kProgIdScan = "ScanLibCtl.ImgScan";
inline constexpr const char* kProgIdToolbar = "ActiveBar2LibraryCtl.ActiveBar2";
inline constexpr const char* kProgIdCommonDialog = "MSComDlg.CommonDialog";
/// The image-processing component (deskew, area cut) is created by its class id.
inline constexpr const char* kClsidImgProcess = "{C80BF120-4EB0-4C18-89CD-B9B97E1CAE07}";

/// Image edit control (page view and its hidden sibling).
namespace view {
inline constexpr DispId kImage = 1;              // path of the document shown
inline constexpr DispId kAnnotationType = 3;     // drawing tool: 0 none, 1 line
inline constexpr DispId kZoom = 5;               // percent
inline constexpr DispId kPage = 6;               // current page, 1-based
inline constexpr DispId kLineColor = 12;         // drawing tool: line colour
inline constexpr DispId kLineStyle = 13;
inline constexpr DispId kLineWidth = 14;
inline constexpr DispId kScaleAlgorithm = 17;    // 2 for black-and-white pages, else 0
inline constexpr DispId kImageHeight = 19;       // pixels of the current page
inline constexpr DispId kImageModified = 20;
inline constexpr DispId kImagePalette = 21;      // 3 on deep screens
inline constexpr DispId kPageCount = 25;
inline constexpr DispId kScrollX = 27;
inline constexpr DispId kScrollY = 28;
inline constexpr DispId kImageType = 34;         // 1 black and white
inline constexpr DispId kStatusCode = 36;
inline constexpr DispId kImageWidth = 39;
inline constexpr DispId kDisplay = 301;
inline constexpr DispId kClearDisplay = 305;
inline constexpr DispId kRefresh = 319;
inline constexpr DispId kRotateLeft = 320;
inline constexpr DispId kRotateRight = 321;
inline constexpr DispId kSave = 322;
inline constexpr DispId kSaveAs = 343;           // (path [, file type, page type, compression, info, at zoom])
inline constexpr DispId kDrawSelectionRect = 346;
inline constexpr DispId kPrintImage = 351;       // (first, last, format, annotations, device, driver, port)
inline constexpr DispId kSetImageOption = 352;
inline constexpr DispId kShowLine = 401;         // (x1, y1, x2, y2) in display pixels; all 0 removes it
}  // namespace view

/// Thumbnail strip.
namespace thumb {
inline constexpr DispId kImage = 16;
inline constexpr DispId kClearSelection = 102;
inline constexpr DispId kClearThumbs = 105;
inline constexpr DispId kDeleteThumbs = 107;     // (page, count)
inline constexpr DispId kScrollToThumb = 108;    // (page, 1)
inline constexpr DispId kGenerateThumbs = 109;   // (option)
inline constexpr DispId kThumbSelected = 200;    // indexed by page
}  // namespace thumb

/// Administration control.
namespace admin {
inline constexpr DispId kImage = 4;
inline constexpr DispId kStatusCode = 5;
inline constexpr DispId kGetUniqueName = 101;    // (folder by reference, prefix, extension)
inline constexpr DispId kDelete = 103;           // (path)
inline constexpr DispId kDeletePages = 109;      // (first page, count)
inline constexpr DispId kReplace = 111;          // (source path, source page, target page, count)
}  // namespace admin

/// Scan control.
namespace scan {
inline constexpr DispId kImage = 1;              // the file the scan writes into
inline constexpr DispId kDestImageControl = 2;
inline constexpr DispId kPage = 5;
inline constexpr DispId kPageOption = 6;         // 2 scan, 3 append scan, 4 rescan
inline constexpr DispId kStatusCode = 8;         // 0 = success
inline constexpr DispId kFileType = 9;
inline constexpr DispId kMultiPage = 13;
inline constexpr DispId kScanTo = 14;
inline constexpr DispId kShowSetupBeforeScan = 16;
inline constexpr DispId kStartScan = 102;
inline constexpr DispId kShowSelectScanner = 105;
}  // namespace scan

/// Common dialog.
namespace dlg {
inline constexpr DispId kCancelError = 2;
inline constexpr DispId kDialogTitle = 6;
inline constexpr DispId kFileName = 7;
inline constexpr DispId kFilter = 9;
inline constexpr DispId kFilterIndex = 10;
inline constexpr DispId kFlags = 11;
inline constexpr DispId kFromPage = 12;
inline constexpr DispId kToPage = 13;
inline constexpr DispId kShowOpen = 18;
inline constexpr DispId kShowSave = 19;
inline constexpr DispId kShowPrinter = 21;
}  // namespace dlg

/// Image-processing component.
namespace proc {
inline constexpr DispId kOpen = 1;
inline constexpr DispId kPage = 3;               // 0-based
inline constexpr DispId kRotate = 4;             // (degrees, fill colour)
inline constexpr DispId kCrop = 5;               // (left, top, width, height)
inline constexpr DispId kSaveAs = 6;             // (path [, base document])
inline constexpr DispId kWidth = 7;
inline constexpr DispId kHeight = 8;
inline constexpr DispId kSaveAreaAsBmp = 9;
inline constexpr DispId kFindSkew = 13;          // degrees, clockwise as seen; 0 when none is found
}  // namespace proc

namespace tool = kt::toolbar::dispid;

}  // namespace kt::scancore
