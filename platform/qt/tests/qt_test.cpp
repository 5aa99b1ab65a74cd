// The Qt backend under the off-screen platform: message boxes with the system's
// buttons and results, filters, keys, widgets that follow the model, Qt input that
// reaches the model, modal forms closed by their close box, and destroyed controls.
#include <gmock/gmock-matchers.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/forms/application.h"
#include "platform/forms/commondialog.h"
#include "platform/forms/site.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picturebox.h"
#include "platform/forms/textbox.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "platform/qt/qtinput.h"
#include "common/comerror.h"

namespace kt::qt {
namespace {

using ::testing::ElementsAre;
using forms::app;

// Gives the tests an installed backend and no focused control, so focus left in app() by an
// earlier test cannot steer the next one. Tests that open something modal must call onModal before
// the blocking call, since nothing after that call runs until the dialog closes.
class QtTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &QtBackend::install();
        app().clearFocus();
    }
    void TearDown() override {
        // Widgets of destroyed controls go at the next deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs `act` on the next modal widget once it is up.
    template <class F>
    static void onModal(F act) {
        // The zero timer fires only when an event loop runs, which is the loop of the dialog
        // opened next. The action is copied into the timer, but locals it captured by reference
        // must live until the dialog is done.
        QTimer::singleShot(0, [act] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                ADD_FAILURE() << "no modal widget";
                return;
            }
            act(w);
        });
    }

    QtBackend* backend = nullptr;
};

TEST(QtFilters, WindowsFiltersBecomeQtNameFilters) {
    const auto filters = forms::parseFileFilter("Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|Pictures|*.bmp;*.jpg|");
    // A label that already ends in its pattern does not get it twice, the space before the bar is
    // not doubled, semicolons become spaces, and the closing bar adds no empty filter.
    EXPECT_EQ(toQtNameFilters(filters),
              QStringList({"Tiff Image Files (*.tif)", "TIFF Files (*.tif)", "Pictures (*.bmp *.jpg)"}));
    // Parentheses that do not hold the pattern are part of the label, so the pattern is still
    // appended.
    EXPECT_EQ(toQtNameFilters(forms::parseFileFilter("Text (Unicode)|*.txt")), QStringList({"Text (Unicode) (*.txt)"}));
}

TEST(QtKeys, MapToKeyCodes) {
    EXPECT_EQ(toKeyCode(Qt::Key_PageDown, {}), 34);
    EXPECT_EQ(toKeyCode(Qt::Key_PageUp, {}), 33);
    EXPECT_EQ(toKeyCode(Qt::Key_Return, {}), 13);
    EXPECT_EQ(toKeyCode(Qt::Key_Enter, Qt::KeypadModifier), 13);
    EXPECT_EQ(toKeyCode(Qt::Key_A, Qt::ShiftModifier), 'A');
    EXPECT_EQ(toKeyCode(Qt::Key_5, {}), '5');
    // The modifier tells the keypad apart from the main row: the same Qt key gives 101 here and
    // '5', which is 53, above.
    EXPECT_EQ(toKeyCode(Qt::Key_5, Qt::KeypadModifier), 101);
    EXPECT_EQ(toKeyCode(Qt::Key_Comma, Qt::KeypadModifier), forms::KeyCode::Separator);
    EXPECT_EQ(toKeyCode(Qt::Key_F5, {}), 116);
    EXPECT_EQ(toKeyCode(Qt::Key_Escape, {}), 27);
    // Qt reports the shifted character, while the expected code belongs to the key.
    EXPECT_EQ(toKeyCode(Qt::Key_Colon, Qt::ShiftModifier), 186);
    // Both modifiers combine into a single mask.
    EXPECT_EQ(toShift(Qt::ShiftModifier | Qt::ControlModifier), 3);
}

