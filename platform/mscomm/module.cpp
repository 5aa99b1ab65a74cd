/*
 * Builds the one server module that lists the MSComm class with its factory, and walks that same
 * class list to register it inside the current process.
 */
#include "module.h"

#include "guids.h"
#include "mscomm.h"

namespace kt::mscomm {

kt::ServerModule& msCommModule() {
    // Built on the first call; later calls share the same object.
    static kt::ServerModule m{"ktmscomm.so",
                              {kLibidMSCommLib, "MSCommLib", "1.1", "Serial communications on termios"},
                              {{kClsidMSComm, "MSCommLib.MSComm", "MSComm", &MSComm::info(),
                                [] { return kt::Ref<kt::Dispatch>(new MSComm); }}}};
    return m;
}

void registerMSCommInProcess() {
    for (const kt::ClassEntry& c : msCommModule().classes) kt::registerInProcess(c);
}

}  // namespace kt::mscomm
