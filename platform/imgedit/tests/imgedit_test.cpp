// The image edit control driven as the scan controls drive it, by dispatch id and
// through the framework's input simulation, with the headless backend and with
// the Qt backend (off-screen); its files checked by tiffcmp, identify, pdfinfo
// and pdfimages.
//
// Contents:
//   both faces   - line and selection positions, scrolling, held rotation and
//                  saving, bitmaps, printing, bad input, damaged files, focus/close
//   Qt face      - real Qt mouse input and the Qt scroll bars
//   rendering    - the viewport's pixels at 200 % and with scale-to-gray
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <sstream>

#include "common/comerror.h"
#include "fixtures.h"
#include "pdfcheck.h"
#include "platform/imgedit/imgedit.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/softwarepainter.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/qt/qtbackend.h"
#include "platform/imgedit/qt/qtpageview.h"
#include "platform/imgedit/regionrender.h"

namespace kt::imgedit {
namespace {

using imaging::test::FixturePage;
using imaging::test::quoted;
using imaging::test::runCommand;
using imaging::test::TempDir;

constexpr int kTpp = 15;  // twips per pixel of the test screens

/// Records the control's events: id and the integer arguments.
struct Sink : Dispatch {
    // Static, because the caller receives a reference that must outlive the call.
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    // Arguments may arrive by reference, hence deref(). Anything that is not VT_I2 is read as a
    // 32-bit integer, so an event with another argument type does not fit this sink.
    Variant invoke(DispId id, InvokeKind, Args args) override {
        std::vector<int> values;
        for (Variant& a : args) values.push_back(a.deref().vt() == VT_I2 ? a.deref().i2() : a.deref().i4());
        events.emplace_back(id, values);
        return {};
    }
    int count(DispId id) const {
        return int(std::count_if(events.begin(), events.end(), [id](const auto& e) { return e.first == id; }));
    }
    // Kept in order of arrival until a test clears it; count() looks at the id alone.
    std::vector<std::pair<DispId, std::vector<int>>> events;
};

enum class Face { Headless, Qt };

// Runs each test once per face on a five-page TIFF, with the control in a shown form. Tests reach
// the control by dispatch id through get, put and call, and send input through `ui`; `sink`
// collects the events that result.
class ImgEditTest : public ::testing::TestWithParam<Face> {
protected:
    // The backend is chosen before the control and the form are created. Registering the Qt face
    // again for each test does no harm, as the registration runs once per process.
    void SetUp() override {
        if (GetParam() == Face::Qt) {
            kt::qt::QtBackend::install();
            qt::registerFace();
        } else {
            forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        }
        // Print jobs land in "printed" inside the test's own folder, where the printing tests
        // count files and the bad input test expects no folder at all.
        setenv("KT_PRINTER", ("pdf:" + (dir / "printed").string()).c_str(), 1);
        pages = {};
        // Five pages that differ in their seed, so that a page saved in the wrong place shows up
        // in a comparison.
        for (int i = 1; i <= 5; ++i) pages.push_back({.width = 1240, .height = 1754, .seed = i, .dpi = 150});
        imaging::test::writeTiff(dir / "doc.tif", pages);
        edit = Ref<ImgEdit>(new ImgEdit);
        sink = Ref<Sink>(new Sink);
        edit->advise(sink);
        form = forms::Form::create("frmView");
        surface = edit->userControl();
        form->adopt(surface);
        // The view is 640 x 480 pixels, or 9600 x 7200 twips. Expected scroll limits such as 1754
        // - 480 rest on this size.
        surface->move(0, 0, 640 * kTpp, 480 * kTpp);
        form->move(0, 0, 700 * kTpp, 540 * kTpp);
        form->show();
        ui = std::make_unique<forms::Ui>(*surface);
    }
    // `ui` refers to the surface and goes first. A test may already have unloaded the form or
    // dropped the control, so both steps must bear being repeated. Pending events are run last,
    // when the objects have been let go.
    void TearDown() override {
        ui.reset();
        form->unload();
        form.reset();
        surface.reset();
        edit = nullptr;
        unsetenv("KT_PRINTER");
        forms::app().backend().processEvents();
    }

