// COstrelPropPage: the control's one property page.
#pragma once

#include <memory>

#include "common/dispatch.h"

namespace kt::forms {
class Control;
class Form;
}  // namespace kt::forms

namespace kt::signctl {

/// The property page registered as "KTOSTREL.OstrelPropPage.1". It holds no property
/// fields: the control's properties are set by the page script at run time, so the
/// page only says so. It exists so that the "Properties" verb has a page to show.
class COstrelPropPage : public kt::Dispatch {
public:
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    /// The page's caption, as its tab shows it.
    static const char* caption() { return "General"; }
    /// The modal property frame with this page: caption "Ostrel Control 属性", the
    /// page's tab and text, and the buttons 确定 (cmdOK), 取消 (cmdCancel) and a
    /// disabled 应用(&A) (cmdApply), since nothing can change.
    static std::shared_ptr<kt::forms::Form> makeFrame();
    /// Shows the frame modally, owned by `owner`'s form.
    static void showFrame(kt::forms::Control* owner);
};

}  // namespace kt::signctl
