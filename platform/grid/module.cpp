// The ktgrid.so server: the grid control class and the four entry points.
#include "common/server.h"
#include "guids.h"
#include "msflexgrid.h"

namespace kt::grid {

namespace {

kt::ServerModule& gridModule() {
    static kt::ServerModule m{"ktgrid.so",
                              {kLibidFlexGrid, "MSFlexGridLib", "1.0", "Kt grid control"},
                              {{kClsidMSFlexGrid, "MSFlexGridLib.MSFlexGrid", "MSFlexGrid", &MSFlexGrid::info(),
                                [] { return kt::Ref<kt::Dispatch>(new MSFlexGrid); }, true}}};
    return m;
}

}  // namespace

}  // namespace kt::grid

KT_DEFINE_SERVER(kt::grid::gridModule)
