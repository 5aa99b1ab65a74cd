// Entry points of "ktcomdlg.so".
#include "module.h"

KT_DEFINE_SERVER(kt::comdlg::comDlgModule)
