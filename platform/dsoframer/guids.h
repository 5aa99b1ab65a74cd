// Fixed identifiers of the document frame server. Generated once; never change them.
#pragma once

#include "common/guid.h"

namespace kt::dsoframer {

// Gives the frame's type library, its class and the interfaces of its document objects one fixed
// identity each. module.cpp registers the library and class ids, and officedocument.cpp puts the
// document, range, bookmark and paragraph ids into its member tables, so two entries must not
// share a value.
inline const kt::Guid kLibidFramer = kt::Guid::of("{050625E3-7449-4CAC-B953-A925DFABD50E}");
inline const kt::Guid kClsidFramer = kt::Guid::of("{1250AD6B-936A-4D3C-A22B-486BB787CDEA}");
inline const kt::Guid kIidFramer = kt::Guid::of("{6F3C6A23-A756-4FB2-BA89-28CA26310FE9}");
inline const kt::Guid kIidFramerEvents = kt::Guid::of("{C438296A-34AD-4280-849E-EBC966D86A53}");
inline const kt::Guid kIidDocument = kt::Guid::of("{0EA4A8CE-A2BD-468D-A6D0-50955393A9F1}");
inline const kt::Guid kIidRange = kt::Guid::of("{E79590E7-C9AF-40CC-BC00-D9D11D934494}");
inline const kt::Guid kIidBookmarks = kt::Guid::of("{4260C109-083F-4611-811B-1CC4E3CB8A29}");
inline const kt::Guid kIidBookmark = kt::Guid::of("{36ADB721-8CD7-41C7-8BA6-D779D6443743}");
inline const kt::Guid kIidParagraphs = kt::Guid::of("{9E66FA3B-F458-4A10-803A-0F330F763F57}");

}  // namespace kt::dsoframer
