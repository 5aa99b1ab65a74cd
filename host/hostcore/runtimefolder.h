// The private runtime folder Qt wants (XDG_RUNTIME_DIR), for a host started without one.
#pragma once

namespace kt::hostcore {

/// Without XDG_RUNTIME_DIR, uses /tmp/runtime-UID, made if missing, and only when it
/// is a folder of this user's that nobody else can enter (not another user's folder
/// or a link planted under that name). Qt warns on every start without one.
void useRuntimeFolder();

}  // namespace kt::hostcore
