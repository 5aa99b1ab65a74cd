// UCOffice over the real frame (dsoframer.ocx registered in a private data root, the
// office helper behind it): the member table, creation and resize, the remembered
// active document, the forwarded calls and the frame's errors reaching the caller.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/comerror.h"
#include "common/registry.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "officectl/guids.h"
#include "officectl/ucoffice.h"
#include "platform/forms/application.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/menu.h"
#include "platform/forms/usercontrol.h"

namespace kt::officectl {
namespace {

namespace fs = std::filesystem;

// Set for the whole run by Environment. Tests must not touch it before SetUp or after TearDown.
kt::test::TempRoot* g_root = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // The root has to exist before the frame is registered, so that the registration lands in
        // it and not in the user's own data.
        g_root = new kt::test::TempRoot;
        kt::forms::Application::instance().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("dsoframer.ocx")), 0);
    }
    void TearDown() override {
        delete g_root;
        g_root = nullptr;
    }
};

// The cast to a reference throws std::bad_cast if another backend has been installed, so a wrong
// setup fails at once.
kt::forms::HeadlessBackend& headless() {
    return dynamic_cast<kt::forms::HeadlessBackend&>(kt::forms::Application::instance().backend());
}

/// A small .odt made by the frame itself from a new document.
fs::path document(const std::string& name) {
    // A file is made on first request and reused under the same name afterwards. Its text contains
    // the name, which lets a test tell from the content which file was opened.
    const fs::path p = g_root->dir("docs") / name;
    if (!fs::exists(p)) {
        auto frame = kt::createObject("DSOFramer.FramerControl");
        frame->call("CreateNew", {kt::Variant("Word.Document")});
        frame->get("ActiveDocument").dispatch()->get("Content").dispatch()->put("Text", kt::Variant("文档 " + name));
        frame->call("Save", {kt::Variant(p.string())});
    }
    return p;
}

// The returned variants point into storage, so the caller must keep that vector alive and must not
// resize it while they are in use.
std::vector<kt::Variant> refs(std::vector<kt::Variant>& storage) {
    std::vector<kt::Variant> out;
    for (auto& v : storage) out.push_back(kt::Variant::byRef(&v));
    return out;
}

// Returns 0 when fn throws nothing, and leaves description untouched in that case, so a string
// reused between calls keeps its earlier message. Exceptions other than ComError pass through and
// fail the test.
kt::HRESULT errorOf(const std::function<void()>& fn, std::string* description = nullptr) {
    try {
        fn();
    } catch (const kt::ComError& e) {
        if (description) *description = e.description;
        return e.hr;
    }
    return 0;
}

// Each test gets a new control with a size of its own, so no remembered document or switched
// property carries over from another test.
class UCOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctl = kt::Ref<UCOffice>(new UCOffice);
        ctl->userControl()->move(0, 0, 9000, 9000);
    }
    kt::Ref<UCOffice> ctl;
};

TEST(UCOfficeTable, MembersInOrderAllByReferenceWithTheEarlierInterface) {
    const auto& t = UCOffice::info();
    std::vector<std::string> names;
    // A property that can be read and written has two neighbouring entries with one name, such as
    // the get and put of Toolbars. Comparing with the last name counts such a pair once.
    for (const auto& m : t.members)
        if (names.empty() || names.back() != m.name) names.push_back(m.name);
    const std::vector<std::string> want = {"CreateNew", "OpenWord", "PrintOut", "SetFocus", "ShowDialog", "CloseWrd",
                                           "Save", "Activate", "ActiveDocument", "Toolbars", "EnableFileCommand", "Menubar"};
    EXPECT_EQ(names, want);
    for (const auto& m : t.members) {
        if (m.kind == kt::InvokeKind::PropertyPut) continue;  // the value of a put is the property's
        for (const auto& p : m.params) EXPECT_TRUE(kt::has(p.flags, kt::ParamFlag::ByRef)) << m.name << "." << p.name;
    }
    // One object must answer to both interface ids, so that clients built against the older one
    // still find it.
    kt::Ref<UCOffice> ctl(new UCOffice);
    EXPECT_NE(ctl->queryInterface(kIidUCOffice), nullptr);
    EXPECT_NE(ctl->queryInterface(kIidUCOfficeOld), nullptr);
    // Pins the numeric values, because callers pass them to the control as plain integers.
    EXPECT_EQ(dsoFilePrint, 5);
    EXPECT_EQ(dsoDialogProperties, 6);
    EXPECT_EQ(dsoBorder3DThin, 3);
}

