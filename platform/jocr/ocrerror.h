// The automation errors of the OCR component.
#pragma once

#include <string>

#include "common/comerror.h"

namespace kt::jocr {

inline constexpr const char* kErrorSource = "FujitsuTWI.JOcrCtrl";

/// Error numbers the component raises besides the run-time file errors.
enum class OcrErrorCode : int {
    NoPicture = 31001,     ///< the page has no picture, or the picture is no picture
    Unreadable = 31002,    ///< nothing on the page could be read (blank, noise)
    EngineMissing = 31003, ///< the engine or its traineddata could not be started
};

/// Throws the component's ComError with `number` and a Chinese description.
[[noreturn]] inline void raiseOcr(OcrErrorCode code, std::string description) {
    raiseVb(static_cast<int>(code), std::move(description), kErrorSource);
}

}  // namespace kt::jocr
