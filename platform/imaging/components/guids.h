// Fixed identifiers of the imaging components in "ktimaging.so". Never change
// them: registrations and the controls that create these classes depend on them.
#pragma once

#include "common/guid.h"

namespace kt::imaging::components {

inline const kt::Guid kLibidKtImaging = kt::Guid::of("{266CB092-4C73-4DA6-A13D-F88010D440BD}");

/// The image administration control, "AdminLibCtl.ImgAdmin".
inline const kt::Guid kClsidImgAdmin = kt::Guid::of("{70FF1A8E-FB08-4E01-9071-7E85EFA59204}");
inline const kt::Guid kIidImgAdmin = kt::Guid::of("{2DF10519-2234-485E-96E8-781FC4F43CDC}");

/// The image-processing component of the deskew and the area cut. The scan
/// controls create it by this class id.
inline const kt::Guid kClsidImgProcess = kt::Guid::of("{C80BF120-4EB0-4C18-89CD-B9B97E1CAE07}");
inline const kt::Guid kIidImgProcess = kt::Guid::of("{A735766D-C51B-4825-827F-C66EDCAEC9BD}");

}  // namespace kt::imaging::components