    Variant get(DispId id) { return edit->invoke(id, InvokeKind::PropertyGet, {}); }
    // `v` is taken by value, so its address stays good for the length of the call.
    void put(DispId id, Variant v) { edit->invoke(id, InvokeKind::PropertyPut, Args(&v, 1)); }
    void call(DispId id, std::vector<Variant> args = {}) {
        edit->invoke(id, InvokeKind::Method, Args(args));
    }
    // The order matters: the file is set first, then the page within it, counted from 1, and then
    // the display call shows that page.
    void open(const std::filesystem::path& file, int page = 1) {
        put(ImgEdit::kImage, Variant(file.string()));
        put(ImgEdit::kPage, Variant(std::int32_t(page)));
        call(ImgEdit::kDisplay);
    }
    // Tests think in view pixels while the input simulation takes twips: (100, 200) becomes (1500,
    // 3000).
    forms::PointF twips(int x, int y) { return {float(x * kTpp), float(y * kTpp)}; }

    TempDir dir;
    std::vector<FixturePage> pages;
    Ref<ImgEdit> edit;
    Ref<Sink> sink;
    std::shared_ptr<forms::Form> form;
    std::shared_ptr<forms::UserControl> surface;
    std::unique_ptr<forms::Ui> ui;
};

// The scan controls take the press and release points as the event's twips over
// the screen's twips per pixel plus the scroll position, and divide by the zoom
// only to cut from the page: the events carry twips relative to the view.
TEST_P(ImgEditTest, ADrawnLineGivesViewTwipsAtEveryZoom) {
    struct Case {
        float zoom;
        int scrollX, scrollY;
    };
    // At 50 % the page shows as 620 x 877, narrower than the view, so the horizontal position can
    // only be 0. At 200 % it is 2480 x 3508, which leaves room for 300 and 500.
    for (const Case c : {Case{50, 0, 60}, Case{200, 300, 500}}) {
        SCOPED_TRACE(c.zoom);
        // Both passes share the sink, and the counts below expect one press and one release per
        // pass.
        sink->events.clear();
        put(ImgEdit::kZoom, Variant(c.zoom));
        open(dir / "doc.tif", 2);
        // Scrolling comes after opening because the position is clamped to the page that is shown.
        put(ImgEdit::kScrollPositionX, Variant(std::int32_t(c.scrollX)));
        put(ImgEdit::kScrollPositionY, Variant(std::int32_t(c.scrollY)));
        // Reading the positions back shows that they were not clamped; otherwise the line
        // positions below would fail for a misleading reason.
        ASSERT_EQ(get(ImgEdit::kScrollPositionX).i4(), c.scrollX);
        ASSERT_EQ(get(ImgEdit::kScrollPositionY).i4(), c.scrollY);
        put(ImgEdit::kAnnotationLineColor, Variant(std::int32_t(255)));
        put(ImgEdit::kAnnotationLineWidth, Variant(std::int32_t(1)));
        put(ImgEdit::kAnnotationType, Variant(std::int32_t(1)));
        ui->drag("View", twips(100, 200), twips(300, 220));

        ASSERT_EQ(sink->count(ImgEdit::kEvMouseDown), 1);
        ASSERT_EQ(sink->count(ImgEdit::kEvMouseUp), 1);
        std::vector<int> down, up;
        for (const auto& [id, args] : sink->events) {
            if (id == ImgEdit::kEvMouseDown) down = args;
            if (id == ImgEdit::kEvMouseUp) up = args;
        }
        // Button 1, no shift, then the point in twips. The scroll position and the zoom do not
        // enter into the event.
        EXPECT_EQ(down, (std::vector<int>{1, 0, 100 * kTpp, 200 * kTpp}));
        EXPECT_EQ(up, (std::vector<int>{1, 0, 300 * kTpp, 220 * kTpp}));
        // The line lies where the handlers compute it: view pixels plus the scroll.
        ASSERT_TRUE(edit->view().line());
        // In the second pass the line starts at (100 + 300, 200 + 500) = (400, 700). The zoom of
        // 200 % is not divided out.
        EXPECT_EQ(edit->view().line()->from, (forms::Point{100 + c.scrollX, 200 + c.scrollY}));
        EXPECT_EQ(edit->view().line()->to, (forms::Point{300 + c.scrollX, 220 + c.scrollY}));
        // Puts the tool back to none, so the next pass sets its zoom and page without it.
        put(ImgEdit::kAnnotationType, Variant(std::int32_t(0)));
    }
}

TEST_P(ImgEditTest, ADragLeavesASelectionThatZerosRemove) {
    put(ImgEdit::kZoom, Variant(50.0f));
    open(dir / "doc.tif");
    // The drag runs to the left and down, so the rectangle has to be normalised: left is the
    // smaller x, 20, the width is 100 - 20 = 80 and the height is 200 - 40 = 160.
    ui->drag("View", twips(100, 40), twips(20, 200));
    ASSERT_TRUE(edit->view().selection());
    // At 50 % the area cut from the page is twice the shown rectangle.
    EXPECT_EQ(*edit->view().selection(), (forms::Rect{20, 40, 80, 160}));
    // A rectangle without width or height stands for no selection, and the call still has to
    // succeed with status 0.
    call(ImgEdit::kDrawSelectionRect, {Variant(0), Variant(0), Variant(0), Variant(0)});
    EXPECT_FALSE(edit->view().selection());
    EXPECT_EQ(get(ImgEdit::kStatusCode).i2(), 0);
}

TEST_P(ImgEditTest, KeysAndWheelScrollAndReportEveryScrollAlsoAtTheEnd) {
    put(ImgEdit::kZoom, Variant(100.0f));
    open(dir / "doc.tif");
    ui->setFocus("View");
    ui->pressKey(forms::KeyCode::PageDown);
    // How far Page Down goes is left open; the test needs some movement and a starting point for
    // the wheel.
    const int step = get(ImgEdit::kScrollPositionY).i4();
    EXPECT_GT(step, 0);
    // A negative notch scrolls down, by one line step of 48 pixels.
    ui->wheel(-1);
    EXPECT_EQ(get(ImgEdit::kScrollPositionY).i4(), step + PageView::kLineStep);
    ui->pressKey(forms::KeyCode::End);
    const int bottom = get(ImgEdit::kScrollPositionY).i4();
    EXPECT_EQ(bottom, 1754 - 480);
    // Counted just before the key, so that the difference belongs to the one press that can no
    // longer move the page.
    const int before = sink->count(ImgEdit::kEvScroll);
    ui->pressKey(forms::KeyCode::PageDown);
    EXPECT_EQ(get(ImgEdit::kScrollPositionY).i4(), bottom);
    EXPECT_EQ(sink->count(ImgEdit::kEvScroll), before + 1);
}

TEST_P(ImgEditTest, RotationIsHeldUntilSaveWhichKeepsTheOtherPagesBitForBit) {
    const auto original = imaging::test::readBytes(dir / "doc.tif");
    // The untouched copy is the reference for the page comparisons after the save overwrites
    // doc.tif.
    std::filesystem::copy_file(dir / "doc.tif", dir / "orig.tif");
    open(dir / "doc.tif", 2);
    call(ImgEdit::kRotateRight);
    EXPECT_TRUE(get(ImgEdit::kImageModified).boolValue());
    // A quarter turn swaps the sides, and the size properties must report the turned page although
    // the file still holds the old one.
    EXPECT_EQ(get(ImgEdit::kImageWidth).i4(), 1754);
    EXPECT_EQ(get(ImgEdit::kImageHeight).i4(), 1240);
    EXPECT_EQ(edit->view().page()->width(), 1754);
    // Until the save, the turn exists in memory and the file must be byte for byte the same.
    EXPECT_EQ(imaging::test::readBytes(dir / "doc.tif"), original);

    call(ImgEdit::kSave);
    EXPECT_FALSE(get(ImgEdit::kImageModified).boolValue());
    EXPECT_EQ(get(ImgEdit::kPageCount).i4(), 5);
    // Page indexes count from 0 here, so index 1 is the turned page 2 and is left out.
    for (int p : {0, 2, 3, 4}) {
        // Comparing the raw strips catches a page that was decoded and compressed again, even when
        // its pixels would still match.
        EXPECT_EQ(imaging::test::rawStrips(dir / "doc.tif", p), imaging::test::rawStrips(dir / "orig.tif", p)) << p;
        const std::filesystem::path a = dir / ("a" + std::to_string(p) + ".tif");
        const std::filesystem::path b = dir / ("b" + std::to_string(p) + ".tif");
        // The ",N" after the file name makes tiffcp take that one page, so that tiffcmp compares
        // single pages.
        runCommand("tiffcp " + quoted(dir / "orig.tif") + "," + std::to_string(p) + " " + quoted(a));
        runCommand("tiffcp " + quoted(dir / "doc.tif") + "," + std::to_string(p) + " " + quoted(b));
        int status = -1;
        const std::string diff = runCommand(std::string(KT_TIFFCMP) + " " + quoted(a) + " " + quoted(b), &status);
        EXPECT_EQ(status, 0) << p << diff;
    }
    auto saved = imaging::TiffDocument::open(dir / "doc.tif");
    auto before = imaging::TiffDocument::open(dir / "orig.tif");
    // Index 1 is checked by its pixels, because a turned page has to be compressed afresh.
    EXPECT_TRUE(imaging::test::samePixels(saved->decode(1), before->decode(1).rotated(imaging::QuarterTurn::Cw90)));
    EXPECT_EQ(saved->page(1).compression, COMPRESSION_CCITTFAX4);
}

// Gives format, width, height and bit depth in one string, such as "BMP3 1240 1754 1".
std::string identify(const std::filesystem::path& file) {
    return runCommand(std::string(KT_IDENTIFY) + " -format '%m %w %h %z' " + quoted(file));
}

TEST_P(ImgEditTest, SaveAsAndSavePageAsWriteBitmapsInThePageType) {
    open(dir / "doc.tif", 3);
    // The third argument picks the page type: 1 gives a bitmap of depth 1, and 3 in the next call
    // gives depth 8 from the same page.
    call(ImgEdit::kSaveAs, {Variant((dir / "page.bmp").string()), Variant(3), Variant(1), Variant(1), Variant(0),
                            Variant(false)});
    EXPECT_EQ(identify(dir / "page.bmp"), "BMP3 1240 1754 1");
    call(ImgEdit::kSaveAs, {Variant((dir / "gray.bmp").string()), Variant(3), Variant(3), Variant(1), Variant(0),
                            Variant(false)});
    EXPECT_EQ(identify(dir / "gray.bmp"), "BMP3 1240 1754 8");

    // The shown page with its held rotation, as the result window keeps it.
    call(ImgEdit::kRotateLeft);
    // Uses the type the control reports for the page, so the bitmap stays 1-bit, while the held
    // turn swaps its size to 1754 x 1240.
    call(ImgEdit::kSavePageAs, {Variant((dir / "shown.bmp").string()), Variant(3), Variant(get(ImgEdit::kImageType).i2()),
                                Variant(1), Variant(0), Variant(false), Variant(1)});
    EXPECT_EQ(identify(dir / "shown.bmp"), "BMP3 1754 1240 1");

    // The hidden sibling rewrites an area bitmap in place in the page type of the view.
    Ref<ImgEdit> temp(new ImgEdit);
    // This control has no form and no sink. It reads page.bmp and then writes to the same path, so
    // the source must not be needed once writing begins.
    temp->setImage((dir / "page.bmp").string());
    temp->Display();
    temp->SaveAs((dir / "page.bmp").string(), 3, 1, false);
    EXPECT_EQ(identify(dir / "page.bmp"), "BMP3 1240 1754 1");
    temp->ClearDisplay();
}

TEST_P(ImgEditTest, PrintingPagesTwoAndThreeGivesATwoPagePdfOfOneBitImages) {
    open(dir / "doc.tif");
    call(ImgEdit::kPrintImage, {Variant(2), Variant(3), Variant::missing(), Variant::missing(), Variant(""),
                                Variant(""), Variant("")});
    EXPECT_EQ(get(ImgEdit::kStatusCode).i2(), 0);
    std::vector<std::filesystem::path> printed;
    for (const auto& e : std::filesystem::directory_iterator(dir / "printed")) printed.push_back(e.path());
    // An assertion, because printed[0] is used right after it.
    ASSERT_EQ(printed.size(), 1u);
    int status = -1;
    const std::string info = printer::test::pdfInfo(printed[0], {}, &status);
    ASSERT_EQ(status, 0) << info;
    // Two pages in one file show that the range is a single job. The page size checked next is
    // 1240 / 150 * 72 = 595.2 by 1754 / 150 * 72 = 841.92 points.
    EXPECT_TRUE(printer::test::hasLine(info, "Pages: 2\n")) << info;
    // 1240 x 1754 pixels at 150 dpi.
    EXPECT_TRUE(printer::test::hasLine(info, "Page size: 595.2 x 841.92 pts")) << info;
    // In the rows, column 7 holds the bits per component and column 8 the encoding, so the pages
    // stayed 1-bit and fax-compressed on their way into the PDF.
    const auto rows = printer::test::imageList(printed[0]);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 9u);
        EXPECT_EQ(row[7], "1");
        EXPECT_EQ(row[8], "ccitt");
    }
}

