// Entry points of "ktimgedit.so"; loading it gives Qt hosts the page view's Qt face.
#include "module.h"
#include "qt/qtpageview.h"

namespace {
const bool kFaceRegistered = (kt::imgedit::qt::registerFace(), true);
}  // namespace

KT_DEFINE_SERVER(kt::imgedit::imgEditModule)
