// Values across the wire: automation variants as JSON and back, with objects as
// handles of the session.
//
//   JSON                          automation
//   null                          Null
//   true / false                  Boolean
//   number                        Long when integral and 32-bit, else Double
//   "text"                        String (one 16-bit unit per character)
//   [ ... ]                       variant array
//   {"$empty": 1}                 Empty (script's undefined)
//   {"$missing": 1}               an omitted argument
//   {"$num": "NaN"|"Infinity"|"-Infinity"}   the doubles JSON has no number for
//   {"$date": ms since 1970 UTC}  Date
//   {"$bytes": base64}            byte array (VT_ARRAY | VT_UI1)
//   {"$bin": base64}              a string of odd byte length, bytes unchanged
//   {"$obj": handle, ...}         an object of the session (see Session::objectJson)
//   {"$ref": value}               a by-reference argument (in calls only)
#pragma once

#include <QJsonValue>

#include "common/dispatch.h"

namespace ktbridge {

class Session;

/// Throws ComError: DISP_E_TYPEMISMATCH for JSON that is no value, a handle the
/// session does not hold is "object required" (424).
kt::Variant fromJson(Session& session, const QJsonValue& value, int depth = 0);
QJsonValue toJson(Session& session, const kt::Variant& value, int depth = 0);

}  // namespace ktbridge
