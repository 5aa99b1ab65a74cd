// The frame with the Qt backend, off-screen: a Writer document shown in the control
// under its bar, input through Qt, and a screenshot (build/screenshots/officeframe.png).
#include <QApplication>
#include <QImage>

#include "officetest.h"
#include "platform/dsoframer/documentview.h"
#include "platform/dsoframer/framercontrol.h"
#include "platform/dsoframer/officedocument.h"
#include "platform/forms/form.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"

namespace kt::dsoframer::testing {
namespace {

TEST(FramerQtTest, WriterDocumentShownInTheControlWithItsBar) {
    auto& backend = kt::qt::QtBackend::install();
    auto form = kt::forms::Form::create("frmHost");
    kt::Ref<FramerControl> frame(new FramerControl);
    form->adopt(frame->userControl());
    form->move(0, 0, 12000, 11000);
    frame->userControl()->move(0, 0, 11800, 10500);
    form->show();
    frame->call("Open", {kt::Variant(copyOf("docx", "qt").string())});
    backend.processEvents();
    frame->call("Activate");
    // Typing through the framework's input reaches the document.
    kt::forms::Ui ui(*form);
    ui.typeText(frame->userControl()->name() + ".Document", "Kt ");
    backend.processEvents();
    auto doc = kt::Ref<kt::Dispatch>(frame->get("ActiveDocument").dispatch());
    EXPECT_EQ(doc->get("Content").dispatch()->get("Text").bstr().utf8().rfind("Kt 尊敬的", 0), 0u);

    const fs::path dir = fs::path(KT_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    const fs::path shot = dir / "officeframe.png";
    backend.screenshot(*form, shot.string());
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 800);
    // The bar at the top, the white page below it.
    EXPECT_EQ(QColor(image.pixel(400, 200)).lightness(), 255);
    form.reset();
    frame = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kt::dsoframer::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kt::dsoframer::testing::OfficeEnvironment(false));
    return RUN_ALL_TESTS();
}