TEST_F(QtTest, MessageBoxesHaveTheSystemsButtonsAndResults) {
    auto page = forms::Form::create("page");
    auto control = forms::UserControl::create("KtOCRCtl");
    control->setLibraryName("KtOCR");
    page->adopt(control);
    page->show();

    QStringList texts;
    QString caption, defaultText;
    // The box exists only while msgBox runs, so its texts are copied out here and compared
    // afterwards. An ASSERT in the lambda leaves only the lambda, not the test.
    onModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        defaultText = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("取消"))
                b->click();
    });
    EXPECT_EQ(forms::msgBox(control.get(), "打开文件错误！", 21), forms::MsgBoxResult::Cancel);
    // No title was passed, so the caption comes from the library name of the control's owner
    // chain, here the control itself.
    EXPECT_EQ(caption, "KtOCR");
    EXPECT_EQ(texts, QStringList({"重试(&R)", "取消"}));
    EXPECT_EQ(defaultText, "重试(&R)");

    // Esc gives Cancel where there is one and the default otherwise is not taken.
    onModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(forms::msgBox(control.get(), "确定要取代现有的图片吗？", 33, "询问"), forms::MsgBoxResult::Cancel);
    onModal([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);  // a Yes/No box cannot be escaped
        // Runs in the loop of the same box, which is still open because Escape did not close it.
        // Clicking No is what lets msgBox return.
        QTimer::singleShot(0, [w] {
            for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
                if (b->text() == QStringLiteral("否(&N)"))
                    b->click();
        });
    });
    EXPECT_EQ(forms::msgBox(control.get(), "您确认要清除您的笔迹与图章吗？", 36, "确认清除"), forms::MsgBoxResult::No);
}

TEST_F(QtTest, FileAndColourDialogsSpeakTheCommonDialogsLanguage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("page.tif");
    // The file must exist, because an open dialog accepts only existing files.
    QFile(file).open(QIODevice::WriteOnly);

    forms::CommonDialog dlg;
    dlg.filter = "Tiff Image Files |*.tif|TIFF Files (*.tif)|*.tif|";
    // The index counts from 1, so 2 proposes the second filter, as the selected name below
    // confirms.
    dlg.filterIndex = 2;
    dlg.initDir = dir.path().toStdString();
    dlg.dialogTitle = "打开文件";
    QStringList filters;
    QString selected, title;
    onModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        filters = fd->nameFilters();
        selected = fd->selectedNameFilter();
        title = fd->windowTitle();
        fd->selectFile(file);
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(fd)->accept();
    });
    ASSERT_TRUE(dlg.showOpen());
    EXPECT_EQ(filters, QStringList({"Tiff Image Files (*.tif)", "TIFF Files (*.tif)"}));
    EXPECT_EQ(selected, "TIFF Files (*.tif)");
    EXPECT_EQ(title, "打开文件");
    EXPECT_EQ(QString::fromStdString(dlg.fileName), file);
    EXPECT_EQ(dlg.fileTitle, "page.tif");
    EXPECT_EQ(dlg.filterIndex, 2);

    // With this set, cancelling is reported by a thrown ComError instead of a false return.
    dlg.cancelError = true;
    onModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_THROW(dlg.showOpen(), kt::ComError);

    onModal([](QWidget* w) {
        auto* cd = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(cd, nullptr);
        cd->setCurrentColor(QColor(0, 0, 255));
        cd->accept();
    });
    ASSERT_TRUE(dlg.showColor());
    EXPECT_EQ(dlg.color, 0xFF0000u);  // blue as 0x00BBGGRR
}

class GridView : public forms::SiteView {
public:
    // This string is the key that pairs the view with the factory registered under "grid".
    std::string_view viewType() const override { return "grid"; }
};

TEST_F(QtTest, SitesCanHaveANativeView) {
    QtBackend::registerViewFactory("grid", [](forms::Site&, QWidget* parent) { return new QLabel("名称", parent); });
    auto frm = forms::Form::create("frmResult");
    auto& site = frm->add<forms::Site>("msfField");
    site.move(90, 360, 3000, 1500);
    GridView view;
    site.setView(&view);
    frm->show();
    auto* label = backend->widgetOf(site)->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "名称");
    // The native view fills the site. Sizes are given at 15 units to the pixel, so 3000 by 1500
    // becomes 200 by 100.
    EXPECT_EQ(label->size(), QSize(200, 100));
}