TEST_F(UCOfficeTest, CreationSetsUpTheFrameAndResizeKeepsItFilling) {
    ASSERT_NE(ctl->frmCtrol(), nullptr);
    EXPECT_TRUE(ctl->get("Menubar").boolValue());
    EXPECT_FALSE(ctl->frmCtrol()->get("Titlebar").boolValue());
    EXPECT_FALSE(ctl->userControl()->menu("mFile").enabled());
    EXPECT_EQ(ctl->userControl()->menu("mFile").caption(), "文件(&F)");
    EXPECT_EQ(ctl->userControl()->menu("mFile.mFileOpen").caption(), "打开");
    EXPECT_EQ(ctl->userControl()->menu("mEdit").caption(), "编辑");
    // The sizes cover the unchanged, the small, the empty and the large case. The control itself
    // sits at 300, 200 while the frame must stay at 0, 0, since the frame's position is relative
    // to the control.
    for (auto [w, h] : {std::pair{9000.0f, 9000.0f}, {1500.0f, 600.0f}, {0.0f, 0.0f}, {20000.0f, 15015.0f}}) {
        ctl->userControl()->move(300, 200, w, h);
        auto* f = ctl->frmCtrolSurface();
        EXPECT_FLOAT_EQ(f->left(), 0);
        EXPECT_FLOAT_EQ(f->top(), 0);
        EXPECT_FLOAT_EQ(f->width(), ctl->userControl()->scaleWidth());
        EXPECT_FLOAT_EQ(f->height(), ctl->userControl()->scaleHeight());
    }
}

TEST_F(UCOfficeTest, ActiveDocumentIsTheOneOfTheLastOpenWord) {
    // Before any OpenWord the property is an object variant holding null, not an empty variant.
    EXPECT_EQ(ctl->get("ActiveDocument").type(), kt::VT_DISPATCH);
    EXPECT_EQ(ctl->get("ActiveDocument").dispatch(), nullptr);

    const fs::path first = document("first.odt");
    std::vector<kt::Variant> args{kt::Variant(first.string())};
    auto byRef = refs(args);
    // Goes through invoke with a reference variant to exercise the by-reference parameters. The
    // count of 1 leaves out the second argument, so the member table has to supply its default.
    ctl->invoke(ctl->getIdOfName("OpenWord"), kt::InvokeKind::Method, kt::Args(byRef.data(), 1));  // readw omitted: 0
    // Holding a reference keeps the first document alive, so its address cannot be reused and the
    // pointer comparisons below stay meaningful.
    kt::Ref<kt::Dispatch> doc(ctl->get("ActiveDocument").dispatch());
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->get("ReadOnly").boolValue());
    EXPECT_EQ(doc->get("FullName").bstr().utf8(), first.string());

    // Neither CreateNew nor CloseWrd writes the remembered document, so the property goes on
    // returning the one from OpenWord.
    ctl->call("CreateNew", {kt::Variant("Word.Document")});
    EXPECT_EQ(ctl->get("ActiveDocument").dispatch(), doc.get());
    ctl->call("CloseWrd");
    EXPECT_EQ(ctl->get("ActiveDocument").dispatch(), doc.get());

    // A frame error reaches the caller with the frame's description; the remembered
    // document stays.
    std::string why;
    // The low word 0x35 is 53, Visual Basic's "File not found". The open call throws before
    // OpenWord reaches its assignment, which is why the old document remains.
    EXPECT_EQ(errorOf([&] { ctl->call("OpenWord", {kt::Variant((g_root->path() / "none.doc").string())}); }, &why),
              kt::hresult(0x800A0035));
    EXPECT_NE(why.find("文件未找到"), std::string::npos);
    EXPECT_EQ(ctl->get("ActiveDocument").dispatch(), doc.get());
    // CloseWrd has closed the frame's document and the failed open brought no new one, so Save has
    // nothing to work on even though ActiveDocument still returns an object.
    EXPECT_EQ(errorOf([&] { ctl->call("Save"); }, &why), kt::E_FAIL);
    EXPECT_NE(why.find("没有打开的文档"), std::string::npos);

    ctl->call("OpenWord", {kt::Variant(document("second.odt").string()), kt::Variant(std::int16_t(1))});
    kt::Ref<kt::Dispatch> second(ctl->get("ActiveDocument").dispatch());
    EXPECT_NE(second.get(), doc.get());
    EXPECT_TRUE(second->get("ReadOnly").boolValue());
    EXPECT_NE(second->get("Content").dispatch()->get("Text").bstr().utf8().find("second.odt"), std::string::npos);
}

