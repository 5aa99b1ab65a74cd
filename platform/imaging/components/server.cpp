// Entry points of "ktimaging.so".
#include "module.h"

KT_DEFINE_SERVER(kt::imaging::components::imagingModule)
