// The document frame with the real office helper.
//
// Contents:
//   documents     - .docx and .odt opened, changed through the document object, saved
//                   in their format and by number; read-only open and protection
//   bad input     - missing, non-office and folder names, unknown ProgIDs, calls with
//                   no document, a folder that refuses the save, overwriting
//   crash safety  - the helper killed during a save, a hung helper stopped
//   new, input    - CreateNew by ProgID, typed text and bar commands
//   print, dialogs, bars - the PDF printer, the printer, open and save dialogs, the
//                   bar's properties and the painted page
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "common/comerror.h"
#include "common/fileio.h"
#include "common/types.h"
#include "officetest.h"
#include "platform/dsoframer/documentview.h"
#include "platform/dsoframer/framercontrol.h"
#include "platform/dsoframer/officedocument.h"
#include "platform/forms/form.h"
#include "platform/forms/usercontrol.h"
#include "platform/toolbar/activebar.h"

namespace kt::dsoframer::testing {
namespace {

// The pointer is used within the expression whose temporary Variant holds the object. Where an
// object is needed for longer, the tests keep a kt::Ref or a Variant.
kt::Dispatch* obj(const kt::Variant& v) { return v.dispatch(); }

std::string textOf(kt::Dispatch& doc) {
    return obj(doc.get("Content"))->get("Text").bstr().utf8();
}

// The caller's `keep` holds the range for as long as the returned reference is used. Another call
// with the same `keep` replaces it, so use one range before asking for the next.
kt::Dispatch& bookmarkRange(kt::Dispatch& doc, const std::string& name, kt::Variant& keep) {
    keep = obj(obj(doc.get("Bookmarks"))->get("Item", {kt::Variant(name)}))->get("Range");
    return *keep.dispatch();
}

/// The ComError a call throws (its HRESULT and description).
kt::ComError errorOf(const std::function<void()>& fn) {
    // When nothing is thrown the result has HRESULT 0 and the text "no error", so a test that
    // expects a certain code or description fails instead of passing unnoticed. Only ComError is
    // caught; other exceptions go on to the caller.
    try {
        fn();
    } catch (const kt::ComError& e) {
        return e;
    }
    return kt::ComError(0, "no error");
}

// Each test gets a new frame with no document open, and opens or creates what it needs.
class FramerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = kt::Ref<FramerControl>(new FramerControl);
        frame->userControl()->move(0, 0, 9000, 12000);
    }
    void TearDown() override {
        // The hook is shared by the whole program, so one left set by a test that ended early at
        // an ASSERT would act on the next test.
        OfficeProcess::setRequestHook(nullptr);
        frame = nullptr;
    }
    // Asks the frame again on each call, because an earlier document object goes dead when another
    // document is opened.
    kt::Ref<kt::Dispatch> doc() { return kt::Ref<kt::Dispatch>(obj(frame->get("ActiveDocument"))); }
    kt::Ref<FramerControl> frame;
};

TEST_F(FramerTest, DocxEditedThroughTheDocumentObjectAndSavedInItsFormat) {
    // Works on a copy, since Save without a name writes back to the opened path.
    const fs::path file = copyOf("docx", "docx-edit");
    frame->call("Open", {kt::Variant(file.string())});
    auto d = doc();
    ASSERT_TRUE(d);
    EXPECT_NE(textOf(*d).find("尊敬的某某先生"), std::string::npos) << textOf(*d);
    EXPECT_EQ(obj(d->get("Paragraphs"))->get("Count").i4(), 3);
    EXPECT_EQ(d->get("FullName").bstr().utf8(), file.string());
    EXPECT_EQ(d->get("Name").bstr().utf8(), "letter.docx");

    auto marks = kt::Ref<kt::Dispatch>(obj(d->get("Bookmarks")));
    EXPECT_EQ(marks->get("Count").i4(), 2);
    EXPECT_TRUE(marks->call("Exists", {kt::Variant("date")}).boolValue());
    EXPECT_FALSE(marks->call("Exists", {kt::Variant("nobody")}).boolValue());
    kt::Variant keep;
    // The bookmark covers just the name inside "尊敬的某某先生", so replacing it must leave the words on
    // both sides alone, as the text check at the end confirms.
    EXPECT_EQ(bookmarkRange(*d, "name", keep).get("Text").bstr().utf8(), "某某");
    bookmarkRange(*d, "name", keep).put("Text", kt::Variant("张三"));
    bookmarkRange(*d, "date", keep).put("Text", kt::Variant("2026年12月25日"));
    // The bookmarks still name their new text.
    EXPECT_EQ(bookmarkRange(*d, "name", keep).get("Text").bstr().utf8(), "张三");
    EXPECT_EQ(bookmarkRange(*d, "date", keep).get("Text").bstr().utf8(), "2026年12月25日");
    // A bookmark that is not there is the word processor's collection error.
    const auto missing = errorOf([&] { bookmarkRange(*d, "nobody", keep); });
    EXPECT_EQ(missing.hr, kNoSuchMember) << missing.description;

    frame->call("Save");
    // The raw XML shows that the bookmark was saved along with the new text; the plain text below
    // shows that both replacements stand in the right sentences.
    const std::string xml = unzipMember(file, "word/document.xml");
    EXPECT_NE(xml.find("张三"), std::string::npos);
    EXPECT_NE(xml.find("w:name=\"name\""), std::string::npos);
    const std::string text = textBySoffice(file);
    EXPECT_NE(text.find("尊敬的张三先生"), std::string::npos) << text;
    EXPECT_NE(text.find("日期：2026年12月25日。"), std::string::npos) << text;
}

