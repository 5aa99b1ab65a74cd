// Entry points of "ktmscomm.so".
#include "module.h"

KT_DEFINE_SERVER(kt::mscomm::msCommModule)
