// Entry points of "Ktwscript.dll".
#include "module.h"

KT_DEFINE_SERVER(kt::shellhelper::shellHelperModule)
