// Entry points of "ktjocr.so".
#include "module.h"

KT_DEFINE_SERVER(kt::jocr::jocrModule)
