// The image administration control driven by dispatch id, as the scan
// controls drive it.

#include <fstream>
#include <limits>

#include "componentstest.h"
#include "fixtures.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging::test {
namespace {

// kStatus is read after the calls below: it holds the number of the error just raised, or 0 after
// a success. The page arguments of kDeletePages and kReplace count from 1.
constexpr DispId kImage = 4, kStatus = 5, kGetUniqueName = 101, kDelete = 103, kDeletePages = 109, kReplace = 111;

class ImgAdminTest : public ComponentsTest {
protected:
    // Both files hold the same five pages in opposite order. The page at index i of ~Kt0001.tif is
    // 60 + i wide, so a width tells which page is found where after an edit.
    void SetUp() override {
        ComponentsTest::SetUp();
        admin = createObject("AdminLibCtl.ImgAdmin");
        std::vector<FixturePage> pages(5);
        for (int i = 0; i < 5; ++i) {
            pages[static_cast<std::size_t>(i)].seed = i;
            pages[static_cast<std::size_t>(i)].width = 60 + static_cast<std::uint32_t>(i);
        }
        // One grey LZW page among the others makes the edits work on a document of mixed formats.
        // Index 2 is the middle of five, so the reversal leaves this page in place in ~Kt0002.tif.
        pages[2].bitsPerSample = 8;
        pages[2].photometric = PHOTOMETRIC_MINISBLACK;
        pages[2].compression = COMPRESSION_LZW;
        writeTiff(work / "~Kt0001.tif", pages);
        std::reverse(pages.begin(), pages.end());
        writeTiff(work / "~Kt0002.tif", pages);
    }
    std::int16_t status() { return get(admin, kStatus).i2(); }

