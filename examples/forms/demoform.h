// The example form of the control framework: a picture box to draw on, Chinese
// labels, a button, a text box, a pop-up menu and a modal window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/geometry.h"

namespace kt::examples {

/// frmDemo ("Kt 控件示例", 7200 × 4800 twips):
/// - picView: a picture box; dragging with the left button draws red strokes, the
///   right button pops up mnuPopUP (放大 / 缩小 / 清除笔迹 / 关于…), the wheel pages
///   (Ctrl + wheel zooms) while it has the focus;
/// - lblTitle "扫描件预览" and lblStatus (the zoom, the page) in Chinese;
/// - txtPage: the page number; Enter checks it (1 … 3, else "输入值无效！");
/// - cmdOk "确定(&O)": a message box with the page number;
/// - frmAbout: a modal window whose close box only hides it (QueryUnload cancels).
/// Every event the form handles is appended to `log` in order.
struct DemoForm {
    static std::shared_ptr<DemoForm> create();

    std::shared_ptr<forms::Form> form;
    std::shared_ptr<forms::Form> about;
    std::vector<std::vector<forms::Point>> strokes;  // pixels of picView
    int zoom = 100;
    int page = 1;
    std::vector<std::string> log;
};

/// Drives the demo headless the way a user would and returns what happened, one line
/// per event or box. Throws what the framework throws when something does not fit.
std::vector<std::string> runHeadlessScript(DemoForm& demo);

}  // namespace kt::examples
