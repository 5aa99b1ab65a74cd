// Page operations: untouched pages copied bit for bit, changed pages in their
// own type, and the file replaced atomically.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>

#include <sys/resource.h>

#include "fixtures.h"
#include "imaging/documentwriter.h"
#include "imaging/pageedit.h"
#include "imaging/tiffdocument.h"

namespace kt::imaging {
namespace {

using test::FixturePage;
using test::TempDir;

// Five pages of five kinds, each with a different pattern.
std::vector<FixturePage> mixedPages() {
    // Between them the pages cover strips, tiles, shared JPEG tables and several strips per page,
    // which a raw copy has to carry over. The tests refer to these pages by index, so a change of
    // order here changes what they check.
    std::vector<FixturePage> pages(5);
    pages[0].compression = COMPRESSION_CCITTFAX4;
    pages[1].bitsPerSample = 8;
    pages[1].samplesPerPixel = 3;
    pages[1].photometric = PHOTOMETRIC_YCBCR;
    pages[1].compression = COMPRESSION_JPEG;
    // JPEG strips must hold whole blocks, which are 16 rows high when the colour is subsampled two
    // to one.
    pages[1].rowsPerStrip = 16;
    pages[2].bitsPerSample = 8;
    pages[2].photometric = PHOTOMETRIC_MINISBLACK;
    pages[2].compression = COMPRESSION_LZW;
    pages[2].rowsPerStrip = 5;
    pages[3].bitsPerSample = 8;
    pages[3].samplesPerPixel = 3;
    pages[3].photometric = PHOTOMETRIC_RGB;
    pages[3].compression = COMPRESSION_ADOBE_DEFLATE;
    // TIFF requires tile sides to be multiples of 16.
    pages[3].tileSize = 16;
    pages[4].compression = COMPRESSION_PACKBITS;
    pages[4].rowsPerStrip = 10;
    for (int i = 0; i < 5; ++i) pages[static_cast<std::size_t>(i)].seed = 10 + i;
    return pages;
}

using Strips = std::vector<std::vector<std::uint8_t>>;

// Returns the compressed bytes as [page][strip or tile]. Equal results therefore mean that a page
// was copied without being decoded and encoded again, which a comparison of pixels could not show.
std::vector<Strips> allStrips(const std::filesystem::path& path) {
    std::vector<Strips> pages;
    auto document = TiffDocument::open(path);
    for (int i = 0; i < document->pageCount(); ++i) pages.push_back(test::rawStrips(path, i));
    return pages;
}

// tiffinfo reads every directory; it must find the pages and report no problem.
void expectToolsAccept(const std::filesystem::path& path, int pages) {
    int status = 0;
    std::string out = test::runCommand(std::string(KT_TIFFINFO) + " " + test::quoted(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // Leaving out the first letter finds the word with either a capital or a small one. Standard
    // error was merged into the output above, so libtiff's messages are seen here.
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    EXPECT_EQ(out.find("arning"), std::string::npos) << out;
    std::size_t directories = 0;
    for (std::size_t at = out.find("TIFF Directory"); at != std::string::npos; at = out.find("TIFF Directory", at + 1))
        ++directories;
    EXPECT_EQ(directories, static_cast<std::size_t>(pages)) << out;
    // identify prints one line for each page, which gives a second count independent of tiffinfo.
    std::string count = test::runCommand(std::string(KT_IDENTIFY) + " " + test::quoted(path) + " 2>/dev/null | wc -l");
    EXPECT_EQ(std::stoi(count), pages);
}

TEST(PageEditTest, DeletingPagesKeepsTheOthersBitForBit) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    test::writeTiff(path, mixedPages());
    const auto before = allStrips(path);
    // Opened before the edit and decoded after it, so this object must go on giving the old page
    // once the file has been replaced.
    auto original = TiffDocument::open(path);

    // The arguments are the first page, counted from 0, and the number of pages. Old page 4 moves
    // up to index 2.
    deletePages(path, 2, 2);  // the LZW and the tiled Deflate page

    const auto after = allStrips(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[4]);
    EXPECT_EQ(test::compressionOf(path, 1), COMPRESSION_JPEG);
    expectToolsAccept(path, 3);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.tif"});  // no temporary file left
    // The JPEG page still decodes after its tables and strips were copied.
    auto edited = TiffDocument::open(path);
    EXPECT_TRUE(test::samePixels(edited->decode(1), original->decode(1)));

    // Page numbers follow the new order.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // Directory 2 is the last page left. It was written as number 4 of 5 and must now say 2 of 3,
    // so the tag is renewed even though the strips are copied.
    TIFFSetDirectory(tif, 2);
    std::uint16_t number = 0, total = 0;
    TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &total);
    TIFFClose(tif);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(total, 3);
}

TEST(PageEditTest, ReplacingAndInsertingCopyThePagesOfTheSourceRaw) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    const auto source = dir / "source.tif";
    auto pages = mixedPages();
    test::writeTiff(path, pages);
    // Reversing puts another kind of page at each index except the middle one, so a mix-up of
    // source and target positions shows in the strips.
    std::reverse(pages.begin(), pages.end());
    test::writeTiff(source, pages);
    const auto doc = allStrips(path);
    const auto src = allStrips(source);

