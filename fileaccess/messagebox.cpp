/*
 * Hands the text to the forms message box and returns nothing about the answer.
 */
#include "messagebox.h"

#include <string>

#include "platform/forms/dialogs.h"

namespace kt::fileaccess {

void showMessage(std::string_view text) {
    kt::forms::msgBox(nullptr, text, kt::forms::MsgBoxStyle::OkOnly, std::string("KtFileAccess"));
}

}  // namespace kt::fileaccess
