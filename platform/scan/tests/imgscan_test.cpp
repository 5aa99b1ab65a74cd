// The scan component driven by dispatch id as the scan controls drive it, on the
// SANE test backend and on the folder feeder with the sample sheets.
//
// Contents:
//   fixture             - a private data root, a 5-page document, the devices, tiffinfo/tiffsplit/tiffcmp
//   placement           - new document, append, insert and replace on both devices
//   failures            - jam, empty feeder, cover, I/O error, cancel, bad input: status and the old document
//   selection           - the scanner selection answered from the script of answers
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/testing/testroot.h"
#include "fixtures.h"
#include "imaging/tiffdocument.h"
#include "imgscan.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/label.h"
#include "platform/forms/ui.h"
#include "scandevice.h"

namespace kt::scan {
namespace {

using imaging::test::FixturePage;
using imaging::test::quoted;
using imaging::test::rawStrips;
using imaging::test::readBytes;
using imaging::test::runCommand;

// --- fixture ---------------------------------------------------------------------------

/// Runs a function for each event the scan component fires.
class EventSink : public Dispatch {
public:
    explicit EventSink(std::function<void(DispId, Args)> fn) : m_fn(std::move(fn)) {}
    // The sink is called by dispatch id, so it describes no members. The object is static because
    // a reference to it is returned.
    const TypeInfo& typeInfo() const override {
        static const TypeInfo t;
        return t;
    }
    // Hands the event on whatever the invoke kind is, and answers with an empty value.
    Variant invoke(DispId id, InvokeKind, Args args) override {
        m_fn(id, args);
        return {};
    }

private:
    std::function<void(DispId, Args)> m_fn;
};

// A feeder device is named by the prefix followed by its folder; isSane() tells the two kinds of
// device apart by that prefix.
const std::string kSampleFeeder = std::string(kFeederPrefix) + KT_BINARY_DIR "/share/scan-sheets";

// The test parameter is the device name, so each test runs once per device listed at the
// instantiation. Each run gets its own data root, document and component. A test sets properties
// by dispatch id, starts the scan, reads the status and then judges the file with the libtiff
// tools and by its raw bytes, not by what the component reports alone.
class ScanTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The folder drive_c of the data root is what the component sees as "C:\", so a test may
        // name a file either way.
        work = root.dir("drive_c") / "work";
        std::filesystem::create_directories(work);
        ::setenv("KT_SANE_OPTIONS", "read-return-value=Default;test-picture=Grid", 1);
        ::unsetenv("KT_SCANNER");
        // Seeds 1 to 5 and widths 64 to 68 make each page different, so a page that ends up in the
        // wrong place is noticed.
        std::vector<FixturePage> pages(5);
        for (int i = 0; i < 5; ++i) {
            pages[static_cast<std::size_t>(i)].seed = i + 1;
            pages[static_cast<std::size_t>(i)].width = 64 + static_cast<std::uint32_t>(i);
        }
        // Page 3 is 8-bit grey with LZW, unlike what a scan writes. Re-encoding the old pages
        // instead of copying them would change its strips.
        pages[2].bitsPerSample = 8;
        pages[2].photometric = PHOTOMETRIC_MINISBLACK;
        pages[2].compression = COMPRESSION_LZW;
        doc = work / "doc.tif";
        imaging::test::writeTiff(doc, pages);
        scan = Ref<ImgScan>(new ImgScan);
        // The application object outlives a single test, so boxes recorded earlier are dropped
        // before tests check that none was shown.
        forms::app().headless()->clearShown();
    }
    void TearDown() override { ::unsetenv("KT_SANE_OPTIONS"); }