    // Takes two pages from the source, beginning at its page 0, and puts them in place of pages 1
    // and 2. The page count stays 5.
    replacePages(path, 1, source, 0, 2);
    auto now = allStrips(path);
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now, (std::vector<Strips>{doc[0], src[0], src[1], doc[3], doc[4]}));

    // Inserting before page 0 shifts the rest by one, and the appended page then lands at index 6.
    insertPages(path, 0, source, 4, 1);
    appendPages(path, source, 2, 1);
    now = allStrips(path);
    EXPECT_EQ(now, (std::vector<Strips>{src[4], doc[0], src[0], src[1], doc[3], doc[4], src[2]}));
    expectToolsAccept(path, 7);

    // The document may be its own source.
    replacePages(path, 0, path, 6, 1);
    EXPECT_EQ(allStrips(path)[0], src[2]);
}

// Edits three pages of one file in turn. A changed page cannot keep its old strips, so it is
// encoded afresh: bilevel as Group 4, gray and colour as Deflate. The JPEG page moves to Deflate
// too, since another JPEG pass would lose detail.
TEST(PageEditTest, ChangedPagesAreWrittenInTheirOwnType) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    test::writeTiff(path, mixedPages());
    auto document = TiffDocument::open(path);
    const auto before = allStrips(path);

    struct Case {
        int page;
        std::uint16_t compression;
        PageType type;
    };
    for (Case c : {Case{0, COMPRESSION_CCITTFAX4, PageType::BlackWhite}, Case{1, COMPRESSION_ADOBE_DEFLATE, PageType::Rgb24},
                   Case{2, COMPRESSION_ADOBE_DEFLATE, PageType::Gray8}}) {
        SCOPED_TRACE(c.page);
        // The pixels come from the document opened before the loop, while each replacePage works
        // on the file as the previous round left it.
        Image turned = document->decode(c.page).rotated(QuarterTurn::Cw90);
        replacePage(path, c.page, turned);
        EXPECT_EQ(test::compressionOf(path, c.page), c.compression);
        auto reread = TiffDocument::open(path);
        EXPECT_EQ(reread->page(c.page).type, c.type);
        EXPECT_TRUE(test::samePixels(reread->decode(c.page), turned));  // lossless
        EXPECT_DOUBLE_EQ(reread->page(c.page).dpi.x, 300);
        // Page 4 is never edited, so its strips must survive all three rewrites.
        EXPECT_EQ(test::rawStrips(path, 4), before[4]);
    }
    expectToolsAccept(path, 5);
}