TEST_P(ImgEditTest, BadInputGivesAStatusAndAChineseErrorAndChangesNoFile) {
    imaging::test::writeBytes(dir / "junk.tif", {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    auto whole = imaging::test::readBytes(dir / "doc.tif");
    // With 100 bytes nothing can be shown and setting the image throws; the damaged document test
    // keeps 60 % of the file and gets some of its pages.
    imaging::test::writeBytes(dir / "cut.tif", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100));
    // A folder under the name of the target makes the write itself fail, unlike the missing parent
    // folder in the case before it.
    std::filesystem::create_directory(dir / "ro");

    struct Case {
        const char* what;
        std::function<void()> act;
        int status;
    };
    // Cases that need a document open doc.tif again, so none depends on the state an earlier one
    // left. The print range 4 to 9 starts on a real page and must still be refused as a whole.
    const Case cases[] = {
        {"missing file", [&] { put(ImgEdit::kImage, Variant((dir / "none.tif").string())); }, vberr::FileNotFound},
        {"no tiff", [&] { put(ImgEdit::kImage, Variant((dir / "junk.tif").string())); }, vberr::InvalidFileFormat},
        {"truncated", [&] { put(ImgEdit::kImage, Variant((dir / "cut.tif").string())); }, vberr::InvalidFileFormat},
        {"page out of range", [&] { open(dir / "doc.tif", 6); }, vberr::SubscriptOutOfRange},
        {"save into a missing folder",
         [&] {
             open(dir / "doc.tif");
             call(ImgEdit::kSaveAs, {Variant((dir / "no" / "x.tif").string())});
         },
         vberr::FileNotFound},
        {"save over a folder",
         [&] {
             open(dir / "doc.tif");
             call(ImgEdit::kSaveAs, {Variant((dir / "ro").string()), Variant(3)});
         },
         vberr::DeviceIoError},
        {"no such printer",
         [&] {
             open(dir / "doc.tif");
             call(ImgEdit::kPrintImage, {Variant(1), Variant(1), Variant::missing(), Variant::missing(),
                                         Variant("没有的打印机"), Variant(""), Variant("")});
         },
         482},
        {"print pages that do not exist",
         [&] {
             open(dir / "doc.tif");
             call(ImgEdit::kPrintImage, {Variant(4), Variant(9)});
         },
         vberr::SubscriptOutOfRange},
        {"bad file type",
         [&] {
             open(dir / "doc.tif");
             call(ImgEdit::kSaveAs, {Variant((dir / "x.pcx").string()), Variant(4)});
         },
         vberr::InvalidCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            // Reached when the action returns normally. It records the failure without throwing,
            // so the loop goes on with the status check and the next case.
            ADD_FAILURE() << "no error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), c.status);
            EXPECT_FALSE(e.description.empty());
            // A first byte of 0x80 or more means the text does not start with an ASCII character.
            EXPECT_GE(static_cast<unsigned char>(e.description[0]), 0x80) << e.description;  // Chinese first
        }
        // The status must carry the same number as the exception, for hosts that read the property
        // afterwards.
        EXPECT_EQ(get(ImgEdit::kStatusCode).i2(), c.status);
    }
    EXPECT_EQ(imaging::test::readBytes(dir / "doc.tif"), whole);
    // Neither failed print job may leave so much as its output folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "printed"));
}

TEST_P(ImgEditTest, ADamagedDocumentShowsItsReadablePagesReadOnlyAndSaysSo) {
    auto whole = imaging::test::readBytes(dir / "doc.tif");
    // Cutting at 60 % loses the end of the file, so the first pages stay readable and later ones
    // do not.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 6 / 10);
    imaging::test::writeBytes(dir / "cut.tif", cut);
    // Unlike the cases in the bad input test, this must not throw: the damage is reported through
    // the status alone and the document stays open.
    put(ImgEdit::kImage, Variant((dir / "cut.tif").string()));
    EXPECT_EQ(get(ImgEdit::kStatusCode).i2(), vberr::InvalidFileFormat);
    const int readable = get(ImgEdit::kPageCount).i4();
    // The exact number depends on how large each compressed page is, so the test asks for at least
    // one page and fewer than five.
    EXPECT_GE(readable, 1);
    EXPECT_LT(readable, 5);
    // The last readable page is the one closest to the cut.
    put(ImgEdit::kPage, Variant(std::int32_t(readable)));
    call(ImgEdit::kDisplay);
    // A display that succeeds clears the damage status; from then on the notice in the view tells
    // the user.
    EXPECT_EQ(get(ImgEdit::kStatusCode).i2(), 0);
    EXPECT_EQ(edit->view().page()->width(), 1240);
    EXPECT_NE(edit->view().notice().find("文件已损坏"), std::string::npos);
    // A rotation has to be refused. A save may return quietly, since no change is held, or throw;
    // if it throws, the number must be the one for a damaged file.
    for (DispId change : {ImgEdit::kRotateLeft, ImgEdit::kSave}) {
        try {
            call(change);
            if (change != ImgEdit::kSave) ADD_FAILURE() << "rotation taken";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), vberr::InvalidFileFormat);
        }
    }
    EXPECT_FALSE(get(ImgEdit::kImageModified).boolValue());
    EXPECT_EQ(imaging::test::readBytes(dir / "cut.tif"), cut);
    // The readable pages still print.
    call(ImgEdit::kPrintImage, {Variant(1), Variant(std::int32_t(readable))});
    // A default-constructed directory iterator is the end, so this counts the files: one job, one
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "printed"), {}), 1);
}

