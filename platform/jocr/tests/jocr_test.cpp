// Tests of the OCR component: band cuts, line tidying, the export formats, and the
// control driven by dispatch id on real pages of the feeder's sample sheets.
//
// Contents:
//   bandCuts, tidyLine, characterErrorRate   - tables of cases
//   formatExport                - each format's own rules; RTF read back by Writer
//   TWIJOcr                     - the call sequences of the area and page paths, the
//                                 page count and current page, the engine pool reused,
//                                 events handled while a page is read, registration,
//                                 bad input (blank, noise, missing traineddata, bad
//                                 calls, a folder that cannot be written), the face
//                                 (the page with its line boxes and its text)
//   accuracy                    - the feeder's sheets read as the tesseract command reads them
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/codepage.h"
#include "common/fileio.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "fixtures.h"
#include "enginepool.h"
#include "errorrate.h"
#include "exportformats.h"
#include "jocrctrl.h"
#include "platform/forms/site.h"
#include "ocrerror.h"
#include "pagereader.h"
#include "platform/picture/pictureobject.h"

namespace kt::jocr {
namespace {

namespace fs = std::filesystem;
using imaging::test::runCommand;

// KT_BINARY_DIR must expand to a string literal, because the path is joined to it by the
// preprocessor's literal concatenation.
const fs::path kSheets = KT_BINARY_DIR "/share/scan-sheets";
// Where the second line of sheet-01 lies.
constexpr Region kLine{200, 570, 2100, 75};

// pixDestroy takes the address of the pointer and sets it to null. Here that is the parameter's
// own copy, which is enough because unique_ptr forgets its pointer itself.
struct PixFree {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// pixRead reports a missing or unreadable file by returning null. Throwing here ends the test with
// the sheet's name instead of a null picture reaching Leptonica later.
PixPtr readSheet(const std::string& name) {
    PixPtr p(pixRead((kSheets / name).c_str()));
    if (!p) throw std::runtime_error("no sample sheet " + name);
    return p;
}

// The box only describes the cut, so it is destroyed here, while the clipped picture is a new Pix
// that the caller owns. The source picture stays untouched.
PixPtr clip(Pix* pix, int x, int y, int w, int h) {
    Box* b = boxCreate(x, y, w, h);
    PixPtr out(pixClipRectangle(pix, b, nullptr));
    boxDestroy(&b);
    return out;
}

// Writes `pix` as a BMP file, as the scan controls hand areas and pages over.
fs::path writeBmp(Pix* pix, const fs::path& path) {
    // Leptonica allocates the buffer, so it goes back through lept_free. The string is built with
    // an explicit size because BMP data holds zero bytes.
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemBmp(&data, &size, pix) != 0) throw std::runtime_error("bmp");
    test::writeFile(path, std::string(reinterpret_cast<char*>(data), size));
    lept_free(data);
    return path;
}

// ---- band cuts ----------------------------------------------------------------

// Rows of `height` with ink 10 in each run; `shortRuns` of ink 2 (a short line).
std::vector<int> rowsOf(std::initializer_list<std::pair<int, int>> inkRuns, int height,
                        std::initializer_list<std::pair<int, int>> shortRuns = {}) {
    // Runs are half open: {10, 30} fills rows 10 to 29. Short runs are written last, so they would
    // win where the two lists overlap.
    std::vector<int> rows(static_cast<size_t>(height), 0);
    for (auto [s, e] : inkRuns)
        for (int y = s; y < e; ++y) rows[static_cast<size_t>(y)] = 10;
    for (auto [s, e] : shortRuns)
        for (int y = s; y < e; ++y) rows[static_cast<size_t>(y)] = 2;
    return rows;
}

// Covers where a page may be cut. The table has gaps of ten rows, each with its rule in the
// middle. Ruled, only the cut at 85 is left, with three rows above and three below, although six
// bands are allowed. Unruled, every gap is cut at its middle, as 25 for the gap from 20 to 30.
TEST(BandCuts, Cases) {
    // Six table rows of 20 with a rule in every gap between them.
    std::vector<bool> ruled(200, false);
    for (int y : {25, 55, 85, 115, 145}) ruled[static_cast<size_t>(y)] = true;
    const std::vector<int> table = rowsOf({{0, 20}, {30, 50}, {60, 80}, {90, 110}, {120, 140}, {150, 170}}, 200);
    EXPECT_EQ(bandCuts(table, 8, 6, ruled), (std::vector<int>{0, 85, 200})) << "a table in groups of three rows";
    EXPECT_EQ(bandCuts(table, 8, 6), (std::vector<int>{0, 25, 55, 85, 115, 145, 200})) << "the same rows unruled";

    // In the table of cases, ink 2 counts as a short line because it is below a third of the usual
    // 10. For two bands out of four equal lines, 40 of the 80 inked rows lie above the gap from 50
    // to 60, so the cut falls at 55.
    struct Case {
        const char* what;
        std::vector<int> rows;
        unsigned bands;
        std::vector<int> cuts;
    } cases[] = {
        {"blank page", rowsOf({}, 100), 4, {}},
        {"one band wanted", rowsOf({{10, 30}, {50, 70}}, 100), 1, {0, 100}},
        {"two lines, two bands: cut in the middle of the gap", rowsOf({{10, 30}, {50, 70}}, 100), 2, {0, 40, 100}},
        {"gaps narrower than the minimum stay inside a line", rowsOf({{10, 20}, {23, 30}, {50, 70}}, 100), 4, {0, 40, 100}},
        {"a thin stretch (a rule) is never cut off", rowsOf({{10, 30}, {40, 42}, {52, 72}}, 100), 4, {0, 100}},
        {"a short line stays with the line before it",
         rowsOf({{0, 20}, {60, 80}, {90, 110}}, 120, {{30, 50}}), 4, {0, 55, 85, 120}},
        {"a short first line stays with the line after it",
         rowsOf({{30, 50}, {60, 80}}, 100, {{0, 20}}), 4, {0, 55, 100}},
        {"four equal lines into two bands", rowsOf({{0, 20}, {30, 50}, {60, 80}, {90, 110}}, 120), 2, {0, 55, 120}},
        {"never more bands than wanted", rowsOf({{0, 20}, {30, 50}, {60, 80}, {90, 110}}, 120), 3, {0, 55, 85, 120}},
    };
    // Every case uses a minimum gap of 8 rows, so the gap of 3 between rows 20 and 23 is no place
    // to cut, while the gap from 30 to 50 is cut at 40.
    for (const Case& c : cases) EXPECT_EQ(bandCuts(c.rows, 8, c.bands), c.cuts) << c.what;
}

// A space goes only if both neighbours are Chinese. The one before the ASCII colon stays, as do
// those around 2026, and spaces at the end of the line are dropped.
TEST(TidyLine, SpacesBetweenChineseCharactersGo) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"各 部 门 、 各 直属 单位 :", "各部门、各直属单位 :"},
        {"Total: CNY 22,560.00", "Total: CNY 22,560.00"},
        {"截至 2026 年", "截至 2026 年"},
        {"联系人 : 王 丽华   ", "联系人 : 王丽华"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tidyLine(c.in), c.out) << c.in;
}

