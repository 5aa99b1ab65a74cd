// The control framework in one include, and how a host drives it.
//
// A host page (kthost) and the tests use the framework like this:
//
//   using namespace kt::forms;
//   // Headless is the default backend; with a screen: kt::qt::QtBackend::install().
//   auto page = Form::create("page");
//   page->setScaleMode(ScaleMode::Pixels);          // the host places in pixels
//   std::shared_ptr<UserControl> surface = ...;    // a deliverable's ControlSurface
//   page->adopt(surface);
//   surface->move(10, 10, 640, 480);               // page units: pixels
//   page->show();
//
//   HeadlessBackend& h = *app().headless();
//   h.pushAnswers({MsgBoxResult::Retry, MsgBoxResult::Cancel});  // next boxes' buttons
//   h.queueModal("frmResult", [](Form& f) { Ui(f).closeBox(); }); // a modal form's user
//
//   Ui ui(*surface);                                // drive it by control name
//   ui.click("picToolBar.cmdbar");
//   ui.drag("cmdbar", {20, 1000}, {-480, 1000});    // in the control's units (twips)
//   ui.wheel(-1, ShiftState::Ctrl);
//   ui.typeText("txtPage", "2\r");
//
//   for (const ShownBox& b : h.shown()) ...         // owner, text, caption, style, answer
//
// Errors a script can make (unknown names, unreachable controls, answers that do not
// fit, modal forms left open) are FormsError with a message that names the problem.
#pragma once

#include "platform/forms/application.h"
#include "platform/forms/backend.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/commondialog.h"
#include "platform/forms/container.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/error.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/input.h"
#include "platform/forms/label.h"
#include "platform/forms/menu.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/screen.h"
#include "platform/forms/sendkeys.h"
#include "platform/forms/site.h"
#include "platform/forms/softwarepainter.h"
#include "platform/forms/textbox.h"
#include "platform/forms/tooltip.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