TEST_F(QtTest, WidgetsFollowTheModelAndQtInputReachesIt) {
    auto frm = forms::Form::create("frmDemo");
    frm->setCaption("识别结果");
    // At 15 units to the pixel, 6000 by 4500 gives the 400 by 300 window expected below, and a
    // control at 150 lands on pixel 10.
    frm->move(1500, 1500, 6000, 4500);
    auto& pic = frm->add<forms::PictureBox>("picView");
    pic.move(150, 150, 3000, 1500);
    auto& lbl = frm->add<forms::Label>("lblTip");
    lbl.setCaption("注：日期型的属性值");
    lbl.move(150, 1800, 3000, 300);
    auto& txt = frm->add<forms::TextBox>("txtPage");
    txt.move(150, 2250, 1500, 330);
    auto& cmd = frm->add<forms::CommandButton>("cmdSend");
    cmd.setCaption("提交识别结果(&H)");
    cmd.move(3300, 2250, 1680, 375);
    std::vector<std::string> log;
    cmd.onClick.connect([&] { log.push_back("cmdSend_Click"); });
    // Setting the key code to 0 swallows the character, which is how "2x5" ends up as "25".
    txt.onKeyPress.connect([&](int& a) {
        if (a == 'x')
            a = 0;
    });
    txt.onChange.connect([&] { log.push_back("Change " + txt.text()); });
    frm->show();
    backend->processEvents();

    QWidget* window = backend->widgetOf(*frm);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "识别结果");
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(backend->widgetOf(pic)->geometry(), QRect(10, 10, 200, 100));
    EXPECT_EQ(static_cast<QLabel*>(backend->widgetOf(lbl))->text(), "注：日期型的属性值");
    auto* edit = qobject_cast<QLineEdit*>(backend->widgetOf(txt));
    ASSERT_NE(edit, nullptr);

    // Keys typed into the widget are edited by the model, KeyAscii 0 included.
    edit->setFocus();
    backend->processEvents();
    EXPECT_EQ(app().focused(), &txt);
    QTest::keyClicks(edit, "2x5");
    EXPECT_EQ(txt.text(), "25");
    EXPECT_EQ(edit->text(), "25");
    // Home moves the caret in the model, and the widget's cursor has to follow, so both are
    // checked.
    QTest::keyClick(edit, Qt::Key_Home);
    EXPECT_EQ(txt.selStart(), 0);
    EXPECT_EQ(edit->cursorPosition(), 0);

    // A click on the button's widget is the model's MouseDown, MouseUp, Click.
    QTest::mouseClick(backend->widgetOf(cmd), Qt::LeftButton);
    // The swallowed x leaves no entry of its own: there are two changes for three keys, then a
    // single click.
    EXPECT_THAT(log, ElementsAre("Change 2", "Change 25", "cmdSend_Click"));
    EXPECT_EQ(app().focused(), &cmd);

    // Model changes reach the widgets.
    txt.setText("3/12");
    EXPECT_EQ(edit->text(), "3/12");
    pic.move(300, 300);
    EXPECT_EQ(backend->widgetOf(pic)->pos(), QPoint(20, 20));
    cmd.setEnabled(false);
    EXPECT_FALSE(backend->widgetOf(cmd)->isEnabled());
    lbl.setVisible(false);
    EXPECT_FALSE(backend->widgetOf(lbl)->isVisible());
    // The screen's pointer shows on a control that set none itself. It is put back to Default
    // afterwards because app() is shared with the other tests.
    app().screen().setMousePointer(forms::MousePointer::Hourglass);
    EXPECT_EQ(backend->widgetOf(pic)->cursor().shape(), Qt::WaitCursor);
    app().screen().setMousePointer(forms::MousePointer::Default);
    frm->hide();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtTest, PaintingGoesThroughOneOffscreenImage) {
    auto frm = forms::Form::create("frmDemo");
    frm->move(0, 0, 3000, 1500);
    auto& pic = frm->add<forms::PictureBox>("picInner");
    // Without a border, painter coordinates and the widget's pixels coincide, so the probes below
    // can use the drawing's numbers directly.
    pic.setBorderStyle(0);
    pic.move(0, 0, 3000, 1500);
    pic.setBackColor(forms::rgb(0, 0, 128));
    int paints = 0;
    pic.onPaint.connect([&](forms::Painter& p) {
        ++paints;
        p.drawLine({10, 50}, {190, 50}, forms::rgb(255, 0, 0), 3);
    });
    frm->show();
    backend->processEvents();
    // grab paints the window again, so the paint count is taken only after it. The fixed format
    // lets pixels be compared with qRgb values.
    const QImage shot = backend->widgetOf(*frm)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // How often a window is painted on showing is up to Qt, so only a lower bound is checked.
    EXPECT_GE(paints, 1);
    EXPECT_EQ(shot.pixel(100, 50), qRgb(255, 0, 0));
    // The line is 3 pixels wide around y 50, so y 80 shows the background.
    EXPECT_EQ(shot.pixel(100, 80), qRgb(0, 0, 128));
    const int before = paints;
    pic.refresh();
    // No events are processed in between, so refresh has to paint before it returns, and exactly
    // once.
    EXPECT_EQ(paints, before + 1);
}

