// Entry points of "KtFileAccess.dll".
#include "module.h"

KT_DEFINE_SERVER(kt::fileaccess::fileAccessModule)