// The first argument is the reference, and its length divides the number of edits: one wrong
// character of four gives 0.25, two missing give 0.5. An empty reference with something read gives
// 1.0. The wide space and the line break in the first pair cost nothing.
TEST(ErrorRate, CountsEditsWithoutWhiteSpace) {
    EXPECT_DOUBLE_EQ(characterErrorRate("各部门　各直属单位", "各部门 各直属单位\n"), 0.0);
    EXPECT_DOUBLE_EQ(characterErrorRate("abcd", "abxd"), 0.25);
    EXPECT_DOUBLE_EQ(characterErrorRate("abcd", "ab"), 0.5);
    EXPECT_DOUBLE_EQ(characterErrorRate("", "x"), 1.0);
}

// ---- export formats -------------------------------------------------------------

const std::vector<PageLines> kPages = {{"关于开展档案数字化工作的通知", "Total: CNY 22,560.00, \"VAT\" included"},
                                       {"第二页 <b>&", "𠀀 {x} \\"}};

// Line numbers start again at 1 on each page. A field with a comma or a quote is put in quotes and
// its own quotes are doubled, while the backslash and the angle brackets stay as they are.
TEST(ExportFormats, CsvQuotesAsRfc4180) {
    const std::string csv = formatExport(kPages, ExportFormat::Csv);
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF页码,行号,文本\r\n"
              "1,1,关于开展档案数字化工作的通知\r\n"
              "1,2,\"Total: CNY 22,560.00, \"\"VAT\"\" included\"\r\n"
              "2,1,第二页 <b>&\r\n"
              "2,2,𠀀 {x} \\\r\n");
}