TEST_P(ImgEditTest, FocusAndCloseAreReported) {
    open(dir / "doc.tif");
    ui->setFocus("View");
    EXPECT_EQ(sink->count(ImgEdit::kEvGotFocus), 1);
    forms::app().clearFocus();
    EXPECT_EQ(sink->count(ImgEdit::kEvLostFocus), 1);
    // TearDown unloads the form again, after the count has been checked.
    form->unload();
    EXPECT_EQ(sink->count(ImgEdit::kEvClose), 1);
}

// The painted face: the viewport's pixels, the line of the drawing tool in its
// colour and the notice of a damaged file.
TEST_P(ImgEditTest, ThePaintedFaceShowsViewportLineAndNotice) {
    if (GetParam() != Face::Headless) GTEST_SKIP() << "the Qt face draws through Qt";
    put(ImgEdit::kZoom, Variant(50.0f));
    // The value 2 selects scale-to-gray, which takes effect because the page is reduced to 50 %.
    put(ImgEdit::kDisplayScaleAlgorithm, Variant(std::int32_t(2)));
    open(dir / "doc.tif");
    put(ImgEdit::kAnnotationLineColor, Variant(std::int32_t(255)));
    put(ImgEdit::kAnnotationType, Variant(std::int32_t(1)));
    // A level line at y = 300 from x = 100 to 400, so the pixel (250, 300) checked below lies in
    // its middle.
    ui->drag("View", twips(100, 300), twips(400, 300));
    forms::Image shown(640, 480);
    forms::SoftwarePainter painter(shown);
    edit->site().paintContent(painter);
    // renderViewport leaves out the line, so the comparison uses (50, 50), a point far from it.
    const forms::Image viewport = edit->view().renderViewport();
    EXPECT_EQ(shown.pixel(50, 50), viewport.pixel(50, 50));
    // An OLE colour keeps red in its lowest byte, so 255 turns into 0xFFFF0000 as ARGB.
    EXPECT_EQ(shown.pixel(250, 300), 0xFFFF0000u);  // red: 255 as an OLE colour
    EXPECT_TRUE(painter.texts().empty());

    auto whole = imaging::test::readBytes(dir / "doc.tif");
    imaging::test::writeBytes(dir / "cut.tif", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    put(ImgEdit::kImage, Variant((dir / "cut.tif").string()));
    call(ImgEdit::kDisplay);
    // A new painter starts with an empty list of texts, so the single text found is the notice
    // from this pass.
    forms::SoftwarePainter again(shown);
    edit->site().paintContent(again);
    ASSERT_EQ(again.texts().size(), 1u);
    EXPECT_NE(again.texts()[0].text.find("其余页无法读取"), std::string::npos);
}

// A host may keep the surface in its form after it let the control go.
TEST_P(ImgEditTest, ASurfaceThatOutlivesTheControlStillResizesAndCloses) {
    open(dir / "doc.tif");
    // Gives up the test's reference to the control while `surface` and the form keep the surface
    // alive.
    edit = nullptr;
    surface->move(0, 0, 300 * kTpp, 200 * kTpp);
    // The input still reaches the view, but its handlers must no longer lead to the control; the
    // sink, which is still there, has to stay empty.
    ui->drag("View", twips(10, 10), twips(50, 60));
    form->unload();
    EXPECT_EQ(sink->count(ImgEdit::kEvClose), 0);
    EXPECT_EQ(sink->count(ImgEdit::kEvMouseDown), 0);
}

TEST_P(ImgEditTest, SavingAsTiffWritesTheHeldTurnAndLeavesTheWorkingFile) {
    const auto original = imaging::test::readBytes(dir / "doc.tif");
    open(dir / "doc.tif", 4);
    call(ImgEdit::kRotateLeft);
    // With just a path given, the document is written as a TIFF.
    call(ImgEdit::kSaveAs, {Variant((dir / "copy.tif").string())});
    EXPECT_EQ(imaging::test::readBytes(dir / "doc.tif"), original);
    // The copy got the turn but doc.tif did not, so the change still counts as unsaved.
    EXPECT_TRUE(get(ImgEdit::kImageModified).boolValue());
    auto copy = imaging::TiffDocument::open(dir / "copy.tif");
    auto doc = imaging::TiffDocument::open(dir / "doc.tif");
    ASSERT_EQ(copy->pageCount(), 5);
    // Page 4 has index 3, and a turn to the left equals 270 degrees clockwise.
    EXPECT_TRUE(imaging::test::samePixels(copy->decode(3), doc->decode(3).rotated(imaging::QuarterTurn::Cw270)));
    // A page without a turn must go into the copy with its compressed data unchanged.
    EXPECT_EQ(imaging::test::rawStrips(dir / "copy.tif", 0), imaging::test::rawStrips(dir / "doc.tif", 0));
}

INSTANTIATE_TEST_SUITE_P(Faces, ImgEditTest, ::testing::Values(Face::Headless, Face::Qt),
                         [](const auto& p) { return p.param == Face::Qt ? "Qt" : "Headless"; });

// The Qt face: real Qt mouse input on the page reaches the model and its events, and
// the Qt scroll bars scroll the model.
TEST(QtFace, QtInputAndScrollBarsDriveTheModel) {
    kt::qt::QtBackend& backend = kt::qt::QtBackend::install();
    qt::registerFace();
    TempDir dir;
    imaging::test::writeTiff(dir / "doc.tif", {FixturePage{.width = 1240, .height = 1754, .dpi = 150}});
    Ref<ImgEdit> edit(new ImgEdit);
    Ref<Sink> sink(new Sink);
    edit->advise(sink);
    auto form = forms::Form::create("frmQtFace");
    form->adopt(edit->userControl());
    edit->userControl()->move(0, 0, 640 * kTpp, 480 * kTpp);
    form->show();
    edit->setImage((dir / "doc.tif").string());
    edit->Display();

    // The lookup starts at the site's widget. The first child that is not a scroll bar is the
    // face, and the bars are its own children.
    QWidget* site = backend.widgetOf(edit->site());
    ASSERT_NE(site, nullptr);
    QScrollBar* vertical = nullptr;
    QWidget* face = nullptr;
    for (QWidget* w : site->findChildren<QWidget*>()) {
        if (auto* bar = qobject_cast<QScrollBar*>(w); bar && bar->orientation() == Qt::Vertical) vertical = bar;
        if (!qobject_cast<QScrollBar*>(w) && !face) face = w;
    }
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(vertical->isVisible());
    // No zoom is set in this test, so the limit also shows that the control starts at 100 %.
    EXPECT_EQ(vertical->maximum(), 1754 - 480);

    // Setting the value from outside acts like the user's hand: it goes through userScrollTo and
    // raises one scroll event.
    vertical->setValue(300);
    EXPECT_EQ(edit->view().scrollY(), 300);
    EXPECT_EQ(sink->count(ImgEdit::kEvScroll), 1);
    // The other direction: the model tells its listener, which moves the bar. The vertical
    // position of 120 stays in force for the mouse test below.
    edit->view().scrollTo(0, 120);
    EXPECT_EQ(vertical->value(), 120);

    // The face follows the site's size, and so do the scroll bars' ranges.
    edit->userControl()->move(0, 0, 640 * kTpp, 400 * kTpp);
    // Lets Qt deliver pending resize events before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(face->size(), QSize(640, 400));
    EXPECT_EQ(vertical->maximum(), 1754 - 400);

    // Sent to the face, which has no mouse handlers; the events count as delivered once they have
    // passed up to the site and into the model.
    QTest::mousePress(face, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseRelease(face, Qt::LeftButton, {}, QPoint(300, 220));
    ASSERT_EQ(sink->count(ImgEdit::kEvMouseDown), 1);
    ASSERT_EQ(sink->count(ImgEdit::kEvMouseUp), 1);
    for (const auto& [id, args] : sink->events) {
        if (id == ImgEdit::kEvMouseDown) {
            EXPECT_EQ(args, (std::vector<int>{1, 0, 100 * kTpp, 200 * kTpp}));
        } else if (id == ImgEdit::kEvMouseUp) {
            EXPECT_EQ(args, (std::vector<int>{1, 0, 300 * kTpp, 220 * kTpp}));
        }
    }
    ASSERT_TRUE(edit->view().selection());
    // Without a drawing tool the drag leaves a selection. Its top is 200 + 120 = 320 because of
    // the scroll position, and its size is 200 x 20.
    EXPECT_EQ(*edit->view().selection(), (forms::Rect{100, 320, 200, 20}));
    form->unload();
    // Widgets released through deleteLater wait for an event loop that this test does not run, so
    // their deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The viewport shows exactly the page's pixels at 200 % (each one twice), and a
// reduced 1-bit page in gray levels with scale-to-gray.
TEST(RegionRender, EnlargedPagesReplicateAndReducedOnesTurnGray) {
    TempDir dir;
    imaging::test::writeTiff(dir / "p.tif", {FixturePage{.width = 400, .height = 300, .seed = 7}});
    const imaging::Image page = imaging::TiffDocument::open(dir / "p.tif")->decode(0);
    // The odd offsets start the view in the middle of a doubled pixel: columns 101 and 102 come
    // from source columns 50 and 51, so an error of one pixel in the clip offset shows.
    const forms::Image view = renderRegion(page, 2.0, DisplayScaling::Plain, 101, 57, 320, 200);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 320; x += 5) {
            // Integer division undoes the doubling. The largest source position read is (208,
            // 126), inside the 400 x 300 page.
            l_uint32 black = 0;
            pixGetPixel(page.pix(), (101 + x) / 2, (57 + y) / 2, &black);
            ASSERT_EQ(view.pixel(x, y), black ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
    // At a quarter the page measures 100 x 75, less than the 120 x 90 asked for, which leaves a
    // margin to check.
    const forms::Image gray = renderRegion(page, 0.25, DisplayScaling::ScaleToGray, 0, 0, 120, 90);
    std::set<std::uint32_t> levels;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) levels.insert(gray.pixel(x, y));
    // Plain black and white would give two levels, so more than two proves that gray was produced.
    EXPECT_GT(levels.size(), 2u);
    EXPECT_EQ(gray.pixel(110, 80), 0xFF808080u);  // beyond the page
}

}  // namespace
}  // namespace kt::imgedit
