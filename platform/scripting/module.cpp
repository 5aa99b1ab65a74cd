/*
 * Describes the scripting server in one table: the type library, and for each creatable class its
 * identifiers, names, type information and a factory that makes a new object.
 */
#include "module.h"

#include "filesystemobject.h"
#include "guids.h"
#include "wshshell.h"

namespace kt::scripting {

ServerModule& scriptingModule() {
    // Built on the first call and shared by later ones.
    static ServerModule m{"ktscrrun.dll",
                          {kLibidScripting, "Scripting", "1.0", "Scripting run time"},
                          {{kClsidFileSystemObject, "Scripting.FileSystemObject", "FileSystemObject",
                            &FileSystemObject::info(), [] { return Ref<Dispatch>(new FileSystemObject); }},
                           {kClsidWshShell, "WScript.Shell", "WshShell", &WshShell::info(),
                            [] { return Ref<Dispatch>(new WshShell); }}}};
    return m;
}

}  // namespace kt::scripting