// RTF writes a character as a signed 16-bit number followed by a substitute for old readers, here
// "?". U+20000 is the pair D840 DC00: 55360 - 65536 = -10176 and 56320 - 65536 = -9216. Braces and
// backslashes must be escaped since they are RTF's own syntax.
TEST(ExportFormats, RtfEscapesEveryNonAsciiCharacter) {
    const std::string rtf = formatExport(kPages, ExportFormat::Rtf);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\u20851?\\u20110?"), std::string::npos);  // 关于
    EXPECT_NE(rtf.find("\\u-10176?\\u-9216?"), std::string::npos);  // U+20000 as a surrogate pair
    EXPECT_NE(rtf.find("\\{x\\} \\\\"), std::string::npos);
    EXPECT_NE(rtf.find("\\page"), std::string::npos);
    for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
    // The same pages with these options run on without a page break, so \page may not occur even
    // once.
    const std::string runOn = formatExport(kPages, ExportFormat::Rtf, {0, 1});
    EXPECT_EQ(runOn.find("\\page"), std::string::npos);
}

TEST(ExportFormats, HtmlHasOneSectionPerPage) {
    const std::string html = formatExport(kPages, ExportFormat::Html);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"page-2\">\n<h2>第 2 页</h2>\n<p>第二页 &lt;b&gt;&amp;</p>"), std::string::npos);
    size_t sections = 0;
    // Stepping one past each match keeps find from returning the same section for ever.
    for (size_t at = 0; (at = html.find("<section", at)) != std::string::npos; ++at) ++sections;
    EXPECT_EQ(sections, 2u);
}

TEST(ExportFormats, TextIsInTheAnsiCodePage) {
    ::setenv("KT_ACP", "GBK", 1);
    // The code page is taken from KT_ACP, so the variable has to be set before this call. U+20000
    // has no place in GBK, and the checks below leave open what becomes of it.
    const std::string txt = formatExport(kPages, ExportFormat::Text);
    ::unsetenv("KT_ACP");
    EXPECT_EQ(txt.substr(0, 4), "\xB9\xD8\xD3\xDA");  // 关于 in GBK
    // A page ends with its last line's CR LF, then a form feed on a line of its own leads to the
    // next page.
    EXPECT_NE(txt.find("\r\n\f\r\n"), std::string::npos);
}

// ---- the control ----------------------------------------------------------------

class JOcrTest : public ::testing::Test {
protected:
    // Declared before the control, so it is destroyed after it: the folder with the picture files
    // outlives the control that was given them.
    test::TempRoot root;
    Ref<TWIJOcr> ocr{new TWIJOcr};

    // Calls go through invoke with a dispatch id, the way a host drives the control, so the tests
    // cover the conversion of arguments as well as the work behind it.
    Variant call(DispId id, std::vector<Variant> args = {}) {
        return ocr->invoke(id, InvokeKind::Method, Args(args));
    }
    Variant get(DispId id) { return ocr->invoke(id, InvokeKind::PropertyGet, {}); }
    void put(DispId id, Variant v) {
        std::vector<Variant> args{std::move(v)};
        ocr->invoke(id, InvokeKind::PropertyPut, Args(args));
    }
    // Pictures take the whole way through a BMP file and loadPicture. Within one test a repeated
    // name overwrites the earlier file.
    Variant picture(Pix* pix, const std::string& name) {
        return Variant(picture::loadPicture(writeBmp(pix, root.dir("tmp") / name).string()));
    }
    // Narrows to 16 bits, so values must stay at or below 32767; the sheets' pixel sizes do.
    static Variant i2(int v) { return Variant(std::int16_t(v)); }
    // The second line of the first sheet, as an area bitmap: a picture object.
    Variant linePicture(const std::string& name) {
        PixPtr sheet = readSheet("sheet-01.tif");
        PixPtr line = clip(sheet.get(), kLine.left, kLine.top, kLine.width, kLine.height);
        return picture(line.get(), name);
    }
    // A new job of `pages` pages whose first is the line.
    void startWithLine(int pages) {
        // The order matters: a new job sets the page count to 0, and SetPicture refuses a page
        // beyond the count, so the count has to be put in between.
        call(TWIJOcr::kNewJob);
        put(TWIJOcr::kPageCount, i2(pages));
        call(TWIJOcr::kSetPicture, {i2(1), linePicture("~Ktline.bmp")});
    }
    // The area tests pass mode 0 and the whole-page tests mode 1. The rectangle starts at the top
    // left corner of the picture.
    void region(int w, int h, int mode) {
        call(TWIJOcr::kSetRegion, {i2(0), i2(0), i2(w), i2(h), i2(0), i2(5103), i2(mode)});
    }
};

