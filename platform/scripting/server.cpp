// Entry points of "ktscrrun.dll".
#include "module.h"

KT_DEFINE_SERVER(kt::scripting::scriptingModule)