TEST_F(UCOfficeTest, PropertiesAndCallsReachTheFrame) {
    std::vector<kt::Variant> put{kt::Variant(std::int32_t(dsoFilePrint)), kt::Variant(false)};
    auto byRef = refs(put);
    // The index stays a reference, but the value of a property put is passed plain, so the second
    // element is replaced by a copy of the value.
    byRef[1] = put[1];
    ctl->invoke(ctl->getIdOfName("EnableFileCommand"), kt::InvokeKind::PropertyPut, kt::Args(byRef.data(), 2));
    // Reads the switch back through the control, checks that another command is unaffected, and
    // then asks the frame directly to prove that the value was forwarded and not just stored here.
    EXPECT_FALSE(ctl->get("EnableFileCommand", {kt::Variant(std::int32_t(dsoFilePrint))}).boolValue());
    EXPECT_TRUE(ctl->get("EnableFileCommand", {kt::Variant(std::int32_t(dsoFileSave))}).boolValue());
    EXPECT_FALSE(ctl->frmCtrol()->get("EnableFileCommand", {kt::Variant(std::int32_t(dsoFilePrint))}).boolValue());
    ctl->put("Toolbars", kt::Variant(false));
    EXPECT_FALSE(ctl->frmCtrol()->get("Toolbars").boolValue());
    ctl->put("Menubar", kt::Variant(false));
    EXPECT_FALSE(ctl->get("Menubar").boolValue());

    // PrintOut with no argument asks for the printer: the dialog shows (and is cancelled).
    ctl->call("OpenWord", {kt::Variant(document("print.odt").string())});
    // Earlier boxes are cleared so that the count of 1 below belongs to PrintOut alone. The answer
    // must be queued beforehand, because the dialog opens and ends inside the call.
    headless().clearShown();
    headless().pushAnswer(std::string());
    ctl->call("PrintOut");
    ASSERT_EQ(headless().shown().size(), 1u);
    EXPECT_EQ(headless().shown()[0].kind, kt::forms::BoxKind::Print);
    ctl->call("Activate");
    // Not on a shown form: the focus cannot go there, which the caller sees.
    EXPECT_EQ(errorOf([&] { ctl->call("SetFocus"); }), kt::hresult(0x800A0005));
}

// The constructor swallows the failed creation of the frame, so the object exists with a null
// frame. Later calls then raise 0x800A01A8, whose low word is 424, "Object required".
TEST(UCOfficeWithoutFrame, CreatesAndEveryCallIsAnError) {
    // Declared before the control so that it is destroyed after it.
    kt::test::TempRoot empty;  // no frame registered here
    kt::Ref<UCOffice> ctl(new UCOffice);
    EXPECT_EQ(ctl->frmCtrol(), nullptr);
    EXPECT_EQ(errorOf([&] { ctl->call("Save"); }), kt::hresult(0x800A01A8));
    EXPECT_EQ(errorOf([&] { ctl->get("Menubar"); }), kt::hresult(0x800A01A8));
}

}  // namespace
}  // namespace kt::officectl

// A main of its own is needed to add the environment, which must happen before RUN_ALL_TESTS.
// GoogleTest takes ownership of the object and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kt::officectl::Environment);
    return RUN_ALL_TESTS();
}
