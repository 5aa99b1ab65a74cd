/*
 * Describes the library to the class server: its type library and, for both classes, the id,
 * names, member table and a factory that makes a new object.
 */
#include "module.h"

#include "guids.h"
#include "ktfilesys.h"
#include "ktguid.h"

namespace kt::fileaccess {

ServerModule& fileAccessModule() {
    // Built on the first call and shared by later ones.
    static ServerModule m{"KtFileAccess.dll",
                          {kLibidKtFileAccess, "KtFileAccess", "1.0", "KtFileAccess"},
                          {{kClsidKtFileSys, "KtFileAccess.KtFileSys", "KtFileSys", &KtFileSys::info(),
                            [] { return Ref<Dispatch>(new KtFileSys); }},
                           {kClsidKtGUID, "KtFileAccess.KtGUID", "KtGUID", &KtGUID::info(),
                            [] { return Ref<Dispatch>(new KtGUID); }}}};
    return m;
}

}  // namespace kt::fileaccess
