// Test support for KtOCRCtl: the servers it places, the sample scan, and a fixture
// that puts the control on a host form of the headless backend.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/automation.h"
#include "common/testing/testroot.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "scanctl/ktocrctl.h"
#include "scancore/testing/servers.h"

namespace kt::scanctl::testing {

/// The servers a KtOCRCtl places: the viewing core's, and the grid, tab and OCR
/// servers of the result window that InitData creates.
inline std::vector<std::string> ktOcrServers(std::initializer_list<const char*> more = {}) {
    std::vector<std::string> all = scancore::test::viewerServersAnd({"ktgrid.so", "kttabctl.so", "ktjocr.so"});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

/// The sample scan of the example pages (six pages of a real scan), in the source tree.
inline std::filesystem::path sampleScan() { return std::filesystem::path(KT_SOURCE_DIR) / "examples/scanctl/sample.tif"; }

/// A KtOCRCtl of 12000 x 9000 twips on a shown host form of the headless backend, in
/// a data root with the servers it places registered (and those the test names), an
/// empty temporary folder `temp` and the module's settings reset. `events` writes
/// down the control's events by name (a test sets its `detail` for the arguments).
class KtOcrFixture : public ::testing::Test {
protected:
    explicit KtOcrFixture(std::initializer_list<const char*> moreServers = {}) : m_servers(ktOcrServers(moreServers)) {}

    void SetUp() override {
        scancore::test::registerServers(m_servers);
        if (HasFatalFailure()) return;
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        temp = root.dir("temp");
        beforeControl();
        if (HasFatalFailure()) return;
        moduleSettings() = {};
        form = forms::Form::create("frmHost");
        form->move(0, 0, 12300, 9300);
        ctl = Ref<KtOCRCtl>(new KtOCRCtl);
        form->adopt(ctl->userControl());
        ctl->userControl()->move(0, 0, 12000, 9000);
        form->show();
        events = Ref<kt::test::EventLog>(new kt::test::EventLog(KtOCRCtl::info()));
        ctl->advise(events);
    }
    void TearDown() override {
        ctl = nullptr;
        form.reset();
        moduleSettings() = {};
    }
    /// What the test prepares before the control is created (documents, settings
    /// from the environment).
    virtual void beforeControl() {}

    forms::HeadlessBackend& headless() { return *forms::app().headless(); }
    std::vector<forms::ShownBox> boxes() { return headless().messages(); }
    forms::Ui ui() { return forms::Ui(*form); }

    kt::test::TempRoot root;
    std::filesystem::path temp;
    std::shared_ptr<forms::Form> form;
    Ref<KtOCRCtl> ctl;
    Ref<kt::test::EventLog> events;

private:
    std::vector<std::string> m_servers;
};

}  // namespace kt::scanctl::testing
