// Entry points of "ktthumbnail.so". Loading it gives the strip its Qt face.
#include "module.h"
#include "thumbnailwidget.h"

namespace {

const bool kFaceRegistered = (kt::thumbnail::ThumbnailWidget::registerFace(), true);

}  // namespace

KT_DEFINE_SERVER(kt::thumbnail::thumbnailModule)
