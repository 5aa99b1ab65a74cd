// Entry points of "ktscan.so"; the server carries the Qt faces of its windows.
#include "module.h"
#include "qt/scanfaces.h"

namespace {

// The faces are registered when the server is loaded; they are used only while
// the application runs the Qt backend.
const bool kFacesRegistered = (kt::scan::registerQtFaces(), true);

}  // namespace

KT_DEFINE_SERVER(kt::scan::scanModule)