    Variant get(DispId id) { return scan->invoke(id, InvokeKind::PropertyGet, {}); }
    void put(DispId id, Variant v) {
        Variant args[1] = {std::move(v)};
        scan->invoke(id, InvokeKind::PropertyPut, args);
    }
    /// Sets the members as the scan routines do and scans; returns the status.
    int scanInto(const std::string& path, int mode, int page, bool multiPage, int maxSheets = 0) {
        // Modes, as the placement cases show: 2 appends, or creates the file if there is none, 3
        // inserts before `page`, 4 replaces `page`. A `maxSheets` of 0 sets no limit. The scanner
        // is set to the test's parameter on each call, so tests that need another device set the
        // properties themselves. Members not set here, such as the file type or colour mode, keep
        // what an earlier put gave them.
        put(ImgScan::kScanTo, Variant(std::int32_t(1)));
        put(ImgScan::kMultiPage, Variant(multiPage));
        put(ImgScan::kImage, Variant(path));
        put(ImgScan::kPage, Variant(std::int32_t(page)));
        put(ImgScan::kPageOption, Variant(std::int32_t(mode)));
        put(ImgScan::kMaxSheets, Variant(std::int32_t(maxSheets)));
        put(ImgScan::kScanner, Variant(GetParam()));
        scan->invoke(ImgScan::kStartScan, InvokeKind::Method, {});
        return get(ImgScan::kStatusCode).i2();
    }

