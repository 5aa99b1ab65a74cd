// Forms: load, modal and modeless show, hide, unload with QueryUnload and its reason,
// owned forms, focus across forms, and modal forms left open.
#include <gmock/gmock-matchers.h>

#include <atomic>
#include <thread>

#include "fixture.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/form.h"
#include "platform/forms/textbox.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"

namespace kt::forms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A page with a deliverable's control on it, and that control's result window.
class FormTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        placeControl();
        auto& txt = control->add<TextBox>("txtZoom");
        txt.onGotFocus.connect([this] { log.push_back("txtZoom GotFocus"); });
        txt.onLostFocus.connect([this] { log.push_back("txtZoom LostFocus"); });

        result = Form::create("frmResult");
        result->setCaption("识别结果");
        auto& close = result->add<CommandButton>("cmdClose");
        close.setCaption("关闭(&C)");
        close.move(10560, 5400, 1095, 420);
        auto& page2 = result->add<TextBox>("txtPage");
        page2.setTabIndex(1);
        result->onLoad.connect([this] { log.push_back("Form_Load"); });
        result->onQueryUnload.connect([this](bool& cancel, UnloadMode mode) {
            log.push_back("Form_QueryUnload " + std::to_string(static_cast<int>(mode)));
            // Closing with the close box only hides the window; any other reason unloads.
            if (mode == UnloadMode::FormControlMenu) {
                cancel = true;
                result->hide();
                log.push_back("onfrmResultHide");
            }
        });
        result->onUnload.connect([this](bool&) { log.push_back("Form_Unload"); });
        close.onClick.connect([this] {
            result->hide();
            log.push_back("onfrmResultHide");
        });
        page->show();
    }

    std::shared_ptr<Form> result;
};

TEST_F(FormTest, CloseBoxOnAModalFormThatCancelsUnloadingHidesIt) {
    Ui(*control).setFocus("txtZoom");
    log.clear();
    headless().queueModal("frmResult", [this](Form& f) {
        EXPECT_TRUE(f.isModal());
        EXPECT_EQ(app().focused(), &f.control("cmdClose"));
        log.push_back("closing");
        EXPECT_FALSE(Ui(f).closeBox());
    });
    result->show(ShowMode::Modal, control.get());

    // Hiding hands the focus back to the owner's control at once.
    EXPECT_THAT(log, ElementsAre("Form_Load", "txtZoom LostFocus", "closing", "Form_QueryUnload 0", "txtZoom GotFocus",
                                 "onfrmResultHide"));
    EXPECT_TRUE(result->isLoaded());
    EXPECT_FALSE(result->visible());
    EXPECT_FALSE(result->isModal());
    EXPECT_EQ(result->owner(), page.get());
    EXPECT_EQ(app().focused(), &control->control("txtZoom"));
    EXPECT_EQ(headless().pendingModal(), 0u);

    // Shown again: the same window with its state, no second Load.
    headless().queueModal("frmResult", [](Form& f) { Ui(f).click("cmdClose"); });
    result->show(ShowMode::Modal, control.get());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Form_Load"), 1);

    // Unloading by the program goes ahead and raises Unload.
    log.clear();
    EXPECT_TRUE(result->unload());
    EXPECT_THAT(log, ElementsAre("Form_QueryUnload 1", "Form_Unload"));
    EXPECT_FALSE(result->isLoaded());
}

TEST_F(FormTest, ModalFormLeftOpenFailsFastAndLeavesTheAppUsable) {
    Ui(*control).setFocus("txtZoom");
    const std::string message = errorOf([this] { result->show(ShowMode::Modal, control.get()); });
    EXPECT_THAT(message, AllOf(HasSubstr("frmResult"), HasSubstr("left open with nothing queued")));
    EXPECT_FALSE(result->visible());
    EXPECT_EQ(app().topModalForm(), nullptr);
    EXPECT_EQ(app().focused(), &control->control("txtZoom"));

    // An interaction that does not close it is not enough either.
    headless().queueModal("frmResult", [](Form& f) { Ui(f).typeText("txtPage", "2"); });
    EXPECT_THAT(errorOf([this] { result->show(ShowMode::Modal); }), HasSubstr("left open"));
    EXPECT_EQ(result->controlAs<TextBox>("txtPage").text(), "2");
}

TEST_F(FormTest, InputBehindAModalFormIsRefused) {
    headless().queueModal("", [this](Form& f) {
        EXPECT_THAT(errorOf([this] { Ui(*control).click("txtZoom"); }),
                    HasSubstr("while the modal form \"frmResult\" is open"));
        // A modal form may open another modal form and message boxes of its own.
        auto confirm = Form::create("frmConfirm");
        auto& yes = confirm->add<CommandButton>("cmdYes");
        yes.move(0, 0, 1000, 400);
        yes.onClick.connect([c = confirm.get()] { c->unload(); });
        headless().queueModal("frmConfirm", [](Form& g) { Ui(g).click("cmdYes"); });
        confirm->show(ShowMode::Modal, &f);
        EXPECT_FALSE(confirm->isLoaded());
        Ui(f).click("cmdClose");
    });
    result->show(ShowMode::Modal, control.get());
    EXPECT_FALSE(result->visible());
    EXPECT_THAT(errorOf([this] {
        headless().queueModal("frmResult", [](Form& f) { Ui(f).click("cmdClose"); });
        result->show();
        result->show(ShowMode::Modal);
    }),
                HasSubstr("already shown"));
}

TEST_F(FormTest, UnloadingAnOwnerUnloadsItsFormsFirstAndACancelStopsIt) {
    result->show(ShowMode::Modeless, control.get());
    log.clear();
    // The owner's unload asks the owned window first; it cancels only for the close box.
    EXPECT_TRUE(page->unload(UnloadMode::AppWindows));
    EXPECT_THAT(log, ElementsAre("Form_QueryUnload 5", "Form_Unload", "txtZoom GotFocus", "txtZoom LostFocus"));
    EXPECT_FALSE(result->isLoaded());
    EXPECT_FALSE(page->isLoaded());

    page->show();
    result->show(ShowMode::Modeless, control.get());
    result->onUnload.connect([](bool& cancel) { cancel = true; });
    EXPECT_FALSE(page->unload());
    EXPECT_TRUE(page->isLoaded());
    EXPECT_TRUE(result->isLoaded());

    result->setControlBox(false);
    EXPECT_THAT(errorOf([this] { Ui(*result).closeBox(); }), HasSubstr("has no close box"));
}

TEST_F(FormTest, LibraryNameTitlesBoxesOfTheControlAndItsWindows) {
    EXPECT_EQ(control->control("txtZoom").libraryName(), "KtOCR");
    result->show(ShowMode::Modeless, control.get());
    EXPECT_EQ(result->control("cmdClose").libraryName(), "KtOCR");
    EXPECT_EQ(page->libraryName(), app().title());
}

// Worker threads post their results while the user-interface thread replaces the
// backend (a headless page's first screenshot does): every task runs, once.
TEST(PostedWork, SurvivesABackendReplacedWhileWorkersPost) {
    app().setBackend(std::make_unique<HeadlessBackend>());
    constexpr int kTasks = 1000;
    std::atomic<int> ran{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kTasks; ++i) {
            app().post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done) app().setBackend(std::make_unique<HeadlessBackend>(*app().headless()));
    worker.join();
    app().doEvents();
    EXPECT_EQ(ran.load(), kTasks);
    app().doEvents();
    EXPECT_EQ(ran.load(), kTasks) << "a task ran twice";
}

}  // namespace
}  // namespace kt::forms::testing
