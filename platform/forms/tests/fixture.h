// A fresh headless backend and application state for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/usercontrol.h"

namespace kt::forms::testing {

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app().setBackend(std::make_unique<HeadlessBackend>());
        app().clearFocus();
        app().screen().setMousePointer(MousePointer::Default);
    }
    HeadlessBackend& headless() { return *app().headless(); }

    /// A host page with a deliverable's control (library "KtOCR") filling it; not
    /// shown yet.
    void placeControl() {
        page = Form::create("page");
        control = UserControl::create("KtOCRCtl");
        control->setLibraryName("KtOCR");
        control->move(0, 0, 8355, 7635);
        page->adopt(control);
    }

    std::shared_ptr<Form> page;
    std::shared_ptr<UserControl> control;
    std::vector<std::string> log;
};

/// The message of the FormsError (or other exception) `f` throws; fails the test
/// when it throws nothing.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error was thrown";
    return {};
}

}  // namespace kt::forms::testing
