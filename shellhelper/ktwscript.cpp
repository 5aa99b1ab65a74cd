#include "ktwscript.h"

#include "common/server.h"
#include "guids.h"

namespace kt::shellhelper {

Variant Ktwscript::RegRead(const Variant& regPath) {
    Ref<Dispatch> shell = createObject("WScript.Shell");
    return shell->call("RegRead", {regPath.deref()});
}

Variant Ktwscript::run(const Variant& fileName) {
    Ref<Dispatch> shell = createObject("WScript.Shell");
    // Starting the program the page names is the purpose of this member; the
    // command goes to the shell object as it is.
    shell->call("Run", {fileName.deref()});
    return Variant();
}

const TypeInfo& Ktwscript::info() {
    static const TypeInfo t =
        Members<Ktwscript>("_Ktwscript", kIidKtwscript)
            .method("RegRead", 1, {ref("regpath", VT_VARIANT)}, VT_VARIANT,
                    [](Ktwscript&, Args a) { return RegRead(a[0]); })
            .method("run", 2, {ref("Filename", VT_VARIANT)}, VT_VARIANT, [](Ktwscript&, Args a) { return run(a[0]); })
            .build();
    return t;
}

}  // namespace kt::shellhelper