    Ref<Dispatch> admin;
};

TEST_F(ImgAdminTest, ThePathPropertyChecksTheFileAndNeverRaises) {
    std::ofstream(work / "note.txt") << "not an image";
    struct Case {
        std::string path;
        std::int16_t status;
    };
    // An empty path and a TIFF named in either path style give 0. Something that exists but is no
    // TIFF gives 321, a folder included, and a missing file gives 53.
    for (const Case& c : {Case{"C:\\work\\~Kt0001.tif", 0}, Case{"", 0}, Case{(work / "~Kt0002.tif").string(), 0},
                          Case{"C:\\work\\note.txt", 321}, Case{"C:\\work\\missing.tif", 53}, Case{"C:\\work", 321}}) {
        SCOPED_TRACE(c.path);
        // This call is not wrapped in errorOf, so an automation error raised by the property would
        // fail the test.
        put(admin, kImage, Variant(c.path));
        // The path reads back as it was given, even when the check refused the file.
        EXPECT_EQ(get(admin, kImage).toUtf8(), c.path);
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(ImgAdminTest, UniqueNamesStartWithThePrefixAndAreReturnedWithoutTheFolder) {
    Variant folder("C:\\work");
    for (const char* ext : {"tif", "bmp"}) {
        std::string name = call(admin, kGetUniqueName, {Variant::byRef(&folder), Variant("~Kt"), Variant(ext)}).toUtf8();
        EXPECT_EQ(name.rfind("~Kt", 0), 0u) << name;
        // Both extensions have three letters, so the last four characters are the dot and the
        // extension.
        EXPECT_EQ(name.substr(name.size() - 4), std::string(".") + ext);
        EXPECT_EQ(name.find_first_of("\\/"), std::string::npos);
        // The call only picks a free name; it must not leave a file of that name behind.
        EXPECT_FALSE(std::filesystem::exists(work / name));
    }
    EXPECT_EQ(folder.toUtf8(), "C:\\work");  // the folder argument is left alone
    EXPECT_EQ(status(), 0);
    Variant missing("C:\\no such folder");
    ComError e = errorOf([&] { call(admin, kGetUniqueName, {Variant::byRef(&missing), Variant("~KT"), Variant("tif")}); });
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(status(), 53);
}

TEST_F(ImgAdminTest, DeletesPagesOfItsFileKeepingTheOthersBitForBit) {
    // The strips at index 3 are taken before the edit, because deleting an earlier page moves them
    // to index 2.
    const auto before = rawStrips(work / "~Kt0001.tif", 3);
    put(admin, kImage, Variant("C:\\work\\~Kt0001.tif"));
    // The arguments are the first page and the count. Page 3 is index 2, so the widths 60, 61, 63
    // and 64 remain.
    call(admin, kDeletePages, {Variant(std::int16_t(3)), Variant(std::int16_t(1))});
    EXPECT_EQ(status(), 0);
    auto document = TiffDocument::open(work / "~Kt0001.tif");
    ASSERT_EQ(document->pageCount(), 4);
    EXPECT_EQ(document->page(2).width, 63u);
    EXPECT_EQ(rawStrips(work / "~Kt0001.tif", 2), before);

    // Four pages are left, so page 5 is now the first one past the end. The bytes kept here show
    // that the refusal writes nothing.
    const auto bytes = readBytes(work / "~Kt0001.tif");
    ComError e = errorOf([&] { call(admin, kDeletePages, {Variant(std::int16_t(5)), Variant(std::int16_t(1))}); });
    EXPECT_EQ(e.number(), 9);
    EXPECT_NE(e.description.find("下标越界"), std::string::npos) << e.description;
    EXPECT_EQ(status(), 9);
    EXPECT_EQ(readBytes(work / "~Kt0001.tif"), bytes);
}

TEST_F(ImgAdminTest, ReplacesPagesByPagesOfAnotherFile) {
    // As the rotation tools do: the backup copy's page is replaced by the same
    // page of the working document.
    const auto source = rawStrips(work / "~Kt0002.tif", 1);
    const auto kept = rawStrips(work / "~Kt0001.tif", 0);
    put(admin, kImage, Variant("C:\\work\\~Kt0001.tif"));
    // The arguments are the source file, its first page, the first page to replace, and the count.
    // Page 2 is index 1 in both files.
    call(admin, kReplace, {Variant("C:\\work\\~Kt0002.tif"), Variant(std::int16_t(2)), Variant(std::int16_t(2)),
                           Variant(std::int16_t(1))});
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(rawStrips(work / "~Kt0001.tif", 1), source);
    EXPECT_EQ(rawStrips(work / "~Kt0001.tif", 0), kept);
    // One page went out and one came in, so the count stays at five.
    EXPECT_EQ(TiffDocument::open(work / "~Kt0001.tif")->pageCount(), 5);

    std::ofstream(work / "junk.tif") << "junk";
    // The admin still has the sound file as its image, so the 321 comes from the source file.
    ComError e = errorOf([&] {
        call(admin, kReplace, {Variant("C:\\work\\junk.tif"), Variant(std::int16_t(1)), Variant(std::int16_t(1)),
                               Variant(std::int16_t(1))});
    });
    EXPECT_EQ(e.number(), 321);
    EXPECT_EQ(status(), 321);
}

TEST_F(ImgAdminTest, RemovesTheDocumentFile) {
    // The file is named in the argument; the path property has not been set in this test.
    call(admin, kDelete, {Variant("C:\\work\\~Kt0002.tif")});
    EXPECT_FALSE(std::filesystem::exists(work / "~Kt0002.tif"));
    EXPECT_EQ(status(), 0);
    // The file is already gone, so deleting it again is an error and not a silent success.
    ComError e = errorOf([&] { call(admin, kDelete, {Variant("C:\\work\\~Kt0002.tif")}); });
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(status(), 53);
}

TEST_F(ImgAdminTest, ADamagedDocumentIsNeverRewritten) {
    writeCutTiff(work / "~Kt0003.tif");
    const auto bytes = readBytes(work / "~Kt0003.tif");
    const auto good = readBytes(work / "~Kt0001.tif");
    put(admin, kImage, Variant("C:\\work\\~Kt0003.tif"));
    EXPECT_EQ(status(), 321);
    // Setting the path only recorded 321 in the status; a call that would rewrite the file raises
    // it.
    ComError e = errorOf([&] { call(admin, kDeletePages, {Variant(std::int32_t(1)), Variant(std::int32_t(1))}); });
    EXPECT_EQ(e.number(), 321);
    // Here the damaged file is the target and the source is sound. The next call swaps the two
    // roles, and both must be refused.
    e = errorOf([&] {
        call(admin, kReplace, {Variant("C:\\work\\~Kt0001.tif"), Variant(std::int32_t(1)), Variant(std::int32_t(1)),
                               Variant(std::int32_t(1))});
    });
    EXPECT_EQ(e.number(), 321);
    put(admin, kImage, Variant("C:\\work\\~Kt0001.tif"));
    e = errorOf([&] {
        call(admin, kReplace, {Variant("C:\\work\\~Kt0003.tif"), Variant(std::int32_t(1)), Variant(std::int32_t(1)),
                               Variant(std::int32_t(1))});
    });
    EXPECT_EQ(e.number(), 321);
    EXPECT_EQ(status(), 321);
    EXPECT_EQ(readBytes(work / "~Kt0003.tif"), bytes);
    EXPECT_EQ(readBytes(work / "~Kt0001.tif"), good);
}

// Page numbers at the ends of the 32-bit range are refused with the numbers
// the caller gave, not with wrapped ones (and without overflowing on the way).
TEST_F(ImgAdminTest, PageNumbersAtTheLimitsAreRefusedWithTheirOwnNumbers) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t first, count;
        int number;
        const char* text;
    };
    // The last page is first + count - 1 in more than 32 bits: 2147483647 + 2147483647 - 1 =
    // 4294967293. A count below 1 is refused with 5 before the range is looked at, as the last
    // case shows, whose first page does not exist either.
    const Case cases[] = {
        {kMin, 1, 9, "pages -2147483648 to -2147483648 do not exist"},
        {kMin, kMax, 9, "pages -2147483648 to -2"},
        {kMax, 1, 9, "pages 2147483647 to 2147483647 do not exist"},
        {kMax, kMax, 9, "pages 2147483647 to 4294967293 do not exist"},
        {2, kMax, 9, "pages 2 to 2147483648 do not exist"},
        {0, 1, 9, "pages 0 to 0 do not exist"},
        {-1, 1, 9, "pages -1 to -1 do not exist"},
        {1, 0, 5, "at least 1, not 0"},
        {1, -1, 5, "at least 1, not -1"},
        {kMax, kMin, 5, "at least 1, not -2147483648"},
    };
    const auto bytes = readBytes(work / "~Kt0001.tif");
    // Setting the path once is enough, as no case may change the file.
    put(admin, kImage, Variant("C:\\work\\~Kt0001.tif"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.count));
        ComError e = errorOf([&] { call(admin, kDeletePages, {Variant(c.first), Variant(c.count)}); });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
        // The same pages as the source and as the target of a replacement.
        e = errorOf([&] {
            // The case's first page is used in the source, while the target starts at page 1,
            // which exists.
            call(admin, kReplace, {Variant("C:\\work\\~Kt0002.tif"), Variant(c.first), Variant(std::int32_t(1)), Variant(c.count)});
        });
        EXPECT_EQ(e.number(), c.number);
        if (c.number == 9 && c.count == 1) {  // else the target's pages fail first
            EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
            EXPECT_NE(e.description.find("~Kt0002.tif"), std::string::npos) << e.description;
        }
        e = errorOf([&] {
            // Now the source starts at page 1 and the case's first page is used in the target. The
            // target is checked first, so the text names these pages even when the count is too
            // large for the source as well.
            call(admin, kReplace, {Variant("C:\\work\\~Kt0002.tif"), Variant(std::int32_t(1)), Variant(c.first), Variant(c.count)});
        });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
        EXPECT_EQ(status(), c.number);
    }
    EXPECT_EQ(readBytes(work / "~Kt0001.tif"), bytes);
}

}  // namespace
}  // namespace kt::imaging::test