TEST_F(FramerTest, OdtTextReplacedTrackedAndSavedAs) {
    const fs::path file = copyOf("odt", "odt-edit");
    frame->call("Open", {kt::Variant(file.string())});
    auto d = doc();
    // A newline in the text separates paragraphs: one "\n" makes two of them, and reading the text
    // back gives the same "\n".
    obj(d->get("Content"))->put("Text", kt::Variant("第一段\n第二段"));
    EXPECT_EQ(obj(d->get("Paragraphs"))->get("Count").i4(), 2);
    EXPECT_EQ(textOf(*d), "第一段\n第二段");
    frame->call("Save");
    // An OpenDocument package names its type in the member "mimetype", so this shows that Save
    // kept the file's own format.
    EXPECT_EQ(unzipMember(file, "mimetype"), "application/vnd.oasis.opendocument.text");
    const std::string text = textBySoffice(file);
    EXPECT_NE(text.find("第一段\n第二段"), std::string::npos) << text;

    // Change tracking on: the next edit is recorded as an insertion in the file.
    d->put("TrackRevisions", kt::Variant(true));
    EXPECT_TRUE(d->get("TrackRevisions").boolValue());
    kt::Variant keep;
    // Tracking must be on before this edit, as only changes made from then on are recorded.
    obj(d->get("Content"))->put("Text", kt::Variant("修订后的文字"));
    const fs::path docx = file.parent_path() / "tracked.docx";
    // 12 is the number of .docx, so the OpenDocument text is converted on the way out.
    d->call("SaveAs", {kt::Variant(docx.string()), kt::Variant(std::int32_t(12))});
    // The space after "ins" keeps longer element names such as w:instrText from matching.
    EXPECT_NE(unzipMember(docx, "word/document.xml").find("<w:ins "), std::string::npos);
    // The document now is the .docx.
    EXPECT_EQ(d->get("FullName").bstr().utf8(), docx.string());
    d->put("TrackRevisions", kt::Variant(false));
    EXPECT_FALSE(d->get("TrackRevisions").boolValue());

    // SaveAs by number: 0 is the binary .doc, whatever the name says.
    const fs::path doc = file.parent_path() / "copy.bin";
    // The extension .bin says nothing about the format, so the number alone decides it.
    d->call("SaveAs", {kt::Variant(doc.string()), kt::Variant(std::int32_t(0))});
    // These bytes open the compound file that holds a binary .doc; a .docx is a zip archive and
    // would begin with "PK".
    EXPECT_EQ(kt::test::readFile(doc).substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST_F(FramerTest, ReadOnlyOpenAndProtectionRefuseEdits) {
    const fs::path file = copyOf("odt", "readonly");
    // Kept for the comparison below: the refused edit, the refused save and the ignored key must
    // leave the file the same byte for byte.
    const std::string before = kt::test::readFile(file);
    // The second argument opens the document read-only, which both the document object and the
    // frame must then report.
    frame->call("Open", {kt::Variant(file.string()), kt::Variant(true)});
    auto d = doc();
    EXPECT_TRUE(d->get("ReadOnly").boolValue());
    EXPECT_TRUE(frame->get("IsReadOnly").boolValue());
    EXPECT_NE(errorOf([&] { obj(d->get("Content"))->put("Text", kt::Variant("x")); }).description.find("只读"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { frame->call("Save"); }).description.find("只读"), std::string::npos);
    // Typing into the view changes nothing either.
    int a = 'a';
    frame->view().keyPress(a);
    // A bare 'a' is enough to look for, because the document's own text contains none.
    EXPECT_EQ(textOf(*d).find('a'), std::string::npos);
    EXPECT_EQ(kt::test::readFile(file), before);

    const fs::path other = copyOf("docx", "protect");
    frame->call("Open", {kt::Variant(other.string())});
    // The object fetched before belongs to the document that Open has just replaced, so it has to
    // be fetched again.
    d = doc();
    // Protect takes Type, NoReset and Password; the missing value fills the second place so that
    // the password arrives as the third.
    d->call("Protect", {kt::Variant(std::int32_t(kAllowOnlyReading)), kt::Variant::missing(), kt::Variant("密码")});
    EXPECT_EQ(d->get("ProtectionType").i4(), kAllowOnlyReading);
    EXPECT_NE(errorOf([&] { obj(d->get("Content"))->put("Text", kt::Variant("x")); }).hr, 0);
    // A wrong password is an error that mentions the password and leaves the protection on, so the
    // right one still has something to remove.
    EXPECT_NE(errorOf([&] { d->call("Unprotect", {kt::Variant("wrong")}); }).description.find("密码"), std::string::npos);
    d->call("Unprotect", {kt::Variant("密码")});
    EXPECT_EQ(d->get("ProtectionType").i4(), kNoProtection);
    obj(d->get("Content"))->put("Text", kt::Variant("可以修改"));
    EXPECT_EQ(textOf(*d), "可以修改");
}

TEST_F(FramerTest, BadInputIsAClearErrorAndLeavesTheFrameWorking) {
    const fs::path dir = root()->dir("bad");
    // The name promises a Word document but the content is plain text: the frame has to judge by
    // the content.
    kt::test::writeFile(dir / "notes.docx", "just some words, no office document");
    kt::test::writeFile(dir / "picture.png", "\x89PNG\r\n\x1a\n");
    // `text` is searched for inside the description, so a row needs only the telling part of the
    // message.
    struct Case {
        std::function<void()> call;
        kt::HRESULT hr;
        const char* text;
    };
    // No row leaves a document open, so the rows do not affect one another, and the check after
    // the loop finds the frame still empty. The first four rows rely on there being no document.
    const Case cases[] = {
        {[&] { frame->call("Save"); }, kt::E_FAIL, "没有打开的文档"},
        {[&] { frame->call("Close"); }, kt::E_FAIL, "没有打开的文档"},
        {[&] { frame->call("PrintOut", {kt::Variant(false)}); }, kt::E_FAIL, "没有打开的文档"},
        {[&] { frame->get("DocumentFullName"); }, kt::E_FAIL, "没有打开的文档"},
        {[&] { frame->call("Open", {kt::Variant((dir / "missing.docx").string())}); }, kt::hresult(0x800A0035), "文件未找到"},
        {[&] { frame->call("Open", {kt::Variant((dir / "notes.docx").string())}); }, kt::E_FAIL, "不是办公文档"},
        {[&] { frame->call("Open", {kt::Variant((dir / "picture.png").string())}); }, kt::E_FAIL, "不是办公文档"},
        {[&] { frame->call("Open", {kt::Variant(dir.string())}); }, kt::hresult(0x800A004B), "路径/文件访问错误"},
        {[&] { frame->call("Open", {kt::Variant(std::string(KT_SOURCE_DIR) + "/platform/dsoframer/tests/data/secret.odt")}); },
         kt::E_FAIL, "受密码保护"},
        {[&] { frame->call("CreateNew", {kt::Variant("Acme.Drawing")}); }, kt::E_FAIL, "Acme.Drawing"},
        {[&] { frame->call("ShowDialog", {kt::Variant(std::int32_t(9))}); }, kt::hresult(0x800A017C), ""},
    };
    for (const auto& c : cases) {
        const auto e = errorOf(c.call);
        EXPECT_EQ(e.hr, c.hr) << e.description;
        EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
        EXPECT_EQ(e.source, "DSOFramer");
    }
    EXPECT_FALSE(frame->activeDocument());

    // A save into a folder nobody may write fails and writes nothing there.
    frame->call("Open", {kt::Variant(copyOf("docx", "bad-save").string())});
    const fs::path locked = root()->dir("locked");
    ::chmod(locked.c_str(), 0555);
    // Root writes anywhere: there the writer is told the folder refuses, as it would.
    const bool asRoot = ::access(locked.c_str(), W_OK) == 0;
    if (asRoot)
        kt::iofault::setHook([](kt::iofault::Step step) {
            // Both ways of opening the output file report EACCES; 0 lets the other steps run as
            // usual.
            return step == kt::iofault::Step::OpenUnnamed || step == kt::iofault::Step::OpenNamed ? EACCES : 0;
        });
    const auto refused = errorOf([&] { frame->call("Save", {kt::Variant((locked / "out.docx").string())}); });
    // Removed before the checks, because a later save in this test must succeed.
    kt::iofault::setHook(nullptr);
    EXPECT_EQ(refused.hr, kt::hresult(0x800A0046)) << refused.description;
    // Not even a temporary file may be left in the folder.
    EXPECT_TRUE(fs::is_empty(locked));
    ::chmod(locked.c_str(), 0755);
    // The document is still there and still the old file's.
    EXPECT_NE(textOf(*doc()).find("某某"), std::string::npos);
    // Saving over another file needs OverwriteExisting.
    const fs::path taken = dir / "taken.docx";
    // The word "mine" marks the existing file: it must survive the refused save and be gone after
    // the one that passes true for overwriting.
    kt::test::writeFile(taken, "mine");
    EXPECT_EQ(errorOf([&] { frame->call("Save", {kt::Variant(taken.string())}); }).hr, kt::hresult(0x800A003A));
    EXPECT_EQ(kt::test::readFile(taken), "mine");
    frame->call("Save", {kt::Variant(taken.string()), kt::Variant(true)});
    EXPECT_NE(unzipMember(taken, "word/document.xml").find("某某"), std::string::npos);
}

TEST_F(FramerTest, HelperKilledDuringASaveLeavesTheOldFileAndTheNextCallWorks) {
    const fs::path file = copyOf("docx", "crash");
    const std::string before = kt::test::readFile(file);
    frame->call("Open", {kt::Variant(file.string())});
    obj(doc()->get("Content"))->put("Text", kt::Variant("不会保存的修改"));
    // Held in a Ref so that the object outlives its document and can still be asked after the
    // crash.
    auto oldDoc = doc();
    // The hook runs after the request is sent and before its reply is read, so the kill falls in
    // the middle of the save. It is set only after Open and the edit, and it acts on "saveas"
    // alone.
    OfficeProcess::setRequestHook([](OfficeProcess& p, const std::string& op) {
        if (op == "saveas") ::kill(p.pid(), SIGKILL);
    });
    const auto e = errorOf([&] { frame->call("Save"); });
    OfficeProcess::setRequestHook(nullptr);
    EXPECT_NE(e.description.find("办公程序意外退出"), std::string::npos) << e.description;
    // The failed save must not have touched the old file, not even in part.
    EXPECT_EQ(kt::test::readFile(file), before);
    // The document went with the helper; its object says so; the frame starts again.
    EXPECT_FALSE(frame->activeDocument());
    EXPECT_NE(errorOf([&] { textOf(*oldDoc); }).description.find("文档已关闭"), std::string::npos);
    // No repair step is needed: the dead helper was reaped, so this call starts another.
    frame->call("Open", {kt::Variant(file.string())});
    EXPECT_NE(textOf(*doc()).find("某某"), std::string::npos);
}

// Drives OfficeProcess directly, without a frame, to see the error kind and the process id.
TEST(OfficeProcessTest, AHungHelperIsStoppedAndTheNextCallStartsAnother) {
    OfficeProcess office;
    office.call({"new", "swriter"});
    // Noted now because the hang resets the process id to −1. SIGSTOP then freezes the helper
    // without closing its socket, so the request can be sent but no reply comes, which reads as a
    // timeout and not as a closed peer.
    const pid_t first = office.pid();
    ::kill(first, SIGSTOP);
    try {
        // Half a second keeps the test short; the default limit is 60 seconds.
        office.call({"size"}, std::chrono::milliseconds(500));
        ADD_FAILURE() << "a stopped helper answered";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.kind(), OfficeError::Kind::Hung);
    }
    EXPECT_FALSE(office.running());
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // still counts as existing, so this also checks the waitpid in reap().
    EXPECT_NE(::kill(first, 0), 0);  // gone, not left behind
    // The document went with it; the new helper has none until one is opened.
    try {
        office.call({"size"});
        ADD_FAILURE() << "the new helper has a document";
    } catch (const OfficeError& e) {
        // Failed, not Crashed: a new helper was started and answered with an error of its own.
        EXPECT_EQ(e.kind(), OfficeError::Kind::Failed);
    }
    EXPECT_NE(office.pid(), first);
    // call() removes the leading "ok", so at(0) is the first value of the reply.
    EXPECT_EQ(office.call({"new", "scalc"}).at(0), "1");
}

TEST_F(FramerTest, CreateNewByProgIdServesWriterCalcAndImpress) {
    // Covers ProgIDs with and without a version number, and the OpenDocument name beside the
    // Office ones.
    const struct { const char* progId; DocumentKind kind; } rows[] = {
        {"Word.Document", DocumentKind::Text},       {"Word.Document.8", DocumentKind::Text},
        {"Excel.Sheet", DocumentKind::Spreadsheet},  {"PowerPoint.Show", DocumentKind::Presentation},
        {"opendocument.TextDocument", DocumentKind::Text},
    };
    for (const auto& r : rows) {
        // Each round creates its document while the one before is still open, so replacing a
        // document is tested as well.
        frame->call("CreateNew", {kt::Variant(r.progId)});
        ASSERT_TRUE(frame->document()) << r.progId;
        EXPECT_EQ(frame->document()->kind, r.kind) << r.progId;
    }
    // The text members belong to word-processor documents.
    frame->call("CreateNew", {kt::Variant("Excel.Sheet")});
    // A spreadsheet opens normally but has no document text, and the error has to say that word
    // processing is required.
    EXPECT_NE(errorOf([&] { textOf(*doc()); }).description.find("文字处理"), std::string::npos);

    frame->call("CreateNew", {kt::Variant("Word.Document")});
    // A new document has no file yet, so Save without a name has nowhere to write and must ask for
    // a file name.
    EXPECT_NE(errorOf([&] { frame->call("Save"); }).description.find("文件名"), std::string::npos);
    obj(doc()->get("Content"))->put("Text", kt::Variant("新建的文档"));
    const fs::path out = root()->dir("new") / "new.docx";
    frame->call("Save", {kt::Variant(out.string())});
    EXPECT_NE(textBySoffice(out).find("新建的文档"), std::string::npos);
}

TEST_F(FramerTest, TypedTextAndBarCommandsReachTheDocument) {
    frame->call("CreateNew", {kt::Variant("Word.Document")});
    for (char c : std::string("Kt")) {
        int a = c;
        frame->view().keyPress(a);
    }
    kt::forms::KeyEvent enter{kt::forms::KeyCode::Return, 0};
    // Return goes through keyDown, unlike the letters, and comes back as "\n" in the text.
    frame->view().keyDown(enter);
    int z = 'z';
    frame->view().keyPress(z);
    EXPECT_EQ(textOf(*doc()), "Kt\nz");
    // A click on the first line, right of its text, puts the caret at its end.
    kt::forms::Image image(600, 800);
    auto painter = kt::forms::Application::instance().backend().createPainter(image);
    // Painting comes first here, as the caret's place in the view is read right after it.
    frame->view().paint(*painter);
    const int* caret = frame->view().caret();
    ASSERT_GT(caret[3], 0);
    // The caret stands on the second line. Half its height above its top is inside the first line:
    // with a top of 1700 and a height of 300 the click is at 1550. The 3000 to the right puts it
    // beyond the end of "Kt".
    const auto at = frame->view().toView(caret[0] + 3000, caret[1] - caret[3] / 2);
    frame->view().mouseDown({kt::forms::MouseButton::Left, 0, at.x, at.y});
    frame->view().mouseUp({kt::forms::MouseButton::Left, 0, at.x, at.y});
    int bang = '!';
    frame->view().keyPress(bang);
    // Had the click not moved the caret, the mark would follow the "z".
    EXPECT_EQ(textOf(*doc()), "Kt!\nz");

    // Bold needs a selection to work on, so everything is selected first.
    frame->barCommand("mnuSelectAll");
    frame->barCommand("btnBold");
    const fs::path out = root()->dir("bar") / "bold.docx";
    frame->call("Save", {kt::Variant(out.string())});
    EXPECT_NE(unzipMember(out, "word/document.xml").find("<w:b/>"), std::string::npos);
    frame->barCommand("btnUndo");
    // The earlier Save gave the document this file, so no name is needed now; the bold element
    // must be gone after the undo.
    frame->call("Save");
    EXPECT_EQ(unzipMember(out, "word/document.xml").find("<w:b/>"), std::string::npos);
}

TEST_F(FramerTest, TheViewFollowsTheCaretDownThePages) {
    frame->call("CreateNew", {kt::Variant("Word.Document")});
    kt::forms::Image image(600, 400);
    auto painter = kt::forms::Application::instance().backend().createPainter(image);
    frame->view().paint(*painter);
    EXPECT_EQ(frame->view().scrollTwips(), 0);
    kt::forms::KeyEvent enter{kt::forms::KeyCode::Return, 0};
    // Sixty empty lines need far more height than the 400 pixels of the image, so the view has to
    // scroll to keep the caret visible.
    for (int i = 0; i < 60; ++i) frame->view().keyDown(enter);
    frame->view().paint(*painter);
    const int* caret = frame->view().caret();
    const int scroll = frame->view().scrollTwips();
    EXPECT_GT(scroll, 0);
    EXPECT_GE(caret[1], scroll);
    // The caret's lower edge must fit as well. The visible height is 400 pixels less 8, turned
    // into twips: at 15 twips per pixel that would be 392 × 15 = 5880.
    EXPECT_LE(caret[1] + caret[3], scroll + int((400 - 8) * frame->view().twipsPerPixel()));
    kt::forms::KeyEvent home{kt::forms::KeyCode::PageUp, 0};
    // Ten PageUp keys move the caret up, and the view must follow; how far is left open.
    for (int i = 0; i < 10; ++i) frame->view().keyDown(home);
    EXPECT_LT(frame->view().scrollTwips(), scroll);
}

TEST_F(FramerTest, PrintsToThePdfPrinterAndTheDialogCanCancel) {
    // Printing to "pdf:" and a folder leaves one file there for each print, so the test can count
    // prints by counting files.
    const fs::path printed = root()->dir("printed");
    ::setenv("KT_PRINTER", ("pdf:" + printed.string()).c_str(), 1);
    frame->call("Open", {kt::Variant(copyOf("docx", "print").string())});
    frame->call("PrintOut", {kt::Variant(false)});
    ASSERT_EQ(std::distance(fs::directory_iterator(printed), fs::directory_iterator()), 1);
    const fs::path pdf = fs::directory_iterator(printed)->path();
    // The run of spaces is the column layout of pdfinfo's output and has to match exactly.
    EXPECT_NE(run("pdfinfo " + quote(pdf)).find("Pages:           1"), std::string::npos);
    EXPECT_NE(run("pdftotext " + quote(pdf) + " -").find("尊敬的某某先生"), std::string::npos);

    // Asked: the printer dialog; cancelling prints nothing, accepting prints.
    headless().pushAnswer(std::string());
    // The dialog is shown and answered inside this call, which is why its answer is queued
    // beforehand.
    frame->call("PrintOut", {kt::Variant(true)});
    EXPECT_EQ(std::distance(fs::directory_iterator(printed), fs::directory_iterator()), 1);
    headless().pushAnswer(1);
    frame->call("ShowDialog", {kt::Variant(std::int32_t(DialogType::Print))});
    EXPECT_EQ(std::distance(fs::directory_iterator(printed), fs::directory_iterator()), 2);

    // A disabled print command is greyed on the bar and refused there.
    std::vector<kt::Variant> put{kt::Variant(std::int32_t(FileCommand::Print)), kt::Variant(false)};
    // This property takes an index besides its value, so it is set through invoke with both
    // arguments: first the command, then false.
    frame->invoke(dispid::kEnableFileCommand, kt::InvokeKind::PropertyPut, kt::Args(put.data(), put.size()));
    EXPECT_FALSE(frame->get("EnableFileCommand", {kt::Variant(std::int32_t(FileCommand::Print))}).boolValue());
    EXPECT_FALSE(frame->bar().findTool("btnPrint")->enabled());
    EXPECT_FALSE(frame->bar().findTool("mnuPrint")->enabled());
    // Only printing was disabled; the other commands must stay usable.
    EXPECT_TRUE(frame->bar().findTool("btnSave")->enabled());
    // The command is sent straight to the frame, past the greyed button, so the frame itself must
    // refuse it. The count stays at 2.
    frame->barCommand("btnPrint");
    EXPECT_EQ(std::distance(fs::directory_iterator(printed), fs::directory_iterator()), 2);
    ::unsetenv("KT_PRINTER");
}

TEST_F(FramerTest, OpenAndSaveDialogsDriveTheDocument) {
    const fs::path file = copyOf("odt", "dialogs");
    // Each dialog takes the path queued just before it, in place of a user's choice.
    headless().pushAnswer(file.string());
    frame->call("ShowDialog", {kt::Variant(std::int32_t(DialogType::Open))});
    ASSERT_TRUE(frame->document());
    EXPECT_EQ(frame->document()->file, file);
    const fs::path copy = file.parent_path() / "copy.docx";
    headless().pushAnswer(copy.string());
    frame->call("ShowDialog", {kt::Variant(std::int32_t(DialogType::SaveCopy))});
    EXPECT_NE(unzipMember(copy, "word/document.xml").find("某某"), std::string::npos);
    EXPECT_EQ(frame->document()->file, file);  // a copy does not change the document's file
    const fs::path saved = file.parent_path() / "saved.rtf";
    headless().pushAnswer(saved.string());
    frame->call("ShowDialog", {kt::Variant(std::int32_t(DialogType::Save))});
    // The chosen extension .rtf sets the format, though the document was opened as .odt; RTF files
    // begin with these five characters.
    EXPECT_EQ(kt::test::readFile(saved).substr(0, 5), "{\\rtf");
    // Unlike a saved copy, a normal save moves the document to the new file.
    EXPECT_EQ(frame->document()->file, saved);
    headless().pushAnswer(std::string());  // cancelled: nothing happens
    frame->call("ShowDialog", {kt::Variant(std::int32_t(DialogType::Open))});
    EXPECT_EQ(frame->document()->file, saved);
}

TEST_F(FramerTest, BarsFollowTheirPropertiesAndTheViewShowsThePage) {
    EXPECT_TRUE(frame->get("Toolbars").boolValue());
    // Menus and buttons share one bar, so hiding the menus must leave the buttons visible.
    frame->put("Menubar", kt::Variant(false));
    EXPECT_FALSE(frame->bar().findTool("mnuFile")->visible());
    EXPECT_TRUE(frame->bar().findTool("btnBold")->visible());
    frame->put("Toolbars", kt::Variant(false));
    auto& surface = *frame->userControl();
    EXPECT_FALSE(surface.control("Bar").visible());
    // With the bar hidden the document takes over its space and starts at the top; it moves down
    // again when the bar returns.
    EXPECT_FLOAT_EQ(surface.control("Document").top(), 0);
    frame->put("Toolbars", kt::Variant(true));
    EXPECT_TRUE(surface.control("Bar").visible());
    EXPECT_GT(surface.control("Document").top(), 0);

    frame->call("Open", {kt::Variant(copyOf("docx", "view").string())});
    kt::forms::Image image(600, 700);
    auto painter = kt::forms::Application::instance().backend().createPainter(image);
    frame->view().paint(*painter);
    // The tile is the page picture from the paint just above, so it has to be read after painting.
    const auto& tile = frame->view().lastTile();
    ASSERT_FALSE(tile.isNull());
    // A white page with dark text on it.
    int dark = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            if ((tile.pixel(x, y) & 0xFF) < 0x60) ++dark;
    // The lowest byte of a pixel serves as its brightness: 0xFF on white paper, near 0 in black
    // letters. More than 50 pixels below 0x60 means that text was drawn, without depending on the
    // exact font.
    EXPECT_GT(dark, 50);
    // The mask drops the top byte, so only the colour is compared and not the alpha value.
    EXPECT_EQ(tile.pixel(tile.width() / 2, tile.height() / 2) & 0xFFFFFF, 0xFFFFFFu);  // the empty middle of the page
}

}  // namespace
}  // namespace kt::dsoframer::testing

// The office environment is registered before the tests run and applies to all of them. GoogleTest
// takes ownership of it, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kt::dsoframer::testing::OfficeEnvironment);
    return RUN_ALL_TESTS();
}
