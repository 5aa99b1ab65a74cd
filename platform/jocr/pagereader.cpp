// Reading one picture with the pooled engines.
//
// Contents:
//   readBand, inkRows        - one band on one engine; the ink of each row, the
//                              rows of rules
//   tidyLine, bandCuts       - spaces between Chinese characters; where a page is cut
//   readText                 - the bands read at once, the lines in page order, the
//                              checks that tell text from a blank page or noise
#include "pagereader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "common/bstr.h"
#include "enginepool.h"
#include "ocrerror.h"

namespace kt::jocr {

namespace {

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Below this mean confidence the engine has read shapes, not text: noise, a
// photograph, a page upside down (clean print reads at about 90).
constexpr int kMinConfidence = 50;
// A page with a picture and little text is still a page, when the text was read
// with this much confidence.
constexpr int kSureConfidence = 75;
// Ink of one character of 12 pt print at 300 dpi, in pixels, and how many times
// fewer characters than the ink could hold make a page sparse.
constexpr double kInkPerCharAt300Dpi = 500;
constexpr double kSparseFactor = 25;
// A line with less ink per row than this share of the page's typical line is a
// short one.
constexpr double kShortLine = 0.3;
// A table is cut only between groups of this many rows: a row read alone loses
// its cells' order and the short ones.
constexpr std::size_t kTableRows = 3;

// What one engine read from one band.
struct BandText {
    std::string text;
    int confidence = 0;
    std::size_t chars = 0;  // characters other than white space
    std::vector<Region> lineBoxes;  // in pixels of the band
};

std::size_t visibleChars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && (c & 0xC0) != 0x80) ++n;
    return n;
}

BandText readBand(tesseract::TessBaseAPI& api, Pix* pix, Layout layout) {
    api.SetPageSegMode(layout == Layout::Page ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(pix);
    BandText out;
    if (api.Recognize(nullptr) != 0) return out;
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    if (text) out.text = text.get();
    if (std::unique_ptr<tesseract::ResultIterator> it{api.GetIterator()}) {
        do {
            int l = 0, t = 0, r = 0, b = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) && r > l && b > t)
                out.lineBoxes.push_back({l, t, r - l, b - t});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    out.chars = visibleChars(out.text);
    out.confidence = out.chars ? api.MeanTextConf() : 0;
    api.Clear();
    return out;
}

// Ink in each row of the picture.
std::vector<int> inkRows(Pix* pix, int dpi, std::vector<bool>* ruled) {
    PixPtr bw(pixGetDepth(pix) == 1 ? pixClone(pix) : pixConvertTo1(pix, 128));
    std::vector<int> rows(static_cast<std::size_t>(pixGetHeight(pix)), 0);
    ruled->assign(rows.size(), false);
    if (!bw) return rows;
    // Rules a third of an inch long or more (the lines of tables and forms) are
    // taken out of the count and noted, so the rows of a table stand apart.
    const int rule = std::max(30, dpi / 3);
    if (pixGetWidth(bw.get()) > rule && pixGetHeight(bw.get()) > rule) {
        // Leptonica complains on stderr that it has no table for bricks of these
        // lengths before it composes them; a failure shows as a null result.
        const l_int32 severity = setMsgSeverity(L_SEVERITY_NONE);
        PixPtr horizontal(pixOpenBrickDwa(nullptr, bw.get(), rule, 1));
        PixPtr vertical(pixOpenBrickDwa(nullptr, bw.get(), 1, rule));
        setMsgSeverity(severity);
        if (horizontal && vertical) {
            pixSubtract(bw.get(), bw.get(), horizontal.get());
            pixSubtract(bw.get(), bw.get(), vertical.get());
            if (Numa* h = pixCountPixelsByRow(horizontal.get(), nullptr)) {
                for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
                    l_int32 v = 0;
                    numaGetIValue(h, y, &v);
                    (*ruled)[static_cast<std::size_t>(y)] = v >= rule;
                }
                numaDestroy(&h);
            }
        }
    }
    Numa* counts = pixCountPixelsByRow(bw.get(), nullptr);
    if (!counts) return rows;
    // A few stray pixels in a row are dust, not text.
    const int noise = std::max(1, pixGetWidth(pix) / 2000);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        l_int32 v = 0;
        numaGetIValue(counts, y, &v);
        rows[static_cast<std::size_t>(y)] = v > noise ? v : 0;
    }
    numaDestroy(&counts);
    return rows;
}

bool isChinese(char16_t cp) {
    return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0xD800 && cp <= 0xDFFF);  // beyond the BMP: CJK extensions
}

}  // namespace

