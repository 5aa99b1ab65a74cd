// Fixed identifiers of the thumbnail control in "ktthumbnail.so". Never change them:
// registrations and the scan controls that create the class depend on them.
#pragma once

#include "common/guid.h"

namespace kt::thumbnail {

inline const kt::Guid kLibidThumbnail = kt::Guid::of("{19EB5A83-63AA-4C0A-A83F-FD461300C294}");

/// The thumbnail control, "ThumbnailLibCtl.ImgThumbnail".
inline const kt::Guid kClsidImgThumbnail = kt::Guid::of("{5E262697-076E-4785-B1DE-DC0B74691AAF}");
inline const kt::Guid kIidImgThumbnail = kt::Guid::of("{7B4B096C-CA21-400B-BEB1-27F1E7073B95}");
inline const kt::Guid kIidImgThumbnailEvents = kt::Guid::of("{3A7358E9-C663-42C0-BA11-F01E469AA262}");

}  // namespace kt::thumbnail
