// The server file ktmsxml.dll.
#include "platform/msxml/msxmlmodule.h"

KT_DEFINE_SERVER(kt::msxml::msxmlModule)