// Walks the area path from a new job to the text. SetPicture alone already sets the image size and
// the current page, before anything is recognised.
TEST_F(JOcrTest, AreaPathReadsOneLine) {
    startWithLine(1);
    EXPECT_EQ(get(TWIJOcr::kImageWidth).i4(), 2100);
    EXPECT_EQ(get(TWIJOcr::kImageHeight).i4(), 75);
    EXPECT_EQ(get(TWIJOcr::kCurrentPage).i2(), 1);
    region(2100, 75, 0);
    call(TWIJOcr::kRecognize);
    const std::string text = call(TWIJOcr::kGetText, {i2(1)}).toUtf8();
    // The expected line has 40 characters, so a rate below 0.1 allows three edits (0.075) but not
    // four.
    EXPECT_LT(characterErrorRate("为进一步提高公文办理效率，推进档案管理规范化、信息化建设，经研究决定，自即日起在", text), 0.1)
        << text;
    EXPECT_EQ(text.find("\r\n"), std::string::npos) << "one line gives one line";
    // Taking the pages away also takes the current page back to 0.
    put(TWIJOcr::kPageCount, i2(0));
    EXPECT_EQ(get(TWIJOcr::kPageCount).i2(), 0);
    EXPECT_EQ(get(TWIJOcr::kCurrentPage).i2(), 0);
}

TEST_F(JOcrTest, AnEngineForEveryAreaReusesThePool) {
    const Variant pic = linePicture("~Kt5.bmp");
    // Each call makes a control of its own and lets it go at the end, so only the shared pool can
    // carry engines from one reading to the next. No region is set, which Recognize accepts.
    auto readArea = [&] {
        Ref<TWIJOcr> area(new TWIJOcr);
        std::vector<Variant> none;
        area->invoke(TWIJOcr::kNewJob, InvokeKind::Method, Args(none));
        std::vector<Variant> one{i2(1)};
        area->invoke(TWIJOcr::kPageCount, InvokeKind::PropertyPut, Args(one));
        std::vector<Variant> set{i2(1), pic};
        area->invoke(TWIJOcr::kSetPicture, InvokeKind::Method, Args(set));
        area->invoke(TWIJOcr::kRecognize, InvokeKind::Method, Args(none));
        std::vector<Variant> sel{i2(1)};
        return area->invoke(TWIJOcr::kGetText, InvokeKind::Method, Args(sel)).toUtf8();
    };
    const std::string first = readArea();
    // The pool belongs to the whole process and earlier tests may have started engines in it. The
    // count is therefore taken after a first reading and compared later, not expected to be a
    // fixed number.
    const unsigned engines = EnginePool::shared().started(configuredLanguages());
    EXPECT_GE(engines, 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readArea(), first);
    EXPECT_EQ(EnginePool::shared().started(configuredLanguages()), engines) << "no engine started again";
}

// Reads the upper part of a sheet with up to four engines at once. The callback runs on the
// calling thread, so a plain int counts its calls without a lock.
TEST(PageReader, TheCallerKeepsHandlingEventsWhileBandsAreRead) {
    PixPtr sheet = readSheet("sheet-01.tif");
    PixPtr top = clip(sheet.get(), 0, 0, 2480, 1300);
    int pumped = 0;
    ReadOptions options{configuredLanguages(), 4, [&] { ++pumped; }};
    const PageText text = readText(top.get(), {0, 0, 2480, 1300}, Layout::Page, options);
    EXPECT_GT(pumped, 0);
    // A fatal check, because front() and back() below need lines to exist. The first and last line
    // then show that the bands were put together in page order, whichever was finished first.
    ASSERT_GE(text.lines.size(), 5u);
    // Reading order is the page's, across the bands.
    EXPECT_NE(text.lines.front().find("通知"), std::string::npos) << text.lines.front();
    EXPECT_NE(text.lines.back().find("电子文件"), std::string::npos) << text.lines.back();
}