    // Counts pages with an outside tool by the heading tiffinfo prints for each directory.
    // Stepping `at` by one past a hit keeps find() from returning the same one again. Error output
    // is merged in so that a failure shows it.
    static int tiffinfoPages(const std::filesystem::path& p) {
        int status = 0;
        const std::string out = runCommand(KT_TIFFINFO " " + quoted(p) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        int n = 0;
        for (std::size_t at = 0; (at = out.find("TIFF Directory at offset", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    /// tiffcmp of page `a` of one file and page `b` of another, split with tiffsplit.
    static bool samePage(const std::filesystem::path& fa, int a, const std::filesystem::path& fb, int b) {
        // The folder is emptied first; pieces left from an earlier call could otherwise be taken
        // for pages of this one.
        const std::filesystem::path dir = fa.parent_path() / "split";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        int status = 0;
        runCommand("cd " + quoted(dir) + " && tiffsplit " + quoted(fa) + " a_ && tiffsplit " + quoted(fb) + " b_", &status);
        EXPECT_EQ(status, 0);
        // tiffsplit numbers its pieces with three letters, aaa, aab and so on. Page 3 of the first
        // file is thus "a_aac.tif". Only the last letter is varied, so the page must lie between 1
        // and 26.
        auto name = [](const char* prefix, int page) {
            std::string s = prefix;
            s += "aa";
            s += static_cast<char>('a' + page - 1);
            return s + ".tif";
        };
        runCommand("tiffcmp " + quoted(dir / name("a_", a)) + " " + quoted(dir / name("b_", b)) + " >/dev/null 2>&1",
                   &status);
        // tiffcmp compares the pages' tags and pixels, the raw strips the encoded bytes. Both must
        // agree, so a page that was decoded and compressed again can be told from one that was
        // copied. rawStrips() counts pages from 0, the parameters from 1.
        return status == 0 && rawStrips(fa, a - 1) == rawStrips(fb, b - 1);
    }

    // Declared first and so destroyed last: the component is released before its folder goes away.
    kt::test::TempRoot root;
    std::filesystem::path work, doc;
    Ref<ImgScan> scan;
};

// Searching backwards from position 0 can match at the very start only, so this tests for a
// leading prefix.
bool isSane(const std::string& device) { return device.rfind(kFeederPrefix, 0) != 0; }

// --- placement -------------------------------------------------------------------------

TEST_P(ScanTest, ANewDocumentHoldsEverySheetScanned) {
    const std::filesystem::path target = work / "~KT0001.tif";
    // Three sheets suit both devices: the sample folder holds three, and the test backend would go
    // on to ten without the limit.
    ASSERT_EQ(scanInto("C:\\work\\~KT0001.tif", 2, 1, true, 3), 0) << get(ImgScan::kStatusText).toUtf8();
    EXPECT_EQ(get(ImgScan::kStatusText).toUtf8(), "");
    EXPECT_EQ(get(ImgScan::kPageCount).i4(), 3);
    EXPECT_EQ(tiffinfoPages(target), 3);
    const std::string info = runCommand(KT_TIFFINFO " " + quoted(target));
    // Colour mode and resolution were not set, so these are the component's defaults: black and
    // white in G4 at 300 dpi.
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("300, 300 pixels/inch"), std::string::npos) << info;
    if (!isSane(GetParam())) {
        // The feeder's sheets arrive as they are.
        auto sheets = imaging::TiffDocument::open(KT_BINARY_DIR "/share/scan-sheets/sheet-02.tif");
        auto scanned = imaging::TiffDocument::open(target);
        // Comparing the second page checks the order of the sheets as well as their pixels.
        EXPECT_TRUE(imaging::test::samePixels(sheets->decode(0), scanned->decode(1)));
    }
}

TEST_P(ScanTest, PlacementModesMoveOnlyThePagesTheyMust) {
    struct Case {
        int mode, page, sheets;
        // Where each old page ends up (0: replaced), and where the scanned pages go.
        std::vector<int> oldTo;
        int firstScanned, pages;
    };
    // Case{3, 3, 2, ...} inserts two sheets before page 3: pages 1 and 2 stay, 3 to 5 become 5 to
    // 7, the new ones are 3 and 4, and the count is 5 + 2 = 7. Inserting at 6, one past the end,
    // equals appending. Appending pays no heed to the page given. Replacing keeps the count at 5.
    for (const Case& c : {Case{2, 3, 1, {1, 2, 3, 4, 5}, 6, 6}, Case{3, 3, 2, {1, 2, 5, 6, 7}, 3, 7},
                          Case{3, 1, 1, {2, 3, 4, 5, 6}, 1, 6}, Case{3, 6, 1, {1, 2, 3, 4, 5}, 6, 6},
                          Case{4, 3, 1, {1, 2, 0, 4, 5}, 3, 5}, Case{4, 5, 1, {1, 2, 3, 4, 0}, 5, 5}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " page " + std::to_string(c.page));
        const std::filesystem::path before = work / "before.tif";
        // Keeps the untouched document to compare with; the same copy restores it at the end of
        // each round, so the cases do not build on each other.
        std::filesystem::copy_file(doc, before, std::filesystem::copy_options::overwrite_existing);
        // The replace cases run with multi-page off, as one sheet takes the place of one page.
        ASSERT_EQ(scanInto(doc.string(), c.mode, c.page, c.sheets > 1 || c.mode != 4, c.sheets), 0)
            << get(ImgScan::kStatusText).toUtf8();
        EXPECT_EQ(tiffinfoPages(doc), c.pages);
        for (int old = 1; old <= 5; ++old) {
            const int to = c.oldTo[static_cast<std::size_t>(old - 1)];
            if (to) {
                EXPECT_TRUE(samePage(before, old, doc, to)) << "old page " << old << " as page " << to;
            }
        }
        auto scanned = imaging::TiffDocument::open(doc);
        for (int k = 0; k < c.sheets; ++k) {
            // The old pages are at most 68 pixels wide, so the width alone tells a scanned page
            // from an old one.
            EXPECT_GT(scanned->page(c.firstScanned - 1 + k).width, 1000u) << "scanned page " << c.firstScanned + k;
        }
        std::filesystem::copy_file(before, doc, std::filesystem::copy_options::overwrite_existing);
    }
}

// --- failures --------------------------------------------------------------------------

TEST_P(ScanTest, BadInputGivesAStatusAndLeavesTheDocumentAlone) {
    // The whole file is compared byte for byte, so even a rewrite that kept the same pages would
    // show.
    const std::vector<std::uint8_t> old = readBytes(doc);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // scan opens it.
    std::ofstream(work / "note.tif") << "not a TIFF";
    struct Case {
        // An empty device stands for the test's own parameter, so that the path, page or mode is
        // what fails.
        std::string path, device;
        int mode, page;
        ScanStatus status;
    };
    // The limits for five pages: inserting accepts up to 6, so 7 fails; replacing accepts 1 to 5,
    // so 0 and 6 fail. Mode 7 is no placement at all.
    for (const Case& c : {Case{doc.string(), "nosuch:0", 2, 1, ScanStatus::NoDevice},
                          Case{doc.string(), "feeder:/no/such/folder", 2, 1, ScanStatus::NoDevice},
                          Case{(work / "missing" / "new.tif").string(), "", 2, 1, ScanStatus::FileError},
                          Case{(work / "note.tif").string(), "", 2, 1, ScanStatus::FileError},
                          Case{doc.string(), "", 3, 7, ScanStatus::InvalidSetting},
                          Case{doc.string(), "", 4, 0, ScanStatus::InvalidSetting},
                          Case{doc.string(), "", 4, 6, ScanStatus::InvalidSetting},
                          Case{doc.string(), "", 7, 1, ScanStatus::InvalidSetting}}) {
        SCOPED_TRACE(c.path + " " + c.device + " mode " + std::to_string(c.mode));
        put(ImgScan::kScanner, Variant(c.device.empty() ? GetParam() : c.device));
        put(ImgScan::kImage, Variant(c.path));
        put(ImgScan::kPage, Variant(std::int32_t(c.page)));
        put(ImgScan::kPageOption, Variant(std::int32_t(c.mode)));
        scan->invoke(ImgScan::kStartScan, InvokeKind::Method, {});
        EXPECT_EQ(get(ImgScan::kStatusCode).i2(), static_cast<int>(c.status)) << get(ImgScan::kStatusText).toUtf8();
        EXPECT_FALSE(get(ImgScan::kStatusText).toUtf8().empty());
        EXPECT_EQ(readBytes(doc), old);
    }
    // Comes last because the file type stays set on the component and would make the cases above
    // fail for another reason.
    put(ImgScan::kFileType, Variant(std::int32_t(2)));  // only TIFF files are written
    EXPECT_EQ(scanInto(doc.string(), 2, 1, true), static_cast<int>(ScanStatus::InvalidSetting));
    EXPECT_EQ(readBytes(doc), old);
    // The missing parent folder must not be created on the way to the error.
    EXPECT_FALSE(std::filesystem::exists(work / "missing"));
    EXPECT_TRUE(forms::app().headless()->shown().empty()) << "no box headless";
}

TEST_P(ScanTest, SettingsAskedBeforeAScanAreTakenAsTheyStandHeadless) {
    put(ImgScan::kShowSetupBeforeScan, Variant(true));
    // Headless, the settings are not asked, so the grey set here must reach the scan unchanged.
    put(ImgScan::kColorMode, Variant(std::int32_t(ColorMode::Gray)));
    ASSERT_EQ(scanInto(doc.string(), 4, 2, false), 0) << get(ImgScan::kStatusText).toUtf8();
    auto scanned = imaging::TiffDocument::open(doc);
    EXPECT_EQ(scanned->pageCount(), 5);
    // page() counts from 0, so this is page 2, the one replaced. Grey pages are stored with
    // Deflate, since G4 can hold black and white only.
    EXPECT_EQ(scanned->page(1).type, imaging::PageType::Gray8);
    EXPECT_EQ(scanned->page(1).compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_TRUE(forms::app().headless()->shown().empty());
}

TEST_P(ScanTest, CancelInTheProgressWindowStopsTheScan) {
    const std::vector<std::uint8_t> old = readBytes(doc);
    // The script's user presses Cancel once the second sheet is in.
    std::vector<std::string> captions;
    // Stays -1 if no ScanDone event arrives, which the check below then reports.
    int done = -1;
    // The handler runs while StartScan is still at work: it finds the progress window among the
    // application's forms and clicks its button, as a host page would. The locals are captured by
    // reference, so they must live until the scan has returned.
    scan->advise(Ref<Dispatch>(new EventSink([&](DispId id, Args args) {
        if (id == ImgScan::kEvScanDone) done = args[0].i2();
        // The id is tested first, so the sheet number is read from the arguments of a PageDone
        // event only.
        if (id != ImgScan::kEvPageDone || args[0].i4() != 2) return;
        for (forms::Form* f : forms::app().forms()) {
            if (f->name() != "frmScanProgress" || !f->visible()) continue;
            forms::Ui ui(*f);
            captions.push_back(f->controlAs<forms::Label>("lblSheet").caption());
            ui.click("cmdCancel");
        }
    })));
    EXPECT_EQ(scanInto(doc.string(), 2, 1, true), static_cast<int>(ScanStatus::Cancelled));
    ASSERT_EQ(captions.size(), 1u) << "the progress window is shown while the sheets are read";
    EXPECT_EQ(captions[0].rfind("正在扫描第 2 页", 0), 0u) << captions[0];
    EXPECT_EQ(get(ImgScan::kStatusText).toUtf8(), "扫描已取消");
    EXPECT_EQ(done, static_cast<int>(ScanStatus::Cancelled)) << "ScanDone carries the status";
    // Two sheets had been read by then, so scanned pages must not touch the document before the
    // scan has succeeded.
    EXPECT_EQ(readBytes(doc), old);
    for (forms::Form* f : forms::app().forms()) EXPECT_FALSE(f->name() == "frmScanProgress" && f->visible());
}

TEST_P(ScanTest, ADeviceThatDisappearsEndsTheScan) {
    if (isSane(GetParam())) GTEST_SKIP() << "the feeder's folder goes away";
    // The test deletes its folder, so it works on a copy and leaves the sample sheets for other
    // tests.
    const std::filesystem::path folder = work / "tray";
    std::filesystem::create_directories(folder);
    for (const char* s : {"sheet-01.tif", "sheet-02.tif", "sheet-03.tif"})
        std::filesystem::copy_file(std::filesystem::path(KT_BINARY_DIR "/share/scan-sheets") / s, folder / s);
    const std::vector<std::uint8_t> old = readBytes(doc);
    scan->advise(Ref<Dispatch>(new EventSink([&](DispId id, Args) {
        // Goes away after the first sheet; on a later event remove_all finds nothing and does no
        // harm. The scan must report an I/O error rather than take the missing folder for an empty
        // feeder.
        if (id == ImgScan::kEvPageDone) std::filesystem::remove_all(folder);
    })));
    // Set directly, because scanInto() would put the sample feeder back.
    put(ImgScan::kScanner, Variant(std::string(kFeederPrefix) + folder.string()));
    put(ImgScan::kImage, Variant(doc.string()));
    scan->invoke(ImgScan::kStartScan, InvokeKind::Method, {});
    EXPECT_EQ(get(ImgScan::kStatusCode).i2(), static_cast<int>(ScanStatus::IoError));
    EXPECT_EQ(readBytes(doc), old);
}

// GoogleTest allows letters, digits and underscores in these names, so the device strings with
// their colons and slashes cannot serve.
INSTANTIATE_TEST_SUITE_P(Devices, ScanTest, ::testing::Values("test:0", kSampleFeeder),
                         [](const auto& p) { return isSane(p.param) ? "SaneTest" : "Feeder"; });

// Takes over the fixture but runs on the SANE test device alone, since its failures are brought
// about through the options of that backend.
class SaneFailureTest : public ScanTest {};

TEST_P(SaneFailureTest, DeviceFailuresGiveTheirStatusAndKeepTheOldPages) {
    const std::vector<std::uint8_t> old = readBytes(doc);
    struct Case {
        const char* value;
        ScanStatus status;
    };
    for (const Case& c : {Case{"SANE_STATUS_JAMMED", ScanStatus::Jammed}, Case{"SANE_STATUS_NO_DOCS", ScanStatus::NoPaper},
                          Case{"SANE_STATUS_COVER_OPEN", ScanStatus::CoverOpen},
                          Case{"SANE_STATUS_IO_ERROR", ScanStatus::IoError},
                          Case{"SANE_STATUS_CANCELLED", ScanStatus::Cancelled}}) {
        // One component serves all the cases, so the changed variable has to be read anew for each
        // scan.
        SCOPED_TRACE(c.value);
        ::setenv("KT_SANE_OPTIONS", (std::string("read-return-value=") + c.value).c_str(), 1);
        // Each failure is tried with append, insert and replace on an existing document, then on a
        // new one, which must not be left behind half written.
        for (int mode : {2, 3, 4}) {
            EXPECT_EQ(scanInto(doc.string(), mode, 2, mode != 4), static_cast<int>(c.status));
            EXPECT_EQ(readBytes(doc), old);
        }
        EXPECT_EQ(scanInto((work / "~KT0002.tif").string(), 2, 1, true), static_cast<int>(c.status));
        EXPECT_FALSE(std::filesystem::exists(work / "~KT0002.tif"));
    }
    ::setenv("KT_SANE_OPTIONS", "no-such-option=1", 1);
    // An option the device does not know counts as a bad setting, not as a device failure.
    EXPECT_EQ(scanInto(doc.string(), 2, 1, true), static_cast<int>(ScanStatus::InvalidSetting));
}

TEST_P(SaneFailureTest, TheFeederRunsEmptyAfterItsSheets) {
    // The test backend's feeder holds ten sheets; a multi-page scan takes them all.
    ASSERT_EQ(scanInto((work / "~KT0003.tif").string(), 2, 1, true), 0) << get(ImgScan::kStatusText).toUtf8();
    // Running out of paper after at least one sheet is the normal end with status 0; NoPaper is
    // for a feeder that gives nothing at the first read.
    EXPECT_EQ(tiffinfoPages(work / "~KT0003.tif"), 10);
}

INSTANTIATE_TEST_SUITE_P(Sane, SaneFailureTest, ::testing::Values("test:0"));

// --- selection -------------------------------------------------------------------------

TEST(ScanSelectionTest, TheChoiceComesFromTheScriptOfAnswers) {
    kt::test::TempRoot root;
    ::unsetenv("KT_SCANNER");
    Ref<ImgScan> scan(new ImgScan);
    auto& h = *forms::app().headless();
    h.clearShown();
    auto scanner = [&] { return scan->invoke(ImgScan::kScanner, InvokeKind::PropertyGet, {}).toUtf8(); };
    // With KT_SCANNER unset and nothing chosen, the component falls back on the sample feeder.
    EXPECT_EQ(scanner(), std::string(kFeederPrefix) + KT_BINARY_DIR "/share/scan-sheets");
    // The answers are used up in order, one for each selection shown: a device name, then 0 for a
    // dismissed menu, then 1 for the first item. Indexes count from 1 here.
    h.pushAnswers({std::string("test:1"), 0, 1});
    scan->invoke(ImgScan::kShowSelectScanner, InvokeKind::Method, {});
    EXPECT_EQ(scanner(), "test:1");
    // Checked after the first selection, before the next two add their own boxes.
    ASSERT_EQ(h.shown().size(), 1u);
    EXPECT_EQ(h.shown()[0].kind, forms::BoxKind::PopupMenu);
    EXPECT_NE(h.shown()[0].text.find("test:0"), std::string::npos) << h.shown()[0].text;
    EXPECT_NE(h.shown()[0].text.find("feeder:"), std::string::npos) << h.shown()[0].text;
    scan->invoke(ImgScan::kShowSelectScanner, InvokeKind::Method, {});  // dismissed: nothing changes
    EXPECT_EQ(scanner(), "test:1");
    scan->invoke(ImgScan::kShowSelectScanner, InvokeKind::Method, {});  // the first item
    EXPECT_EQ(scanner(), "test:0");
}

}  // namespace
}  // namespace kt::scan
