// The thumbnail strip on a page: a multi-page scanned document shown as thumbnails
// (1-bit pages scaled to gray), the page clicked marked as the scan controls mark it
// (clear the marking, mark the page, bring it into view), a double click reported.
// Headless it clicks by itself, checks what happened and ends; in a window it stays
// shown and prints every click.
//
//   build/bin/kthost [--headless] examples/thumbnail/thumbnail.js DOCUMENT [SCREENSHOT.png]
//
// DOCUMENT is a multi-page TIFF (build/bin/ktsampledoc writes one); the screenshot,
// when named, is taken once the thumbnails on screen have arrived.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

// Without a document the page writes one: pages of A4 at 72 dpi, 1-bit and
// uncompressed, with lines of "words" and a form table, as KtFileSys writes bytes.
function writeSampleTiff(path, count) {
    var w = 595, h = 842, rowBytes = (w + 7) >> 3;
    var out = [];
    function u16(v) { out.push(v & 0xFF, (v >> 8) & 0xFF); }
    function u32(v) { u16(v & 0xFFFF); u16(v >>> 16); }
    function put32(at, v) { for (var i = 0; i < 4; i++) out[at + i] = (v >>> (8 * i)) & 0xFF; }
    out.push(0x49, 0x49); u16(42); var next = out.length; u32(0);
    for (var n = 1; n <= count; n++) {
        var bits = new Uint8Array(rowBytes * h);
        function bar(x, y, bw, bh) {
            for (var yy = y; yy < y + bh; yy++)
                for (var xx = x; xx < x + bw; xx++) bits[yy * rowBytes + (xx >> 3)] |= 0x80 >> (xx & 7);
        }
        bar(180, 60, 235, 14);                                  // the title
        var seed = n * 7919;
        for (var line = 0; line < 18 + (n % 5) * 2; line++) {    // paragraphs
            var y = 110 + line * 22 + Math.floor(line / 5) * 14, x = line % 5 === 0 ? 90 : 60;
            while (x < 520) {
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
                var word = 12 + seed % 40;
                bar(x, y, Math.min(word, 535 - x), 9);
                x += word + 6;
            }
        }
        var top = 620;                                          // the form table
        for (var r = 0; r <= 4; r++) bar(60, top + r * 30, 475, 2);
        bar(60, top, 2, 120); bar(180, top, 2, 120); bar(533, top, 2, 120);
        for (var k = 0; k < n; k++) bar(280 + k * 10 - n * 5, 800, 6, 6);  // the page number, in dots
        var stripAt = out.length;
        for (var b = 0; b < bits.length; b++) out.push(bits[b]);
        var ifd = out.length;
        put32(next, ifd);
        var entries = [[254, 4, 2], [256, 3, w], [257, 3, h], [258, 3, 1], [259, 3, 1], [262, 3, 0],
                       [273, 4, stripAt], [277, 3, 1], [278, 4, h], [279, 4, bits.length],
                       [282, 5, ifd + 2 + 13 * 12 + 4], [283, 5, ifd + 2 + 13 * 12 + 12], [296, 3, 2]];
        u16(entries.length);
        entries.forEach(function (e) {
            u16(e[0]); u16(e[1]); u32(1);
            if (e[1] === 3) { u16(e[2]); u16(0); } else u32(e[2]);
        });
        next = out.length; u32(0);
        u32(72); u32(1); u32(72); u32(1);
    }
    var fs = new ActiveXObject("KtFileAccess.KtFileSys");
    check(fs.WriteFile(path, new Uint8Array(out)), "", "the sample document is written");
}

var doc = host.args.length > 0 ? host.args[0] : "";
var shot = host.args.length > 1 ? host.args[1] : "";
if (!doc) {
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    if (!fso.FolderExists("C:\\thumbnail-example")) fso.CreateFolder("C:\\thumbnail-example");
    doc = "C:\\thumbnail-example\\sample.tif";
    writeSampleTiff(doc, 8);
}

host.caption = "缩略图";
// The strip of the scan controls: 1845 x 6945 twips.
var strip = host.createControl("ThumbnailLibCtl.ImgThumbnail", 0, 0, 123, 463);
var clicks = [];
var current = 0;

// What the scan controls do on a click: page 0 (beside every thumbnail) is ignored.
strip.attachEvent("Click", function (page) {
    clicks.push("Click " + page);
    if (page === 0) return;
    current = page;
    host.call(strip, 102);               // clear the previous marking
    host.put(strip, 200, page, true);    // mark the page
    host.call(strip, 108, page, 1);      // bring it into view
    if (!host.headless) print("第 " + page + " 页");
});
strip.attachEvent("DblClick", function (page) {
    clicks.push("DblClick " + page);
    if (!host.headless && page !== 0) print("双击第 " + page + " 页");
});

// Loading as the controls load: path, discard, rebuild, mark page 1.
host.put(strip, 16, doc);
host.call(strip, 105);
host.call(strip, 109, 0);
host.call(strip, 102);
host.put(strip, 200, 1, true);
var pages = host.get(strip, 17);
print(doc + ": " + pages + " 页");

// The thumbnails come from worker threads, the screen's first, then the rest; they
// reach the strip as posted work, which a headless page runs with host.doEvents().
function whenDone(count, then) {
    host.doEvents();
    if (strip.ThumbsDone >= count) then();
    else setTimeout(whenDone, 20, count, then);
}

if (host.headless) {
    check(pages > 2, true, "the document has several pages");
    var ui = host.ui(strip);
    // Positions in twips of the strip: the second thumbnail's middle, then the first.
    var cell = 164 * 15;
    ui.click("picThumbs");       // the middle of the strip: the third page's cell
    ui.mouseDown("picThumbs", 900, cell + cell / 2);
    ui.mouseUp("picThumbs", 900, cell + cell / 2);
    ui.dblClick("picThumbs");
    check(clicks.join(", "), "Click 2, Click 2, Click 2, DblClick 2", "the clicks");
    check(current, 2, "the page clicked");
    check(host.get(strip, 200, 2), true, "page 2 is marked");
    check(host.get(strip, 200, 1), false, "page 1 is no longer marked");
    // Removing page 1's thumbnail moves page 2 up, with its marking.
    host.call(strip, 107, 1, 1);
    check(host.get(strip, 17), pages - 1, "one thumbnail removed");
    check(host.get(strip, 200, 1), true, "the marked page moved up");
    try {
        host.get(strip, 200, pages);
        throw new Error("a page beyond the strip was answered");
    } catch (e) {
        check(e.number & 0xFFFF, 9, "a page beyond the strip");
    }
}

whenDone(Math.min(3, pages - 1), function () {
    if (shot) host.screenshot(strip, shot);
    whenDone(host.get(strip, 17), function () {
        print(strip.ThumbsDone + " 张缩略图");
        if (host.headless) host.quit(0);
    });
});
