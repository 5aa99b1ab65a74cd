// Renders the sample sheets of the built-in feeder: A4 pages at 300 dpi, set in
// WenQuanYi Zen Hei, thresholded to black and white and written as G4 TIFF files.
// One sheet lies slightly askew, as paper does in a feeder. Beside each sheet its
// text is written as "sheet-NN.txt" (UTF-8), the ground truth recognition is
// measured against.
//
// With --pages N, N pages for measuring recognition are written instead
// ("page-NN.tif" with "page-NN.txt"): the feeder's sheets and two more, a form
// with field labels and a table of figures, in turn, each round with its
// paragraphs in another order, so no two pages are the same.
//
//   makesheets OUTDIR
//   makesheets --pages N OUTDIR
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The measures are pixels at kDpi: 210 mm / 25.4 * 300 gives 2480 and 297 mm gives 3508. The
// margin of 260 leaves 1960 pixels for text. A change of kDpi alone would alter the size the file
// claims, not the drawing, so these values and the font sizes in render() have to change with it.
constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300, kMargin = 260;

// One page to draw. `file` names the output of the feeder's sheets; with --pages main() numbers
// the pages and does not read it. A positive `skewDegrees` turns the page clockwise, 0 leaves it
// straight.
struct Sheet {
    const char* file;
    QString title;
    QStringList paragraphs;
    double skewDegrees;
    /// Rows of cells drawn as a ruled table below the paragraphs; the first
    /// column is a quarter of the width, the others share the rest.
    std::vector<QStringList> table = {};
};

// The ruled table of a sheet, from the top `y`; returns the bottom.
int drawTable(QPainter& p, const std::vector<QStringList>& rows, int y) {
    // Column widths are worked out for each row from its own cell count, so rows line up when they
    // have equally many cells. Of the 1960 pixels the first column takes 490; the rest is 1470 for
    // a two-column form, or 1470 / 3 = 490 for each of three figure columns. A row with a single
    // cell spans the full width, which also avoids dividing by zero.
    const int width = kWidth - 2 * kMargin, rowHeight = 96;
    for (const QStringList& row : rows) {
        const int first = row.size() > 1 ? width / 4 : width;
        const int rest = row.size() > 1 ? (width - first) / int(row.size() - 1) : 0;
        int x = kMargin;
        for (int c = 0; c < row.size(); ++c) {
            const int w = c == 0 ? first : rest;
            // The next cell starts at x + w, where the right edge of this one is drawn, so
            // neighbours share one ruled line instead of showing two.
            const QRect cell(x, y, w, rowHeight);
            p.drawRect(cell);
            // Labels stand left and the other cells right, so that figures line up at their last
            // digit; 20 pixels keep the text off the rules.
            p.drawText(cell.adjusted(20, 0, -20, 0), Qt::AlignVCenter | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), row[c]);
            x += w;
        }
        y += rowHeight;
    }
    return y;
}

// Draws from top to bottom with `y` as the cursor: each block reports the box it really used, and
// the next one starts below that. The page is 8-bit grey because antialiased text has grey edges,
// which writeG4() later turns into black or white. Fonts need the QGuiApplication that main()
// creates first.
QImage render(const Sheet& s) {
    QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    // Rotation works about the origin, so the origin is moved to the middle of the page and back;
    // otherwise the page would swing about its top left corner. At 1.3 degrees a line of 1960
    // pixels drops by about 44 from left to right.
    if (s.skewDegrees != 0) {
        p.translate(kWidth / 2.0, kHeight / 2.0);
        p.rotate(s.skewDegrees);
        p.translate(-kWidth / 2.0, -kHeight / 2.0);
    }
    QFont title(QStringLiteral("WenQuanYi Zen Hei"));
    // Sizes are set in pixels, so they do not depend on the resolution Qt assumes for the screen.
    // At 300 dpi 78 pixels are about 18.7 points, and the 46 of the body about 11.
    title.setPixelSize(78);
    title.setBold(true);
    p.setFont(title);
    int y = kMargin;
    QRect titleBox(kMargin, y, kWidth - 2 * kMargin, 260);
    QRect used;
    p.drawText(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, s.title, &used);
    // `used` is the box the title really filled, so a title that wraps to a second line pushes the
    // body down.
    y = used.bottom() + 110;
    QFont body(QStringLiteral("WenQuanYi Zen Hei"));
    body.setPixelSize(46);
    p.setFont(body);
    for (const QString& para : s.paragraphs) {
        // The box reaches from the cursor to the bottom margin and shrinks with each paragraph.
        // Line breaks inside a paragraph are kept, and long lines wrap at the right margin.
        QRect box(kMargin, y, kWidth - 2 * kMargin, kHeight - y - kMargin);
        p.drawText(box, Qt::AlignLeft | Qt::TextWordWrap, para, &used);
        y = used.bottom() + 48;
    }
    if (!s.table.empty()) {
        QPen pen(Qt::black);
        pen.setWidth(3);
        p.setPen(pen);
        // The table comes last, so the bottom that drawTable() returns is not needed here.
        drawTable(p, s.table, y + 40);
    }
    p.end();
    return page;
}

