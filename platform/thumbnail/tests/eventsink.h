// A sink for the thumbnail control's events that writes down each one it receives.
#pragma once

#include <string>

#include "common/testing/automation.h"
#include "imgthumbnail.h"

namespace kt::thumbnail {

/// Records "Click 2", "DblClick 1", ... in the order the control fires them.
inline Ref<kt::test::EventLog> eventSink() {
    Ref<kt::test::EventLog> sink(new kt::test::EventLog(ImgThumbnail::info()));
    sink->detail = [](DispId, Args args) { return std::to_string(args.empty() ? -1 : args[0].i4()); };
    return sink;
}

}  // namespace kt::thumbnail
