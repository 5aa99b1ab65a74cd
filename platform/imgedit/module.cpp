// The classes of "ktimgedit.so".
#include "module.h"

#include "guids.h"
#include "imgedit.h"

namespace kt::imgedit {

// Builds the server description on the first call and returns that same object afterwards; its
// factory lambda wraps a new ImgEdit per call.
kt::ServerModule& imgEditModule() {
    static kt::ServerModule m{
        "ktimgedit.so",
        {kLibidImgEdit, "ImgeditLibCtl", "1.0", "Image edit control"},
        {{kClsidImgEdit, "ImgeditLibCtl.ImgEdit", "ImgEdit Control", &ImgEdit::info(),
          [] { return kt::Ref<kt::Dispatch>(new ImgEdit); }, true}}};
    return m;
}

}  // namespace kt::imgedit