TEST(Server, RegistersAndCreatesByProgId) {
    test::TempRoot root;
    ASSERT_EQ(test::registerServerFile(test::serverFile("ktjocr.so")), kt::S_OK);
    Ref<Dispatch> ocr = createObject("FujitsuTWI.JOcrCtrl.1");
    ASSERT_TRUE(ocr);
    EXPECT_NE(dynamic_cast<forms::ControlSurface*>(ocr.get()), nullptr) << "a control a form can place";
    // The ids are written as plain numbers and not through the constants of TWIJOcr, so
    // renumbering a constant by mistake fails here. Callers that stored an id depend on it.
    struct Name {
        const char* name;
        DispId id;
    } names[] = {{"ImageWidth", 1}, {"ImageHeight", 2}, {"ExportFormat", 7}, {"RtfFontSize", 15},
                 {"RtfPageLayout", 16}, {"ExportPath", 21}, {"PageCount", 25}, {"CurrentPage", 26},
                 {"Export", 34}, {"SetRegion", 35}, {"NewJob", 38}, {"SetPicture", 42},
                 {"Recognize", 44}, {"GetText", 45}};
    for (const Name& n : names) EXPECT_EQ(ocr->getIdOfName(n.name), n.id) << n.name;
    EXPECT_EQ(test::registerServerFile(test::serverFile("ktjocr.so"), true), kt::S_OK);
}

// Follows two pages through one job: a page that is read, one that fails, a return to the first,
// and then the two ways of dropping texts.
TEST_F(JOcrTest, PagesKeepTheirTextsAndPicturesAcrossCalls) {
    PixPtr sheet = readSheet("sheet-01.tif");
    PixPtr top = clip(sheet.get(), 0, 0, 2480, 700);
    // A new 1-bit Pix is all zeros, which is white, so this page holds no ink.
    PixPtr blank(pixCreate(800, 400, 1));
    call(TWIJOcr::kNewJob);
    put(TWIJOcr::kPageCount, i2(2));
    const Variant page1 = picture(top.get(), "~Kt2.bmp");
    call(TWIJOcr::kSetPicture, {i2(1), page1});
    region(2480 - 3, 700 - 3, 1);
    call(TWIJOcr::kRecognize);
    const std::string text1 = call(TWIJOcr::kGetText, {i2(0)}).toUtf8();
    EXPECT_NE(text1.find("\r\n"), std::string::npos) << text1;
    EXPECT_LT(characterErrorRate("关于开展2026年度档案数字化工作的通知各部门、各直属单位：为进一步提高公文办理效率，推进档案管理"
                                 "规范化、信息化建设，经研究决定，自即日起在全单位范围内开展纸质档案数字化工作。现将有关事项"
                                 "通知如下。",
                                 text1),
              0.1)
        << text1;

    // A page the engine cannot read raises an error, and the run can go on.
    call(TWIJOcr::kSetPicture, {i2(2), picture(blank.get(), "~Kt3.bmp")});
    // Setting a picture makes its page the current one, and GetText(0) below then answers for that
    // page.
    EXPECT_EQ(get(TWIJOcr::kCurrentPage).i2(), 2);
    region(800 - 3, 400 - 3, 1);
    try {
        call(TWIJOcr::kRecognize);
        // Reached only if no error was raised. It records the failure without throwing, so the
        // handler below is not entered by it.
        ADD_FAILURE() << "a blank page was read";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), static_cast<long>(OcrErrorCode::Unreadable));
        EXPECT_NE(e.description.find("空白"), std::string::npos) << e.description;
    }
    // The failed page has an empty text; it does not show the text of page 1.
    EXPECT_EQ(call(TWIJOcr::kGetText, {i2(0)}).toUtf8(), "");

    // Showing page 1 again (its picture loaded anew) keeps its text.
    call(TWIJOcr::kSetPicture, {i2(1), page1});
    EXPECT_EQ(call(TWIJOcr::kGetText, {i2(0)}).toUtf8(), text1);

    // 0 then N keeps no texts; a new job drops everything.
    put(TWIJOcr::kPageCount, i2(0));
    // Going through 0 is what clears the pages: page 1 comes back with the same picture but
    // without its text.
    put(TWIJOcr::kPageCount, i2(2));
    call(TWIJOcr::kSetPicture, {i2(1), page1});
    EXPECT_EQ(call(TWIJOcr::kGetText, {i2(0)}).toUtf8(), "");
    call(TWIJOcr::kNewJob);
    EXPECT_EQ(get(TWIJOcr::kPageCount).i2(), 0);
    EXPECT_EQ(get(TWIJOcr::kImageWidth).i4(), 0);
}

