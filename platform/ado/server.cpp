// The server file ktado.dll.
#include "platform/ado/adomodule.h"

KT_DEFINE_SERVER(kt::ado::adoModule)
