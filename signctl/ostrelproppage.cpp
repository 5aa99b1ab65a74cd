/*
 * Builds a small fixed dialog in code and runs it modally. showFrame asks makeFrame for a fresh
 * form on each call, so nothing carries over from one showing to the next. OK and Cancel run the
 * same closure, which only unloads the form.
 */
#include "ostrelproppage.h"

#include "guids.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"

namespace kt::signctl {

const kt::TypeInfo& COstrelPropPage::info() {
    static const kt::TypeInfo t = kt::Members<COstrelPropPage>("COstrelPropPage", kIidOstrelPropPage)
                                      .help("Ostrel Property Page")
                                      .build();
    return t;
}

std::shared_ptr<kt::forms::Form> COstrelPropPage::makeFrame() {
    using namespace kt::forms;
    std::shared_ptr<Form> form = Form::create("frmOstrelProperties");
    form->setCaption("Ostrel Control 属性");
    form->setBorderStyle(BorderStyle::FixedDialog);
    form->setMinButton(false);
    form->setMaxButton(false);
    form->move(0, 0, 5400, 3000);

    auto& tab = form->add<Label>("lblTab");
    tab.setCaption(caption());
    tab.setBorderStyle(1);
    tab.move(120, 120, 1200, 300);

    auto& text = form->add<Label>("lblText");
    text.setCaption("签名控件的属性由网页在运行时设置，这里没有可以修改的属性。");
    text.move(240, 600, 4920, 1200);

    // The form holds its buttons and they hold this closure, so a strong pointer here would form a
    // cycle and the form would never be freed.
    std::weak_ptr<Form> weak = form;
    auto close = [weak] {
        if (auto f = weak.lock()) f->unload();
    };
    auto& ok = form->add<CommandButton>("cmdOK");
    ok.setCaption("确定");
    ok.setDefault(true);
    ok.move(2040, 2400, 1000, 345);
    ok.onClick.connect(close);
    auto& cancel = form->add<CommandButton>("cmdCancel");
    cancel.setCaption("取消");
    cancel.setCancel(true);
    // Buttons are 1000 wide with gaps of 80: 2040 + 1000 + 80 = 3120, and the next starts at 4200.
    cancel.move(3120, 2400, 1000, 345);
    cancel.onClick.connect(close);
    auto& apply = form->add<CommandButton>("cmdApply");
    apply.setCaption("应用(&A)");
    apply.setEnabled(false);
    apply.move(4200, 2400, 1000, 345);
    return form;
}

void COstrelPropPage::showFrame(kt::forms::Control* owner) {
    // The temporary shared_ptr keeps the form alive until show returns; the click handlers hold
    // only weak pointers.
    makeFrame()->show(kt::forms::ShowMode::Modal, owner);
}

}  // namespace kt::signctl
