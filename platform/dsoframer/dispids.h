// Dispatch ids of the document frame. The frame's own are the ones its hosts call by
// number; the bar's tool keys and the enumerations of the dialogs and file commands
// are listed beside them.
#pragma once

#include "common/types.h"

namespace kt::dsoframer::dispid {

inline constexpr DispId kActivate = 0x10001;
inline constexpr DispId kActiveDocument = 0x10002;
inline constexpr DispId kCreateNew = 0x10003;
inline constexpr DispId kOpen = 0x10004;
inline constexpr DispId kSave = 0x10005;
inline constexpr DispId kClose = 0x10009;
inline constexpr DispId kTitlebar = 0x1000B;
inline constexpr DispId kToolbars = 0x1000C;
inline constexpr DispId kShowDialog = 0x1000E;
inline constexpr DispId kEnableFileCommand = 0x1000F;
inline constexpr DispId kDocumentFullName = 0x10010;
inline constexpr DispId kIsReadOnly = 0x10012;
inline constexpr DispId kMenubar = 0x10013;
inline constexpr DispId kPrintOut = 0x10016;

}  // namespace kt::dsoframer::dispid

namespace kt::dsoframer {

/// Error 5941 of the word processor: the collection has no such member (a bookmark).
inline constexpr kt::HRESULT kNoSuchMember = kt::hresult(0x800A1735);

/// The dialogs of ShowDialog.
enum class DialogType { New = 0, Open = 1, Save = 2, SaveCopy = 3, Print = 4, PageSetup = 5, Properties = 6 };
/// The file commands of EnableFileCommand.
enum class FileCommand { New = 0, Open = 1, Close = 2, Save = 3, SaveAs = 4, Print = 5, PageSetup = 6, Properties = 7 };
inline constexpr int kFileCommandCount = 8;

}  // namespace kt::dsoframer
