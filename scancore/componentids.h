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

/// Image edit control (page view and its hidden sibling).
namespace view {
inline constexpr DispId kImage = 1;              // path of the document shown
inline constexpr DispId kAnnotationType = 3;     // drawing tool: 0 none, 1 line
inline constexpr DispId kZoom = 5;               // percent
inline constexpr DispId kPage = 6;               // current page, 1-based
inline constexpr DispId kScaleAlgorithm = 17;    // 2 for black-and-white pages, else 0
inline constexpr DispId kImageModified = 20;
inline constexpr DispId kImagePalette = 21;      // 3 on deep screens
inline constexpr DispId kPageCount = 25;
inline constexpr DispId kScrollX = 27;
inline constexpr DispId kScrollY = 28;
inline constexpr DispId kImageType = 34;         // 1 black and white
inline constexpr DispId kStatusCode = 36;
inline constexpr DispId kDisplay = 301;
inline constexpr DispId kRefresh = 319;
inline constexpr DispId kRotateLeft = 320;
inline constexpr DispId kRotateRight = 321;
inline constexpr DispId kSave = 322;
inline constexpr DispId kDrawSelectionRect = 346;  // (left, top, width, height); zeros remove it
}  // namespace view

/// Thumbnail strip.
namespace thumb {
inline constexpr DispId kImage = 16;
inline constexpr DispId kClearSelection = 102;
inline constexpr DispId kClearThumbs = 105;
inline constexpr DispId kScrollToThumb = 108;    // (page, 1)
inline constexpr DispId kGenerateThumbs = 109;   // (option)
inline constexpr DispId kThumbSelected = 200;    // indexed by page
}  // namespace thumb

/// Administration control.
namespace admin {
inline constexpr DispId kImage = 4;
inline constexpr DispId kGetUniqueName = 101;    // (folder by reference, prefix, extension)
}  // namespace admin

namespace tool = kt::toolbar::dispid;

}  // namespace kt::scancore
