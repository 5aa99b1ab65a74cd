// The sign XML format: s_sign_content elements written for the host and sign_item
// elements read from it, through the XML DOM service ("MSXML2.DOMDocument") and the
// recordset service ("ADODB.Recordset"), driven by member name.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/comerror.h"
#include "common/dispatch.h"
#include "signstore.h"

namespace kt::signctl {

/// Called with an error of the XML service while an element is being filled.
using XmlErrorReport = std::function<void(const kt::ComError&)>;

/// Colours in the XML are 0xRRGGBB: red and blue of the colour reference exchanged,
/// the top byte kept. The same function turns them back.
std::uint32_t swapRedBlue(std::uint32_t value);

/// A new s_sign_content element (of a new, otherwise empty document, not inserted in
/// it) with one curve per stroke owned by `ownerId`: cl, tn, fw, fh, ps with one p
/// "x,y" per point. Null when the XML service cannot be created. An error while
/// filling is given to `report` and the element is returned as filled so far.
kt::Ref<kt::Dispatch> writeCurves(const SignStore& store, std::int32_t ownerId, const XmlErrorReport& report);

/// The same with one seal per seal owned by `ownerId`: create_dt (now), type, x, y,
/// w, h (the picture's pixel size, also stored in the seal), fw, fh and img (the
/// picture's file bytes typed "bin.base64").
kt::Ref<kt::Dispatch> writeSeals(SignStore& store, std::int32_t ownerId, const XmlErrorReport& report);

/// Converts an s_sign_content element to the sign stream. Defaults: fw 327, fh 230,
/// seal x 0, y 0, w 50, h 50, fw 327, fh 230. A curve without tn or cl is skipped
/// (the count written is that of the curves kept); a seal without img gets an empty
/// image, which reads back as a seal without a picture. Errors of the XML service
/// propagate as ComError.
std::vector<std::uint8_t> signContentToStream(kt::Dispatch& content);

/// Builds the in-memory recordset of the sign_item children of `element` (fields
/// Entr_ID, Acti_Name, Entr_Reci, Entr_ReciName, Entr_Bmp, Entr_Date, Comm_Acce),
/// one row per item in document order. `recordset` is a new, unopened
/// "ADODB.Recordset". Errors of either service propagate as ComError.
void fillSignItemRows(kt::Dispatch& recordset, kt::Dispatch& element);

/// Whether `obj` is an XML element (answers the DOM element interface).
bool isXmlElement(kt::Dispatch& obj);

}  // namespace kt::signctl