std::string tidyLine(std::string_view line) {
    const std::u16string in = utf8ToUtf16(line);
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u' ') {
            std::size_t j = i;
            while (j < in.size() && in[j] == u' ') ++j;
            if (i > 0 && j < in.size() && isChinese(in[i - 1]) && isChinese(in[j])) {
                i = j - 1;
                continue;
            }
        }
        out += in[i];
    }
    while (!out.empty() && (out.back() == u' ' || out.back() == u'\r')) out.pop_back();
    return utf16ToUtf8(out);
}

std::vector<int> bandCuts(const std::vector<int>& inkPerRow, int minGap, unsigned bands, const std::vector<bool>& ruled) {
    const int height = static_cast<int>(inkPerRow.size());
    // Stretches of ink, with gaps narrower than minGap closed (the strokes of a
    // line of text leave such gaps between them).
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < height;) {
        if (inkPerRow[static_cast<std::size_t>(y)] == 0) { ++y; continue; }
        int end = y;
        while (end < height && inkPerRow[static_cast<std::size_t>(end)] != 0) ++end;
        if (!runs.empty() && y - runs.back().second < minGap) runs.back().second = end;
        else runs.emplace_back(y, end);
        y = end;
    }
    if (runs.empty()) return {};
    std::vector<int> cuts{0};
    // A thin stretch (a rule, the strokes of a character like 二 standing alone)
    // stays with its neighbours: no cut on either side of it. A short line (the
    // last line of a paragraph) stays with the line before it: read alone in a
    // band, the engine takes a few characters on empty paper for specks and
    // drops them.
    const int minLine = minGap + minGap / 2;
    std::vector<double> density;
    for (const auto& [s, e] : runs) {
        long ink = 0;
        for (int y = s; y < e; ++y) ink += inkPerRow[static_cast<std::size_t>(y)];
        density.push_back(double(ink) / (e - s));
    }
    std::vector<double> sorted = density;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double fullLine = sorted[sorted.size() / 2] * kShortLine;
    auto thin = [&](std::size_t i) { return runs[i].second - runs[i].first < minLine; };
    auto full = [&](std::size_t i) { return density[i] >= fullLine; };
    long total = 0;
    for (const auto& [s, e] : runs) total += e - s;
    const unsigned wanted = std::max(1u, bands);
    const double perBand = double(total) / wanted;
    // A gap with a rule in it lies between two rows of a table.
    auto inTable = [&](std::size_t i) {
        for (int y = runs[i].second; y < runs[i + 1].first; ++y)
            if (y < static_cast<int>(ruled.size()) && ruled[static_cast<std::size_t>(y)]) return true;
        return false;
    };
    // Rows of the table that begin after run i.
    auto tableRowsAfter = [&](std::size_t i) {
        std::size_t n = 0;
        for (std::size_t j = i; j + 1 < runs.size() && inTable(j); ++j) ++n;
        return n;
    };
    long accumulated = 0;
    std::size_t runsInBand = 0;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        accumulated += runs[i].second - runs[i].first;
        ++runsInBand;
        if (cuts.size() >= wanted) break;
        if (accumulated < perBand * double(cuts.size())) continue;
        const bool ok = inTable(i) ? runsInBand >= kTableRows && tableRowsAfter(i) >= kTableRows
                                   : !thin(i) && !thin(i + 1) && full(i + 1) && (full(i) || runsInBand >= 2);
        if (ok) {
            cuts.push_back((runs[i].second + runs[i + 1].first) / 2);
            runsInBand = 0;
        }
    }
    cuts.push_back(height);
    return cuts;
}