// Checks what the face is given to draw: the picture, its size, the text lines and their boxes,
// first for a page that was read and then for one only set.
TEST_F(JOcrTest, TheFaceShowsTheCurrentPageWithItsLinesMarked) {
    PixPtr sheet = readSheet("sheet-01.tif");
    PixPtr top = clip(sheet.get(), 0, 0, 2480, 700);
    call(TWIJOcr::kNewJob);
    put(TWIJOcr::kPageCount, i2(2));
    call(TWIJOcr::kSetPicture, {i2(1), picture(top.get(), "~Kt4.bmp")});
    region(2480 - 3, 700 - 3, 1);
    call(TWIJOcr::kRecognize);
    const FaceContent& c = ocr->face().content();
    EXPECT_EQ(c.page, 1);
    EXPECT_EQ(c.pageCount, 2);
    EXPECT_EQ(c.pictureWidth, 2480);
    EXPECT_EQ(c.pictureHeight, 700);
    EXPECT_EQ(c.preview.width(), 2480);  // no taller than the face keeps: as it is
    std::string joined;
    // Joins the lines with CR LF between them, as GetText does, so the face and the caller can be
    // compared character by character.
    for (const auto& l : c.lines) joined += (joined.empty() ? "" : "\r\n") + l;
    EXPECT_EQ(joined, call(TWIJOcr::kGetText, {i2(0)}).toUtf8());
    // One box at least per line read, each inside the picture, in page order.
    ASSERT_GE(c.lineBoxes.size(), c.lines.size());
    for (const Region& r : c.lineBoxes) {
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.left + r.width, 2480);
        EXPECT_LE(r.top + r.height, 700);
    }
    // Boxes use the coordinates of the whole picture and not of a band, so the last one lies below
    // the first.
    EXPECT_LT(c.lineBoxes.front().top, c.lineBoxes.back().top);

    // A tall page is kept reduced; the next page shows with nothing read yet.
    call(TWIJOcr::kSetPicture, {i2(2), picture(sheet.get(), "~Kt5.bmp")});
    EXPECT_EQ(ocr->face().content().page, 2);
    // The reduced preview has exactly the face's height limit, whereas the 700 rows of page 1 fit
    // and kept their full width.
    EXPECT_EQ(ocr->face().content().preview.height(), OcrFace::kPreviewHeight);
    EXPECT_TRUE(ocr->face().content().lines.empty());
    // The face is the control's view, in its surface.
    ASSERT_EQ(ocr->userControl()->controls().size(), 1u);
    auto* site = dynamic_cast<forms::Site*>(ocr->userControl()->controls().front().get());
    ASSERT_NE(site, nullptr);
    // Compares addresses: the surface must show the very object that face() returns, not a second
    // one.
    EXPECT_EQ(site->view(), &ocr->face());
}

// A quarter of the pixels are black, so the page does hold ink and the check for blank pages
// cannot catch it. It has to be refused because nothing legible comes out.
TEST_F(JOcrTest, NoiseIsNotText) {
    PixPtr noise(pixCreate(1200, 600, 1));
    // The fixed seed gives the same noise on every run and platform, as the standard lays down the
    // sequence of mt19937.
    std::mt19937 rng(7);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1200; ++x)
            if (rng() % 4 == 0) pixSetPixel(noise.get(), x, y, 1);
    call(TWIJOcr::kNewJob);
    put(TWIJOcr::kPageCount, i2(1));
    call(TWIJOcr::kSetPicture, {i2(1), picture(noise.get(), "~Kt4.bmp")});
    region(1197, 597, 1);
    try {
        call(TWIJOcr::kRecognize);
        ADD_FAILURE() << "noise read as: " << call(TWIJOcr::kGetText, {i2(0)}).toUtf8();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), static_cast<long>(OcrErrorCode::Unreadable)) << e.description;
    }
}

