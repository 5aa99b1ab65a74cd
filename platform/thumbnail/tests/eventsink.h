// A sink for the thumbnail control's events that writes down each one it receives.
#pragma once

#include <string>
#include <vector>

#include "imgthumbnail.h"

namespace kt::thumbnail {

/// Records "Click 2", "DblClick 1", ... in the order the control fires them.
class EventSink : public Dispatch {
public:
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    Variant invoke(DispId id, InvokeKind, Args args) override {
        const char* name = id == ImgThumbnail::kEventClick ? "Click " : id == ImgThumbnail::kEventDblClick ? "DblClick " : "? ";
        log.push_back(name + std::to_string(args.empty() ? -1 : args[0].i4()));
        return {};
    }
    std::vector<std::string> log;
};

}  // namespace kt::thumbnail
