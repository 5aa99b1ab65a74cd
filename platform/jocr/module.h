// The server of the OCR component ("ktjocr.so").
#pragma once

#include "common/server.h"

namespace kt::jocr {

/// "FujitsuTWI.JOcrCtrl.1".
kt::ServerModule& jocrModule();

}  // namespace kt::jocr