// Each call must raise an error, and errorOf gives its number, with 0 standing for none.
TEST_F(JOcrTest, BadCallsRaiseClearErrors) {
    call(TWIJOcr::kNewJob);
    // Recognising with no page, a page out of range, a picture that is no picture.
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kRecognize); }), 0);
    put(TWIJOcr::kPageCount, i2(1));
    PixPtr blank(pixCreate(100, 100, 1));
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kSetPicture, {i2(2), picture(blank.get(), "a.bmp")}); }), 0);
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kSetPicture, {i2(1), Variant(std::int32_t(5))}); }), 0);
    // Starts with the BMP signature "BM" but has no valid header after it.
    test::writeFile(root.dir("tmp") / "junk.bmp", "BM no picture");
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kSetPicture, {i2(1), Variant((root.dir("tmp") / "junk.bmp").string())}); }),
              0);
    // The formats run from 0 to 3, so 4 is the first one refused.
    EXPECT_NE(test::errorOf([&] { put(TWIJOcr::kExportFormat, i2(4)); }), 0);
    EXPECT_NE(test::errorOf([&] { put(TWIJOcr::kPageCount, i2(-1)); }), 0);
}

TEST_F(JOcrTest, MissingTraineddataIsAClearError) {
    ::setenv("KT_OCR_LANG", "chi_sim+kt_missing", 1);
    // The job is set up without an error although a model is missing; the engine is needed only at
    // Recognize. The message has to name the file that is absent, not the one that is installed.
    startWithLine(1);
    try {
        call(TWIJOcr::kRecognize);
        ADD_FAILURE() << "recognised without traineddata";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), static_cast<long>(OcrErrorCode::EngineMissing));
        EXPECT_NE(e.description.find("kt_missing.traineddata"), std::string::npos) << e.description;
    }
    ::unsetenv("KT_OCR_LANG");
}

// Page 2 never gets a picture, so the exports also show how an unread page comes out. After that,
// exports that fail must leave the target as it was.
TEST_F(JOcrTest, ExportWritesAllPagesAtomically) {
    startWithLine(2);
    region(2100, 75, 0);
    call(TWIJOcr::kRecognize);
    const std::string text = call(TWIJOcr::kGetText, {i2(1)}).toUtf8();

    const fs::path out = root.dir("out");
    for (int format = 0; format < 4; ++format) {
        // The format's number picks the extension: 0 txt, 1 csv, 2 rtf, 3 htm.
        const fs::path target = out / ("result." + std::string(format == 0 ? "txt" : format == 1 ? "csv" : format == 2 ? "rtf" : "htm"));
        put(TWIJOcr::kExportFormat, i2(format));
        put(TWIJOcr::kExportPath, Variant(target.string()));
        call(TWIJOcr::kExport);
        EXPECT_TRUE(fs::is_regular_file(target)) << format;
    }
    // Page 1 gives its line and CR LF, the separator follows, and the unread page adds nothing
    // after it. In the CSV it has no row at all.
    EXPECT_EQ(fromAcp(test::readFile(out / "result.txt")), text + "\r\n\f\r\n");
    EXPECT_EQ(test::readFile(out / "result.csv"), "\xEF\xBB\xBF页码,行号,文本\r\n1,1," + text + "\r\n");

    // A folder that cannot be written: an error, and the old file stays whole.
    const fs::path locked = root.dir("locked");
    test::writeFile(locked / "old.txt", "old");
    // Without the write right no file can be created or renamed in the folder, though the old one
    // can still be read.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    put(TWIJOcr::kExportFormat, i2(0));
    put(TWIJOcr::kExportPath, Variant((locked / "old.txt").string()));
    const int hr = test::errorOf([&] { call(TWIJOcr::kExport); });
    // The rights come back before the checks, so the temporary root can be removed even if one of
    // them fails.
    fs::permissions(locked, fs::perms::owner_all);
    // Root may write in spite of the permissions, so the outcome is checked for other users only.
    if (::geteuid() != 0) {
        EXPECT_NE(hr, 0);
        EXPECT_EQ(test::readFile(locked / "old.txt"), "old");
        // A single entry means that no half-written helper file was left beside the old one.
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator{}), 1);
    }
    // A disk that fills up while the file is written: the same.
    test::writeFile(out / "result.htm.old", test::readFile(out / "result.htm"));
    // Only the write step fails, with the error of a full disk; 0 lets the other steps go ahead.
    iofault::setHook([](iofault::Step step) { return step == iofault::Step::Write ? ENOSPC : 0; });
    put(TWIJOcr::kExportFormat, i2(3));
    put(TWIJOcr::kExportPath, Variant((out / "result.htm").string()));
    const int full = test::errorOf([&] { call(TWIJOcr::kExport); });
    // Taken out before the checks, so that later writes reach the disk again.
    iofault::setHook(nullptr);
    EXPECT_NE(full, 0);
    EXPECT_EQ(test::readFile(out / "result.htm"), test::readFile(out / "result.htm.old"));

    put(TWIJOcr::kExportPath, Variant(""));
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kExport); }), 0);
    // The export does not create missing folders.
    put(TWIJOcr::kExportPath, Variant((out / "missing-folder" / "x.txt").string()));
    EXPECT_NE(test::errorOf([&] { call(TWIJOcr::kExport); }), 0);
}

