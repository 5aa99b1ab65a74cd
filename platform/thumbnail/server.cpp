// Entry points of "ktthumbnail.so".
#include "module.h"

KT_DEFINE_SERVER(kt::thumbnail::thumbnailModule)
