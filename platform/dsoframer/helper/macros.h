// The Basic library the office helper installs into its profile: the document
// model calls of the frame's document object (whole text, bookmarks, paragraphs,
// change tracking), run by name through LibreOfficeKit.
#pragma once

namespace kt::dsoframer::helper {

/// The library's name and the files that make it up in a profile's user/basic.
inline constexpr const char* kLibraryName = "KtDoc";
extern const char* const kLibraryIndex;   // KtDoc/script.xlb
extern const char* const kModule;         // KtDoc/Doc.xba

}  // namespace kt::dsoframer::helper
