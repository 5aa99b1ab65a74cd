// The server of the image edit control ("ktimgedit.so").
#pragma once

#include "common/server.h"

namespace kt::imgedit {

/// "ImgeditLibCtl.ImgEdit".
kt::ServerModule& imgEditModule();

}  // namespace kt::imgedit
