/*
 * Draws pages with Qt and stores them as a multi-page, 1-bit TIFF. For each page, renderPage lays
 * out title, paragraphs, table and footer in colour, with sizes in millimetres scaled by the
 * resolution. writeSampleDocument then reduces the picture to black and white line by line and
 * hands the lines to libtiff, which compresses them. The content depends only on the page number,
 * so the same arguments give the same layout.
 */
#include "sampledocument.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <tiffio.h>

namespace kt::thumbnail::sample {

namespace {

const char* const kParagraphs[] = {
    "根据本年度工作安排，现将扫描件归档与识别的有关事项通知如下，请各部门认真组织落实。",
    "一、所有纸质文件须在收到后三个工作日内完成扫描，扫描分辨率不低于三百点每英寸。",
    "二、扫描件以多页图像文件保存，页序与原件一致，缺页、倒页须在提交前更正。",
    "三、表单中的姓名、日期、金额等项目经识别后，由经办人逐项核对，确认无误后提交。",
    "四、日期一律按年、月、日的顺序填写，金额保留两位小数，大写金额与小写金额须一致。",
    "五、原件在归档前不得折叠、装订或涂改，确需更正的，应由经办人签字并注明日期。",
};

QImage renderPage(int number, int dpi, bool landscape) {
    // 254 tenths of a millimetre make an inch. Multiplying before dividing keeps the precision in
    // whole numbers: at 300 dpi, 210 mm gives 630000 / 254 = 2480 pixels and 297 mm gives 3507.
    const int a4w = dpi * 210 * 10 / 254, a4h = dpi * 297 * 10 / 254;
    QImage page(landscape ? a4h : a4w, landscape ? a4w : a4h, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setPen(Qt::black);
    // Pixels per millimetre, about 11.8 at 300 dpi, which makes the 20 mm margin 236 pixels.
    const double mm = dpi / 25.4;
    const int margin = static_cast<int>(20 * mm);
    const int width = page.width() - 2 * margin;
    QFont title("WenQuanYi Zen Hei");
    title.setPixelSize(static_cast<int>(7 * mm));
    title.setBold(true);
    p.setFont(title);
    int y = margin;
    p.drawText(QRect(margin, y, width, static_cast<int>(12 * mm)), Qt::AlignHCenter | Qt::AlignVCenter,
               QString("关于扫描件归档的通知（第%1号）").arg(number));
    y += static_cast<int>(18 * mm);
    QFont body("WenQuanYi Zen Hei");
    body.setPixelSize(static_cast<int>(4.2 * mm));
    p.setFont(body);
    // Three to six paragraphs, starting at a different one from page to page. Page 1 has four,
    // from index 1 to 4. As there are never more than six in a row, none comes twice on a page.
    const int paragraphs = 3 + number % 4;
    for (int i = 0; i < paragraphs; ++i) {
        const QString text = QString::fromUtf8(kParagraphs[(number + i) % 6]);
        const QRect box(margin, y, width, page.height());
        // Measures the wrapped text with the same box and flags as the drawing below, so that y
        // moves on by the height really used.
        const QRect used = p.boundingRect(box, Qt::TextWordWrap, "　　" + text + text);
        p.drawText(box, Qt::TextWordWrap, "　　" + text + text);
        y += used.height() + static_cast<int>(5 * mm);
    }
    // A form table: the fields the recognition fills in.
    const int rows = 4 + number % 3, rowHeight = static_cast<int>(10 * mm);
    QPen pen(Qt::black);
    // At least one pixel wide: 300 dpi gives 3, but below 100 dpi the division would give 0.
    pen.setWidth(std::max(1, dpi / 100));
    p.setPen(pen);
    const char* const labels[] = {"姓名", "日期", "金额", "经办人", "部门", "备注"};
    // Stops early when the next row would reach the bottom margin, so a page with much text gets a
    // shorter table and the footer stays free.
    for (int r = 0; r < rows && y + rowHeight < page.height() - margin; ++r, y += rowHeight) {
        p.drawRect(margin, y, width, rowHeight);
        p.drawLine(margin + width / 4, y, margin + width / 4, y + rowHeight);
        p.drawText(QRect(margin, y, width / 4, rowHeight), Qt::AlignCenter, QString::fromUtf8(labels[r % 6]));
    }
    p.setFont(body);
    p.drawText(QRect(margin, page.height() - margin, width, static_cast<int>(8 * mm)), Qt::AlignHCenter,
               QString("— %1 —").arg(number));
    return page;
}

}  // namespace

void writeSampleDocument(const std::filesystem::path& path, int pages, int dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    // The tags are set anew for each page, because writing a directory ends that page and starts
    // an empty one. Pages 5, 10 and so on are landscape.
    for (int n = 1; n <= pages; ++n) {
        const QImage page = renderPage(n, dpi, n % 5 == 0);
        const int w = page.width(), h = page.height();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // With this setting a 0 bit is white, so a cleared row is blank paper and only dark pixels
        // need a bit.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, n - 1, pages);
        // Rounded up to whole bytes: 2480 pixels take 310 bytes, 2481 would take 311.
        std::vector<unsigned char> row(static_cast<std::size_t>((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            std::fill(row.begin(), row.end(), 0);
            // The leftmost pixel is the highest bit, matching the fill order above. Pixel 10 is
            // dark if its gray is below 128, and then sets 0x80 >> 2 = 0x20 in byte 1.
            for (int x = 0; x < w; ++x)
                if (qGray(px[x]) < 128) row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
            // Compressed lines have to be written in order from the top. The handle is a plain
            // pointer, so it is closed by hand before each throw.
            if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                TIFFClose(tif);
                throw std::runtime_error("cannot write " + path.string());
            }
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    TIFFClose(tif);
}

}  // namespace kt::thumbnail::sample