TEST(PageEditTest, WritesEveryKindOfImageLosslessly) {
    TempDir dir;
    // The lambda writes the file before open() is given its path, which lets the fixture pages
    // stay local to it.
    auto document = TiffDocument::open([&] {
        std::vector<FixturePage> pages(4);
        pages[0].bitsPerSample = 4;
        pages[0].photometric = PHOTOMETRIC_PALETTE;
        pages[0].compression = COMPRESSION_NONE;
        pages[1].bitsPerSample = 8;
        pages[1].photometric = PHOTOMETRIC_PALETTE;
        pages[1].compression = COMPRESSION_NONE;
        pages[2].bitsPerSample = 4;
        pages[2].photometric = PHOTOMETRIC_MINISBLACK;
        pages[2].compression = COMPRESSION_NONE;
        pages[3].compression = COMPRESSION_NONE;
        test::writeTiff(dir / "kinds.tif", pages);
        return dir / "kinds.tif";
    }());
    DocumentWriter writer;
    for (int i = 0; i < document->pageCount(); ++i) writer.addImage(document->decode(i));
    writer.write(dir / "out.tif");
    auto out = TiffDocument::open(dir / "out.tif");
    ASSERT_EQ(out->pageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out->page(i).type, document->page(i).type);
        // samePixels also compares the depth, so a decoded page that came back at another depth
        // would fail even if it looked the same.
        EXPECT_TRUE(test::samePixels(out->decode(i), document->decode(i)));
    }
    // The same bytes come out in memory.
    EXPECT_EQ(writer.toBytes(), test::readBytes(dir / "out.tif"));
}

TEST(PageEditTest, BadRequestsLeaveTheFileUnchanged) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    test::writeTiff(path, mixedPages());
    test::writeBytes(dir / "junk.tif", {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    const auto bytes = test::readBytes(path);
    // Runs one operation that has to fail, then checks the error code, the bytes of the document
    // and the folder listing. The listing would reveal a temporary file left behind. Since the
    // file must be unchanged after each call, the calls do not depend on one another.
    auto expectError = [&](ErrorCode code, auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
        EXPECT_EQ(test::readBytes(path), bytes);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"doc.tif", "junk.tif"}));
    };
    expectError(ErrorCode::PageOutOfRange, [&] { deletePages(path, 5, 1); });
    // Starts inside the document but runs past its end: pages 3 to 5 of a document whose last
    // index is 4.
    expectError(ErrorCode::PageOutOfRange, [&] { deletePages(path, 3, 3); });
    expectError(ErrorCode::PageOutOfRange, [&] { deletePages(path, -1, 1); });
    expectError(ErrorCode::InvalidArgument, [&] { deletePages(path, 0, 0); });
    // The range is valid, but deleting it would leave a document without pages, hence the
    // different code.
    expectError(ErrorCode::InvalidArgument, [&] { deletePages(path, 0, 5); });
    expectError(ErrorCode::PageOutOfRange, [&] { replacePages(path, 4, path, 0, 2); });
    expectError(ErrorCode::PageOutOfRange, [&] { insertPages(path, 6, path, 0, 1); });
    expectError(ErrorCode::NotTiff, [&] { replacePages(path, 0, dir / "junk.tif", 0, 1); });
    expectError(ErrorCode::FileNotFound, [&] { appendPages(path, dir / "missing.tif", 0, 1); });
    expectError(ErrorCode::InvalidArgument, [&] { DocumentWriter().write(path); });
    // At the limits of int, with the numbers as given in the text.
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // 1 + kMax does not fit in an int, so a range check that simply added the two would overflow.
    expectError(ErrorCode::PageOutOfRange, [&] { deletePages(path, 1, kMax); });
    expectError(ErrorCode::PageOutOfRange, [&] { deletePages(path, kMin, 1); });
    expectError(ErrorCode::PageOutOfRange, [&] { replacePages(path, kMax, path, 0, 1); });
    // Here the sum is -1 and does not overflow; the negative first page alone has to be refused.
    expectError(ErrorCode::PageOutOfRange, [&] { replacePages(path, 0, path, kMin, kMax); });
    expectError(ErrorCode::PageOutOfRange, [&] { replacePage(path, kMax, test::linePage(10, 10, 0, 0, 9, 9, 1)); });
    // Both numbers are bad, and the code shows that the count is judged before the first page.
    expectError(ErrorCode::InvalidArgument, [&] { appendPages(path, path, kMax, kMin); });
    try {
        insertPages(path, kMax, path, 0, 1);
        ADD_FAILURE() << "inserted";
    } catch (const ImagingError& e) {
        // Messages count pages from 1, so kMax appears as 2147483648, which an int cannot hold.
        // The space at the end of the search text makes sure the number stops there.
        EXPECT_NE(std::string(e.what()).find("before page 2147483648 "), std::string::npos) << e.what();
    }
    expectError(ErrorCode::PageOutOfRange, [&] { insertPages(path, kMin, path, 0, 1); });
    expectError(ErrorCode::PageOutOfRange, [&] { insertPages(path, 0, path, 1, kMax); });
    EXPECT_THROW(writeImage(dir / "no-such-folder" / "x.tif", test::linePage(10, 10, 0, 0, 9, 9, 1)), ImagingError);
}