TEST_F(JOcrTest, RtfOpensInWriter) {
    // The shell's command -v prints nothing for a program that is not installed.
    if (runCommand("command -v soffice").empty()) GTEST_SKIP() << "LibreOffice is not installed";
    const fs::path rtf = root.dir("rtf") / "result.rtf";
    test::writeFile(rtf, formatExport(kPages, ExportFormat::Rtf));
    // A profile of its own keeps the conversion apart from a LibreOffice already running and from
    // the user's settings.
    const fs::path profile = root.dir("lo-profile");
    // The converted file is written to the working directory, hence the cd into the folder of the
    // RTF file.
    runCommand("cd '" + rtf.parent_path().string() + "' && soffice -env:UserInstallation=file://" + profile.string() +
               " --headless --convert-to txt:Text result.rtf >/dev/null 2>&1");
    const std::string back = test::readFile(rtf.parent_path() / "result.txt");
    EXPECT_NE(back.find("关于开展档案数字化工作的通知"), std::string::npos) << back;
    EXPECT_NE(back.find("第二页 <b>&"), std::string::npos) << back;
}

// ---- accuracy against the command -------------------------------------------------

TEST_F(JOcrTest, TheFeedersSheetsReadAsTheCommandReadsThem) {
    // Same model, same page segmentation: the command's own reading is the bar.
    const std::string languages = configuredLanguages();
    for (const char* name : {"sheet-01", "sheet-02", "sheet-03"}) {
        const fs::path tif = kSheets / (std::string(name) + ".tif");
        PixPtr sheet = readSheet(tif.filename().string());
        call(TWIJOcr::kNewJob);
        put(TWIJOcr::kPageCount, i2(1));
        call(TWIJOcr::kSetPicture, {i2(1), picture(sheet.get(), std::string(name) + ".bmp")});
        // The region ends three pixels short of the picture on the right and at the bottom, as in
        // the other whole-page tests.
        region(pixGetWidth(sheet.get()) - 3, pixGetHeight(sheet.get()) - 3, 1);
        call(TWIJOcr::kRecognize);
        const std::string ours = call(TWIJOcr::kGetText, {i2(0)}).toUtf8();
        // Mode 3 is tesseract's fully automatic page segmentation. Its messages are discarded so
        // that only the text is compared.
        const std::string theirs = runCommand("tesseract '" + tif.string() + "' - -l " + languages + " --psm 3 2>/dev/null");
        const std::string truth = test::readFile(kSheets / (std::string(name) + ".txt"));
        const double ourRate = characterErrorRate(truth, ours), theirRate = characterErrorRate(truth, theirs);
        // If the command fails, its empty output has a rate of 1.0 and any reading of ours would
        // pass, so the bar itself is checked first.
        ASSERT_LT(theirRate, 0.5) << name << ": the command read nothing: " << theirs;
        // The margin of 0.005 is one more wrong character in 200.
        EXPECT_LE(ourRate, theirRate + 0.005) << name << " ours:\n" << ours << "\ncommand:\n" << theirs;
    }
}

}  // namespace
}  // namespace kt::jocr
