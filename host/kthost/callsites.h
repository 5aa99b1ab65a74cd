// Member calls in page source, marked so that the host sees them as calls.
//
// The script engine loses an error thrown while it looks up the function of a call
// written `obj.Name(...)`: it reports "... is not a function" instead, and it gives
// the lookup no way to tell a call from a read. A page's automation calls must raise
// the automation error (438 for a member the object lacks, 450 for a property
// called with arguments), so before a page runs its member calls are rewritten to
// the computed form, whose lookup errors the engine keeps:
//
//   obj.Name(args)     becomes   obj[key("Name")](args)
//   obj["Name"](args)  becomes   obj[key("Name")](args)
//
// where `key` is the host's call-key function: its result converts to "Name" and
// tells the automation object that the lookup is for a call. For every other object
// the computed form means exactly what the original did.
#pragma once

#include <string>
#include <string_view>

namespace kthost {

/// Rewrites every member call of `source`, `.Name(` into `[keyFunction("Name")](`
/// and `["Name"](` into `[keyFunction("Name")](`, keeping all else (strings, template texts, comments,
/// regular expressions, numbers, `?.` and `...`) as it stands, and every line break
/// where it was, so that line numbers do not change. A name written with escapes
/// is left alone. The result may still fail to compile where the source did not
/// only if the source holds a construct the scanner misreads; callers check.
std::u16string markMemberCalls(std::u16string_view source, std::u16string_view keyFunction);

}  // namespace kthost