// A damaged document may be looked at but never rewritten: every page after
// the damage would be lost without a word.
TEST(PageEditTest, EveryWriteOfADamagedDocumentFailsAndChangesNothing) {
    TempDir dir;
    const auto cut = dir / "cut.tif";
    const auto good = dir / "good.tif";
    test::writeCutTiff(cut);
    test::writeTiff(good, mixedPages());
    const auto cutBytes = test::readBytes(cut);
    const auto goodBytes = test::readBytes(good);
    const Image page = test::linePage(40, 30, 0, 0, 39, 29, 2);
    // This policy opens the document in spite of the damage, which the two writer cases need to
    // get at its readable pages.
    auto damaged = TiffDocument::open(cut, {}, DamagePolicy::KeepReadablePages);
    ASSERT_TRUE(damaged->damaged());

    struct Case {
        const char* name;
        std::function<void()> operation;
    };
    // The damaged file appears as the target, as the source of pages for an intact document, and
    // as the input of a DocumentWriter.
    const Case cases[] = {
        {"deletePages", [&] { deletePages(cut, 0, 1); }},
        {"replacePages", [&] { replacePages(cut, 0, good, 0, 1); }},
        {"replacePages from it", [&] { replacePages(good, 0, cut, 0, 1); }},
        {"insertPages", [&] { insertPages(cut, 0, good, 0, 1); }},
        {"appendPages", [&] { appendPages(cut, good, 0, 1); }},
        {"replacePage", [&] { replacePage(cut, 0, page); }},
        {"writer", [&] {
             DocumentWriter writer;
             writer.addPages(damaged, 0, 1);
             // Goes to a new name, so the folder listing below also proves that no partial copy
             // was made.
             writer.write(dir / "copy.tif");
         }},
        {"writer, every readable page", [&] {
             DocumentWriter writer;
             // Taking each readable page is still not the whole document, so writing it back over
             // the file must fail as well.
             writer.addPages(damaged, 0, damaged->pageCount());
             writer.write(cut);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            ADD_FAILURE() << "no error";
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
        }
        // Checked after each case, as the cases share both files and the next one relies on
        // finding them untouched.
        EXPECT_EQ(test::readBytes(cut), cutBytes);
        EXPECT_EQ(test::readBytes(good), goodBytes);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"cut.tif", "good.tif"}));
    }
}

TEST(PageEditTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    std::vector<FixturePage> pages(3);
    // Each page is 300 x 300 = 90,000 bytes uncompressed. The two untouched pages alone come to
    // 180,000, well above the limit of 102,400 set below, however small the changed page gets.
    for (auto& page : pages) {
        page.width = 300;
        page.height = 300;
        page.bitsPerSample = 8;
        page.photometric = PHOTOMETRIC_MINISBLACK;
        page.compression = COMPRESSION_NONE;
    }
    test::writeTiff(path, pages);
    const auto bytes = test::readBytes(path);
    const Image page = TiffDocument::open(path)->decode(0).rotated(QuarterTurn::Cw180);

    // A file size limit below the document's size makes the write fail half-way,
    // as a full disk does.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. When it is ignored, the write call returns an error
    // that the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers just the soft limit; the hard one stays, so an ordinary user may raise the soft limit
    // again afterwards.
    small.rlim_cur = 100 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // Starts with a code the test does not expect, so a call that succeeds fails the check below.
    ErrorCode code = ErrorCode::InvalidArgument;
    try {
        replacePage(path, 1, page);
    } catch (const ImagingError& e) {
        code = e.code();
    }
    // The limit and the signal handling belong to the whole process, so both are put back before
    // anything else is checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(code, ErrorCode::DiskFull);
    EXPECT_EQ(test::readBytes(path), bytes);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.tif"});
}

}  // namespace
}  // namespace kt::imaging