PageText readText(const Pix* source, Region region, Layout layout, const ReadOptions& options) {
    Pix* src = const_cast<Pix*>(source);
    const int w = pixGetWidth(src), h = pixGetHeight(src);
    const int left = std::clamp(region.left, 0, w), top = std::clamp(region.top, 0, h);
    const int right = std::clamp(region.left + region.width, left, w);
    const int bottom = std::clamp(region.top + region.height, top, h);
    if (right <= left || bottom <= top) raiseOcr(OcrErrorCode::Unreadable, "识别区域为空，没有可识别的内容");
    PixPtr pix;
    if (left == 0 && top == 0 && right == w && bottom == h) {
        pix.reset(pixClone(src));
    } else {
        Box* box = boxCreate(left, top, right - left, bottom - top);
        pix.reset(pixClipRectangle(src, box, nullptr));
        boxDestroy(&box);
    }
    if (!pix) raiseOcr(OcrErrorCode::NoPicture, "图像无法读取");

    const int dpi = pixGetYRes(pix.get()) > 0 ? pixGetYRes(pix.get()) : 300;
    std::vector<bool> ruled;
    const std::vector<int> rows = inkRows(pix.get(), dpi, &ruled);
    const unsigned threads = layout == Layout::Page ? std::max(1u, options.threads) : 1u;
    // One band per engine: every cut is a place where the engine sees less of the
    // page than the command would, and more bands did not read faster.
    std::vector<int> cuts = bandCuts(rows, std::max(3, dpi / 40), threads, ruled);
    if (cuts.empty()) raiseOcr(OcrErrorCode::Unreadable, "页面空白，没有可识别的文字");

    // The bands, white margins included: the engine finds lines better with some
    // paper around them.
    const std::size_t bandCount = cuts.size() - 1;
    std::vector<PixPtr> bands(bandCount);
    for (std::size_t i = 0; i < bandCount; ++i) {
        if (bandCount == 1) { bands[i].reset(pixClone(pix.get())); continue; }
        Box* box = boxCreate(0, cuts[i], pixGetWidth(pix.get()), cuts[i + 1] - cuts[i]);
        bands[i].reset(pixClipRectangle(pix.get(), box, nullptr));
        boxDestroy(&box);
        if (!bands[i]) raiseOcr(OcrErrorCode::NoPicture, "图像无法读取");
    }

    std::vector<std::size_t> order(bandCount);
    std::vector<long> bandInk(bandCount, 0);
    for (std::size_t i = 0; i < bandCount; ++i) {
        order[i] = i;
        for (int y = cuts[i]; y < cuts[i + 1]; ++y) bandInk[i] += rows[static_cast<std::size_t>(y)];
    }
    // The inkiest bands first, so that a long band does not start last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bandInk[a] > bandInk[b]; });
    std::vector<BandText> read(bandCount);
    if (bandCount == 1 && !options.whileWaiting) {
        EnginePool::Lease lease = EnginePool::shared().acquire(options.languages);
        read[0] = readBand(lease.api(), bands[0].get(), layout);
    } else {
        std::atomic<std::size_t> next{0};
        std::mutex m;
        std::condition_variable finished;
        std::size_t workersLeft = std::min<std::size_t>(threads, bandCount);
        std::exception_ptr failure;
        std::vector<std::thread> workers;
        for (std::size_t t = 0, n = workersLeft; t < n; ++t) {
            workers.emplace_back([&] {
                try {
                    EnginePool::Lease lease = EnginePool::shared().acquire(options.languages);
                    for (std::size_t k; (k = next++) < bandCount;) {
                        const std::size_t i = order[k];
                        read[i] = readBand(lease.api(), bands[i].get(), layout);
                    }
                } catch (...) {
                    std::lock_guard lock(m);
                    if (!failure) failure = std::current_exception();
                    next = bandCount;
                }
                std::lock_guard lock(m);
                if (--workersLeft == 0) finished.notify_all();
            });
        }
        for (;;) {
            {
                std::unique_lock lock(m);
                if (finished.wait_for(lock, std::chrono::milliseconds(15), [&] { return workersLeft == 0; })) break;
            }
            if (options.whileWaiting) options.whileWaiting();
        }
        for (auto& t : workers) t.join();
        if (failure) std::rethrow_exception(failure);
    }

    PageText out;
    std::size_t chars = 0;
    long weighted = 0;
    for (std::size_t i = 0; i < bandCount; ++i) {
        const BandText& b = read[i];
        const int bandTop = top + (bandCount == 1 ? 0 : cuts[i]);
        for (const Region& r : b.lineBoxes) out.lineBoxes.push_back({r.left + left, r.top + bandTop, r.width, r.height});
        chars += b.chars;
        weighted += long(b.confidence) * long(b.chars);
        std::size_t start = 0;
        while (start <= b.text.size()) {
            std::size_t end = b.text.find('\n', start);
            if (end == std::string::npos) end = b.text.size();
            std::string line = tidyLine(std::string_view(b.text).substr(start, end - start));
            if (line.find_first_not_of(' ') != std::string::npos) out.lines.push_back(std::move(line));
            start = end + 1;
        }
    }
    if (chars == 0) raiseOcr(OcrErrorCode::Unreadable, "页面上没有识别出文字，请对图像进行调整或重新扫描");
    out.confidence = static_cast<int>(weighted / long(chars));
    // Much ink and few characters, read without conviction, is noise or a
    // picture rather than text.
    long ink = 0;
    for (int v : rows) ink += v;
    const double inkPerChar = kInkPerCharAt300Dpi * (dpi / 300.0) * (dpi / 300.0);
    const bool sparse = double(chars) * kSparseFactor * inkPerChar < double(ink);
    if (out.confidence < kMinConfidence || (sparse && out.confidence < kSureConfidence))
        raiseOcr(OcrErrorCode::Unreadable, "页面无法识别：图像不清晰，识别结果不可信");
    return out;
}

}  // namespace kt::jocr
