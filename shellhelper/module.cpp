#include "module.h"

#include "guids.h"
#include "ktwscript.h"

namespace kt::shellhelper {

ServerModule& shellHelperModule() {
    static ServerModule m{"Ktwscript.dll",
                          {kLibidKtWshell, "KtWshell", "1.0", "KtWshell"},
                          {{kClsidKtwscript, "KtWshell.Ktwscript", "Ktwscript", &Ktwscript::info(),
                            [] { return Ref<Dispatch>(new Ktwscript); }}}};
    return m;
}

}  // namespace kt::shellhelper