TEST_F(QtTest, APartRepaintsOnlyThatPartInTheSurfacesCoordinates) {
    auto frm = forms::Form::create("frmPart");
    frm->move(0, 0, 3000, 1500);
    auto& pic = frm->add<forms::PictureBox>("picInner");
    pic.setBorderStyle(0);
    pic.move(0, 0, 3000, 1500);
    std::vector<forms::Rect> dirty;
    std::vector<forms::Size> sizes;
    pic.onPaint.connect([&](forms::Painter& p) {
        dirty.push_back(p.dirtyRect());
        sizes.push_back({p.width(), p.height()});
        // Fills the whole surface even when only a part is dirty, so the drawing code need not
        // know which part is being repainted.
        p.fillRect({0, 0, 200, 100}, forms::rgb(0, 128, 0));
    });
    frm->show();
    backend->processEvents();
    ASSERT_FALSE(dirty.empty());
    EXPECT_EQ(dirty.back(), (forms::Rect{0, 0, 200, 100}));
    // Drops the full paints from showing the form, so that the next entry can only come from the
    // invalidated part.
    dirty.clear();
    // This rectangle is in pixels, unlike the units move takes, and must reach the handler
    // unchanged.
    pic.invalidate(forms::Rect{30, 40, 12, 8});
    backend->processEvents();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], (forms::Rect{30, 40, 12, 8}));
    EXPECT_EQ(sizes.back(), (forms::Size{200, 100}));  // the surface's size, not the part's
    const QImage shot = backend->widgetOf(*frm)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The point lies inside the repainted part, which spans x 30 to 41 and y 40 to 47.
    EXPECT_EQ(shot.pixel(35, 45), qRgb(0, 128, 0));
}

TEST_F(QtTest, ModalFormClosedByItsCloseBoxHidesWhenQueryUnloadCancels) {
    auto owner = forms::Form::create("page");
    owner->show();
    auto result = forms::Form::create("frmResult");
    result->setCaption("识别结果");
    std::vector<std::string> log;
    result->onQueryUnload.connect([&](bool& cancel, forms::UnloadMode mode) {
        log.push_back("QueryUnload " + std::to_string(static_cast<int>(mode)));
        if (mode == forms::UnloadMode::FormControlMenu) {
            // Cancelling keeps the form loaded, and hiding it is what ends the modal show. Both
            // are needed for a form that closes but can be shown again.
            cancel = true;
            result->hide();
        }
    });
    // Queued before the modal show, which blocks until the form is hidden.
    QTimer::singleShot(0, [&] {
        QWidget* w = backend->widgetOf(*result);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
        w->close();  // the close box
    });
    result->show(forms::ShowMode::Modal, owner.get());
    EXPECT_THAT(log, ElementsAre("QueryUnload 0"));
    EXPECT_TRUE(result->isLoaded());
    EXPECT_FALSE(result->visible());
    EXPECT_FALSE(backend->widgetOf(*result)->isVisible());

    // A window without a close box ignores the close request.
    result->setControlBox(false);
    QTimer::singleShot(0, [&] {
        backend->widgetOf(*result)->close();
        // The ignored close leaves the form up, so a later timer hides it. Otherwise the modal
        // show would not return.
        QTimer::singleShot(0, [&] { result->hide(); });
    });
    result->show(forms::ShowMode::Modal, owner.get());
    // Still the single entry from the first round: the ignored close did not even raise
    // QueryUnload.
    EXPECT_THAT(log, ElementsAre("QueryUnload 0"));
}

TEST_F(QtTest, DestroyingAControlInItsOwnHandlerIsSafe) {
    auto frm = forms::Form::create("frmDemo");
    frm->move(0, 0, 3000, 1500);
    auto& cmd = frm->add<forms::CommandButton>("cmdClose");
    cmd.move(0, 0, 1500, 450);
    std::weak_ptr<forms::Form> weak = frm;
    // Drops the only strong reference while the button's click is still being delivered, so the
    // form and cmd die below their own event handler. The weak pointer shows that nothing else
    // kept them alive.
    cmd.onClick.connect([&] { frm.reset(); });
    frm->show();
    // Fetched before the click, because cmd dangles once the form is gone. The widget itself
    // outlives its control, since its peer releases it through deleteLater.
    QWidget* button = backend->widgetOf(cmd);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(weak.expired());
    // Events still queued for the dying widgets find no control and do nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    backend->processEvents();
}

}  // namespace
}  // namespace kt::qt
