// frmResult.
#include "frmresult.h"

#include "platform/forms/form.h"

namespace kt::recognition {

struct FrmResult::Impl {};

FrmResult::FrmResult() : m_form(forms::Form::create("frmResult")), m_impl(std::make_unique<Impl>()) {
    m_form->setCaption("识别结果");
}

FrmResult::~FrmResult() = default;

}  // namespace kt::recognition