namespace kt::imaging {
namespace {

// Returns the page's own number, counted from 0, and the total stored with it. A page without the
// tag gives {0, 0}.
std::pair<std::uint16_t, std::uint16_t> pageNumber(const std::filesystem::path& path, int page) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFSetDirectory(tif, static_cast<tdir_t>(page));
    std::uint16_t number = 0, total = 0;
    TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &total);
    TIFFClose(tif);
    return {number, total};
}

// When the writer's first pages are an entire document in order, that file can be kept as the
// beginning of the result and the rest added behind it. The test tells this from a full rewrite by
// the directory offsets.
TEST(DocumentWriterTest, PagesAddedAfterAWholeDocumentAreAppendedToItsFile) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    test::writeTiff(path, mixedPages());
    const auto before = allStrips(path);
    auto doc = TiffDocument::open(path);
    const Image added = test::linePage(300, 200, 10, 10, 290, 190, 5);

    // Onto the same file, as a scan appends to the working document.
    DocumentWriter w;
    w.addPages(doc, 0, 5);
    // Adds a copy, so that added itself is still there for the comparison at the end.
    w.addImage(added.copy());
    w.addPages(doc, 1, 1);
    w.write(path);

    expectToolsAccept(path, 7);
    const auto after = allStrips(path);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(after[6], before[1]);
    auto edited = TiffDocument::open(path);
    // The old file is the start of the new one: its directories stayed where they were.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(edited->page(i).directoryOffset, doc->page(i).directoryOffset) << i;
    EXPECT_TRUE(test::samePixels(edited->decode(5), added));
    EXPECT_TRUE(test::samePixels(edited->decode(1), doc->decode(1)));
    EXPECT_EQ(test::compressionOf(path, 5), COMPRESSION_CCITTFAX4);
    // Page numbers as the ordinary way gives them: the old pages' totals follow.
    for (int i : {0, 4, 6}) {
        SCOPED_TRACE(i);
        const auto [number, total] = pageNumber(path, i);
        EXPECT_EQ(number, i);
        EXPECT_EQ(total, 7);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"doc.tif"});
}

TEST(DocumentWriterTest, AFileNumberedOtherwiseIsRenumberedTheOrdinaryWay) {
    TempDir dir;
    const auto path = dir / "doc.tif";
    test::writeTiff(path, mixedPages());
    TIFF* tif = TIFFOpen(path.c_str(), "r+");
    // Gives page 0 a number that fits neither its position nor the page count, 5 of 9 instead of 0
    // of 5. Old numbers must not be carried into the result, where this page has to read 0 of 6.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, 5, 9);
    TIFFRewriteDirectory(tif);
    TIFFClose(tif);
    auto doc = TiffDocument::open(path);
    DocumentWriter w;
    w.addPages(doc, 0, 5);
    w.addImage(test::linePage(100, 100, 0, 0, 99, 99, 3));
    w.write(dir / "out.tif");
    expectToolsAccept(dir / "out.tif", 6);
    EXPECT_EQ(pageNumber(dir / "out.tif", 0), std::make_pair(std::uint16_t(0), std::uint16_t(6)));
    EXPECT_EQ(pageNumber(dir / "out.tif", 4), std::make_pair(std::uint16_t(4), std::uint16_t(6)));
}

}  // namespace
}  // namespace kt::imaging