// Expects one byte per pixel, as render() delivers it. G4 holds black and white only, so the grey
// copy is thresholded before writing. Both Pix images belong to this function and are released
// here.
bool writeG4(const QImage& gray, const std::filesystem::path& path) {
    Pix* pix = pixCreate(gray.width(), gray.height(), 8);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
        // Leptonica keeps pixels in 32-bit words, and the macro finds the right byte on either
        // byte order. Copying a whole row with memcpy would swap pixels within each word on
        // little-endian machines.
        for (int x = 0; x < gray.width(); ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    // Values below 160 become black: 159 is ink, 160 is paper.
    Pix* bw = pixThresholdToBinary(pix, 160);
    pixDestroy(&pix);
    if (!bw) return false;
    // The resolution goes into the TIFF tags, so it must be set before the file is written.
    pixSetResolution(bw, kDpi, kDpi);
    const bool ok = pixWrite(path.c_str(), bw, IFF_TIFF_G4) == 0;
    pixDestroy(&bw);
    return ok;
}

// Writes the text in the order render() draws it: title, paragraphs, then table rows with a space
// between cells. `path` is a copy because its extension is replaced, "sheet-01.tif" becoming
// "sheet-01.txt".
bool writeText(const Sheet& s, std::filesystem::path path) {
    QString text = s.title + QLatin1Char('\n') + s.paragraphs.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QStringList& row : s.table) text += row.join(QLatin1Char(' ')) + QLatin1Char('\n');
    std::ofstream out(path.replace_extension(".txt"), std::ios::binary | std::ios::trunc);
    const QByteArray utf8 = text.toUtf8();
    out.write(utf8.constData(), utf8.size());
    // Flushing first brings out errors of the buffered write; a file that could not be opened
    // gives false as well.
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 0;
    // atoi gives 0 for text that is no number, so such a count, like 0 or a negative one, ends in
    // the usage message and exit code 2.
    if (argc == 4 && std::strcmp(argv[1], "--pages") == 0) pages = std::atoi(argv[2]);
    if (argc != 2 && !(argc == 4 && pages > 0)) {
        std::fprintf(stderr, "usage: makesheets OUTDIR | makesheets --pages N OUTDIR\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::filesystem::path out = argv[argc - 1];
    std::filesystem::create_directories(out);

    // The order counts: imgscan_test.cpp expects sheet-02 as the second page of a scan from the
    // feeder.
    const std::vector<Sheet> sheets = {
        {"sheet-01.tif", QStringLiteral("关于开展2026年度档案数字化工作的通知"),
         {QStringLiteral("各部门、各直属单位："),
          QStringLiteral("　　为进一步提高公文办理效率，推进档案管理规范化、信息化建设，经研究决定，自即日起在全单位范围内开展"
                         "纸质档案数字化工作。现将有关事项通知如下。"),
          QStringLiteral("　　一、工作范围。2020年以来形成的收文、发文、会议纪要、合同协议及其他具有保存价值的纸质文件，"
                         "均应扫描为电子文件，与原件一并归档。"),
          QStringLiteral("　　二、技术要求。文字材料以黑白方式扫描，分辨率不低于300dpi；带有印章、批示或彩色图表的页面以彩色方式"
                         "扫描。扫描后应逐页核对，页面歪斜的应予纠正，缺页、重页的应重新扫描。"),
          QStringLiteral("　　三、时间安排。各部门应于2026年3月31日前完成本部门档案的整理和扫描，4月15日前将电子文件及目录报送"
                         "办公室档案科。"),
          QStringLiteral("　　四、工作要求。各部门要高度重视，明确专人负责，确保档案实体和信息安全，严禁将档案带出办公区域。"),
          QStringLiteral("　　联系人：王丽华　　电话：010-6521 3478"),
          QStringLiteral("\n　　　　　　　　　　　　　　　　　　　　　　　　　办公室\n　　　　　　　　　　　　　　　　　　　　　　2026年1月5日")},
         0.0},
        {"sheet-02.tif", QStringLiteral("PURCHASE ORDER No. PO-2026-0117"),
         {QStringLiteral("Supplier: Northern Office Supplies Co., Ltd.\nAddress: 88 Jianguo Road, Chaoyang District, Beijing 100022"),
          QStringLiteral("Dear Sir or Madam,"),
          QStringLiteral("Please supply the following goods in accordance with the terms of our framework agreement of "
                         "12 March 2025. Delivery is requested to the Records Office, Building 3, no later than 20 January 2026."),
          QStringLiteral("1.  Document scanner, duplex, 60 pages per minute ........ 2 units ........ CNY 18,400.00\n"
                         "2.  Archival storage boxes, acid-free, A4 ................. 400 pcs ........ CNY 3,200.00\n"
                         "3.  Barcode labels, 40 x 20 mm, rolls of 1000 ............ 12 rolls ....... CNY 960.00"),
          QStringLiteral("Total: CNY 22,560.00 (twenty-two thousand five hundred and sixty yuan), VAT included."),
          QStringLiteral("Invoices must quote the order number above. Payment will be made within 30 days of receipt "
                         "of the goods and a correct invoice."),
          QStringLiteral("Yours faithfully,\n\nZhang Wei\nHead of Procurement")},
         0.0},
        {"sheet-03.tif", QStringLiteral("会议纪要"),
         {QStringLiteral("会议名称：档案数字化工作推进会\n时间：2026年1月12日上午9:30\n地点：办公楼三楼第二会议室\n"
                         "主持人：李建国　　记录人：陈晓燕"),
          QStringLiteral("出席人员：各部门负责人及档案员共二十三人。"),
          QStringLiteral("　　会议听取了办公室关于扫描设备配置和人员培训情况的汇报。截至目前，已配置高速扫描仪两台，"
                         "完成档案员培训两期，累计扫描文件一万二千余页。"),
          QStringLiteral("　　会议指出，部分页面扫描后存在歪斜、漏页现象，要求各部门在扫描后使用纠偏功能逐页检查，"
                         "确保电子文件与纸质原件一致。"),
          QStringLiteral("　　会议决定：（一）二月底前完成2020年至2022年文件的扫描；（二）每周五下午报送扫描进度；"
                         "（三）扫描质量纳入年度考核。"),
          QStringLiteral("Action items: Records Office to publish the scanning checklist by 16 January; "
                         "IT Department to extend the file server quota to 2 TB.")},
         1.3},
    };
    const std::vector<Sheet> more = {
        {"form", QStringLiteral("档案借阅申请表"),
         {QStringLiteral("填表说明：借阅人应如实填写下列各项，经部门负责人签字后交档案科办理。借阅期限一般不超过十五个工作日，"
                         "逾期应办理续借手续。"),
          QStringLiteral("　　借阅涉密档案的，须另行填写审批单，并由分管领导批准。")},
         0.0,
         {{QStringLiteral("申请人姓名"), QStringLiteral("赵明远")},
          {QStringLiteral("所在部门"), QStringLiteral("财务处")},
          {QStringLiteral("联系电话"), QStringLiteral("010-6521 3390")},
          {QStringLiteral("档案编号"), QStringLiteral("WS-2024-0386")},
          {QStringLiteral("借阅用途"), QStringLiteral("年度审计核对原始凭证")},
          {QStringLiteral("借阅日期"), QStringLiteral("2026年2月3日")},
          {QStringLiteral("归还日期"), QStringLiteral("2026年2月17日")},
          {QStringLiteral("部门负责人意见"), QStringLiteral("同意借阅")}}},
        {"table", QStringLiteral("2025年度档案数字化经费使用情况表"),
         {QStringLiteral("根据年度预算安排，现将档案数字化项目经费使用情况列表如下，金额单位为元。"),
          QStringLiteral("　　全年实际支出比预算节约百分之四点二，节余资金已按规定上缴。")},
         0.0,
         {{QStringLiteral("项目"), QStringLiteral("预算"), QStringLiteral("实际支出"), QStringLiteral("完成比例")},
          {QStringLiteral("扫描设备购置"), QStringLiteral("186,000"), QStringLiteral("179,400"), QStringLiteral("96.5%")},
          {QStringLiteral("档案整理外包"), QStringLiteral("240,000"), QStringLiteral("231,800"), QStringLiteral("96.6%")},
          {QStringLiteral("存储服务器"), QStringLiteral("95,000"), QStringLiteral("92,350"), QStringLiteral("97.2%")},
          {QStringLiteral("人员培训"), QStringLiteral("18,000"), QStringLiteral("16,200"), QStringLiteral("90.0%")},
          {QStringLiteral("合计"), QStringLiteral("539,000"), QStringLiteral("519,750"), QStringLiteral("96.4%")}}},
    };
    if (pages > 0) {
        std::vector<Sheet> kinds = sheets;
        kinds.insert(kinds.end(), more.begin(), more.end());
        for (int i = 0; i < pages; ++i) {
            // With five kinds, i = 7 gives kind 2, the minutes, in round 1, so its first paragraph
            // moves to the end once and the page becomes "page-08.tif". Title and table stay in
            // place. `s` is a copy, so each page starts from the original order.
            Sheet s = kinds[std::size_t(i) % kinds.size()];
            const int round = i / int(kinds.size());
            // An empty list would give move() the index -1.
            if (s.paragraphs.size() > 1)
                for (int r = 0; r < round; ++r) s.paragraphs.move(0, s.paragraphs.size() - 1);
            char name[32];
            std::snprintf(name, sizeof name, "page-%02d.tif", i + 1);
            // The text is written only after its image succeeded. The first failure ends the run
            // with exit code 1 and leaves the earlier pages in place.
            if (!writeG4(render(s), out / name) || !writeText(s, out / name)) {
                std::fprintf(stderr, "makesheets: cannot write %s\n", (out / name).c_str());
                return 1;
            }
        }
        return 0;
    }
    for (const Sheet& s : sheets) {
        if (!writeG4(render(s), out / s.file) || !writeText(s, out / s.file)) {
            std::fprintf(stderr, "makesheets: cannot write %s\n", (out / s.file).c_str());
            return 1;
        }
    }
    return 0;
}
