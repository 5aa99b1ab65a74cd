// Sign XML: writing curves and seals, converting s_sign_content to the sign stream,
// and building the signature rows of sign_item elements.
#include "signxml.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "common/dates.h"
#include "common/server.h"
#include "latebound.h"
#include "numbers.h"
#include "platform/msxml/guids.h"
#include "signstream.h"

namespace kt::signctl {

namespace {

constexpr std::int32_t kDefaultFrameWidth = 327;
constexpr std::int32_t kDefaultFrameHeight = 230;
constexpr std::int32_t kDefaultSealSize = 50;

// ADO field types and attributes of the rows built from XML.
constexpr std::int32_t adInteger = 3;
// These constants carry ADO's own values, since the recordset is driven by member name and takes
// plain numbers.
constexpr std::int32_t adVarChar = 200;
constexpr std::int32_t adLongVarBinary = 205;
constexpr std::int32_t adFldUnspecified = -1;
// Lets a field stay null, which is how a row ends up when its sign_item lacks the matching child
// element.
constexpr std::int32_t adFldIsNullable = 0x20;

// Creates nodes from one document, so they can be appended to each other without importing. A
// created element stays detached until someone calls appendChild on its parent.
class XmlBuilder {
public:
    explicit XmlBuilder(kt::Ref<kt::Dispatch> doc) : m_doc(std::move(doc)) {}
    kt::Ref<kt::Dispatch> element(std::string_view name) {
        return callObject(*m_doc, "createElement", {kt::Variant(name)});
    }
    // The text goes in through the DOM property, so characters such as & and < need no escaping
    // here. Children end up in the order of the calls.
    void appendText(kt::Dispatch& parent, std::string_view name, const std::string& text) {
        kt::Ref<kt::Dispatch> el = element(name);
        el->put("text", kt::Variant(text));
        parent.call("appendChild", {kt::Variant(el)});
    }
    void appendNumber(kt::Dispatch& parent, std::string_view name, std::int32_t v) {
        appendText(parent, name, std::to_string(v));
    }

private:
    kt::Ref<kt::Dispatch> m_doc;
};

// Null tells buildContent that there is no XML service. Only ComError is turned into null; other
// exceptions pass through.
kt::Ref<kt::Dispatch> newDocument() {
    try {
        return kt::createObject("MSXML2.DOMDocument");
    } catch (const kt::ComError&) {
        return nullptr;
    }
}

/// The child element `name` of `node`, or null.
kt::Ref<kt::Dispatch> child(kt::Dispatch& node, std::string_view name) {
    // A bare name selects direct children only, so an element of the same name deeper in the tree
    // is not found. With several matches the first in document order is taken.
    return objectOf(node.call("selectSingleNode", {kt::Variant(name)}));
}

std::string textOf(kt::Dispatch& node) { return node.get("text").toUtf8(); }

kt::Ref<kt::Dispatch> listItem(kt::Dispatch& list, std::int32_t i) { return getObject(list, "item", {kt::Variant(i)}); }

/// "x,y": x before the first comma, y after it; without a comma x is 0 and y is read
/// from the whole text, the same split as the legacy text's points.
CSignPoint parsePoint(std::string_view text) {
    // "12,34" gives {12, 34} and "34" gives {0, 34}. Only the first comma splits, so for "1,2,3" y
    // is read from "2,3".
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {0, leadingInt(text)};
    return {leadingInt(text.substr(0, comma)), leadingInt(text.substr(comma + 1))};
}

/// A point written the usual way, "x,y" in plain digits (nine at most each, so no
/// overflow), read from a string's UTF-16 storage at once; false for any other text,
/// which parsePoint reads.
bool plainPoint(const std::string& raw, CSignPoint& out) {
    // Each UTF-16 unit takes two bytes, low byte first, so an odd length cannot be such text.
    if (raw.size() % 2 != 0) return false;
    std::int32_t v[2] = {0, 0};
    // k is the number being read (0 for x, 1 for y) and digits counts the digits seen in it. For
    // "12,7" v[0] becomes 1, then 12, the comma switches to v[1], and that becomes 7.
    int k = 0, digits = 0;
    for (std::size_t i = 0; i < raw.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(raw[i]);
        if (raw[i + 1] != 0) return false;
        if (lo >= '0' && lo <= '9') {
            if (++digits > 9) return false;
            // Nine digits reach at most 999999999, which is below the 32-bit limit of 2147483647.
            v[k] = v[k] * 10 + (lo - '0');
        } else if (lo == ',' && k == 0 && digits > 0) {
            k = 1;
            digits = 0;
        } else {
            return false;
        }
    }
    // Turns down "12" and the empty text, where k is still 0, and "12,", where y has no digit. out
    // is written only for a complete pair, so a caller never sees half a point.
    if (k != 1 || digits == 0) return false;
    out = {v[0], v[1]};
    return true;
}

struct Curve {
    std::int32_t width = 0;
    std::uint32_t color = 0;
    std::int32_t fw = kDefaultFrameWidth;
    std::int32_t fh = kDefaultFrameHeight;
    std::vector<CSignPoint> points;
};

}  // namespace

// 0x00112233 becomes 0x00332211: 0x33 moves up, 0x11 moves down, and the green and top bytes stay.
// Applying it twice gives the first value again, so writing and reading share it.
std::uint32_t swapRedBlue(std::uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu); }

namespace {

/// A new s_sign_content element of a new document, filled by `fill`. Null when the XML
/// service cannot be created; an error while filling is given to `report` and the
/// element comes back as filled so far.
kt::Ref<kt::Dispatch> buildContent(const XmlErrorReport& report,
                                   const std::function<void(XmlBuilder&, kt::Dispatch&)>& fill) {
    kt::Ref<kt::Dispatch> doc = newDocument();
    if (!doc) return nullptr;
    XmlBuilder xml(doc);
    // Declared outside the try block so that the part already filled survives an error. If
    // creating s_sign_content itself fails, this is still null and null is returned after the
    // report.
    kt::Ref<kt::Dispatch> content;
    try {
        content = xml.element("s_sign_content");
        fill(xml, *content);
    } catch (const kt::ComError& e) {
        // The report may be an empty function; the error is then dropped and the caller sees only
        // the shorter element.
        if (report) report(e);
    }
    return content;
}

}  // namespace

kt::Ref<kt::Dispatch> writeCurves(const SignStore& store, std::int32_t ownerId, const XmlErrorReport& report) {
    return buildContent(report, [&](XmlBuilder& xml, kt::Dispatch& content) {
        // The longest pair, "-2147483648,-2147483648", has 23 characters, so it fits with its
        // terminator.
        char p[32];
        for (const auto& line : store.lines) {
            if (line->ownerId != ownerId) continue;
            kt::Ref<kt::Dispatch> curve = xml.element("curve");
            // Written as a signed decimal: colour 0x0000FF becomes 0xFF0000, thus "16711680", and
            // a value with the top bit set comes out negative. signContentToStream casts back to
            // unsigned before swapping again.
            xml.appendNumber(*curve, "cl", static_cast<std::int32_t>(swapRedBlue(line->color)));
            xml.appendNumber(*curve, "tn", line->width);
            xml.appendNumber(*curve, "fw", line->fw);
            xml.appendNumber(*curve, "fh", line->fh);
            kt::Ref<kt::Dispatch> ps = xml.element("ps");
            for (const auto& pt : line->points) {
                std::snprintf(p, sizeof p, "%d,%d", pt.x, pt.y);
                xml.appendText(*ps, "p", p);
            }
            curve->call("appendChild", {kt::Variant(ps)});
            // Attached last, so an error while a curve is being built leaves only whole curves in
            // the returned element.
            content.call("appendChild", {kt::Variant(curve)});
        }
    });
}

kt::Ref<kt::Dispatch> writeSeals(SignStore& store, std::int32_t ownerId, const XmlErrorReport& report) {
    return buildContent(report, [&](XmlBuilder& xml, kt::Dispatch& content) {
        for (auto& s : store.seals) {
            if (s->ownerId != ownerId) continue;
            kt::Ref<kt::Dispatch> seal = xml.element("seal");
            xml.appendText(*seal, "create_dt", kt::formatTime("%Y-%m-%d %H:%M", kt::localNow()));
            xml.appendNumber(*seal, "type", s->typeCode);
            xml.appendNumber(*seal, "x", s->x);
            xml.appendNumber(*seal, "y", s->y);
            // The stored size is replaced by the picture's pixel size before it is written, so
            // store and XML agree. This is why the store is not const here, unlike in writeCurves.
            s->w = s->pixelWidth();
            s->h = s->pixelHeight();
            xml.appendNumber(*seal, "w", s->w);
            xml.appendNumber(*seal, "h", s->h);
            xml.appendNumber(*seal, "fw", s->fw);
            xml.appendNumber(*seal, "fh", s->fh);
            kt::Ref<kt::Dispatch> img = xml.element("img");
            // The data type must be set before the value: it makes the DOM encode the bytes as
            // base64 text.
            img->put("dataType", kt::Variant("bin.base64"));
            img->put("nodeTypedValue", kt::Variant::bytes(s->saveToBytes()));
            seal->call("appendChild", {kt::Variant(img)});
            content.call("appendChild", {kt::Variant(seal)});
        }
    });
}

namespace {

/// The members the conversion reads, each looked up once per conversion.
struct ContentReader {
    CachedMember selectNodes{"selectNodes"};
    CachedMember selectSingleNode{"selectSingleNode"};
    CachedMember length{"length"};
    CachedMember item{"item"};
    CachedMember text{"text"};
    CachedMember pointText{"text"};

    kt::Ref<kt::Dispatch> list(kt::Dispatch& node, const char* path) {
        return requireObject(selectNodes.call(node, kt::Variant(path)));
    }
    // A missing child is an ordinary case and gives null, which number() and the callers test.
    // Lists and their items go through requireObject instead.
    kt::Ref<kt::Dispatch> child(kt::Dispatch& node, const char* name) {
        return objectOf(selectSingleNode.call(node, kt::Variant(name)));
    }
    std::int32_t count(kt::Dispatch& l) { return length.get(l).toI4(); }
    kt::Ref<kt::Dispatch> at(kt::Dispatch& l, std::int32_t i) { return requireObject(item.get(l, kt::Variant(i))); }
    // The fallback stands in only for a missing element. One that is present but empty is still
    // read by leadingInt.
    std::int32_t number(kt::Dispatch& node, const char* name, std::int32_t fallback) {
        kt::Ref<kt::Dispatch> c = child(node, name);
        return c ? leadingInt(text.get(*c).toUtf8()) : fallback;
    }
    /// The point of item i of a list; the item's variant holds the node meanwhile.
    CSignPoint pointAt(kt::Dispatch& l, std::int32_t i) {
        const kt::Variant node = item.get(l, kt::Variant(i));
        kt::Dispatch* p = node.dispatch();
        // An item without an object ends the whole conversion with an error; the point is not
        // skipped, as that would change the shape of the stroke.
        if (!p) kt::raise(kt::E_POINTER);
        return point(*p);
    }
    /// A point's text, read from the string's own characters without a conversion:
    /// its numbers are ASCII, and anything else ends a number anyway.
    CSignPoint point(kt::Dispatch& p) {
        const kt::Variant v = pointText.get(p);
        if (!v.isString()) return parsePoint(v.toUtf8());
        const std::string& raw = v.bstr().bytes();
        CSignPoint plain;
        // The common form ends here. Text with spaces, signs or other characters goes on to the
        // slower reading below, which must give the same result for plain text.
        if (plainPoint(raw, plain)) return plain;
        char ascii[64];
        const std::size_t n = raw.size() / 2;
        // Longer text takes the converting path, so the buffer cannot overflow. Exactly 64
        // characters still fit, because the view carries its length and needs no terminator.
        if (n > sizeof ascii) return parsePoint(v.toUtf8());
        for (std::size_t i = 0; i < n; ++i) {
            const auto lo = static_cast<unsigned char>(raw[2 * i]), hi = static_cast<unsigned char>(raw[2 * i + 1]);
            // Any character outside ASCII becomes 0x7F, which is neither digit nor comma, so
            // positions are kept and a number ends there. "12，34" with a full-width comma has no
            // separator and gives {0, 12}.
            ascii[i] = (hi == 0 && lo < 0x80) ? static_cast<char>(lo) : '\x7F';
        }
        return parsePoint(std::string_view(ascii, n));
    }
};

}  // namespace

// Curves are collected first, because skipped ones must not be counted in the stream. The builder
// is then fed in stream order: strokes, seal count, seals.
std::vector<std::uint8_t> signContentToStream(kt::Dispatch& content) {
    ContentReader xml;
    std::vector<Curve> curves;
    {
        kt::Ref<kt::Dispatch> list = xml.list(content, "curve");
        const std::int32_t n = xml.count(*list);
        for (std::int32_t i = 0; i < n; ++i) {
            kt::Ref<kt::Dispatch> node = xml.at(*list, i);
            kt::Ref<kt::Dispatch> tn = xml.child(*node, "tn");
            kt::Ref<kt::Dispatch> cl = xml.child(*node, "cl");
            if (!tn || !cl) continue;  // both are required: such a curve cannot be drawn
            Curve c;
            c.width = leadingInt(xml.text.get(*tn).toUtf8());
            c.color = swapRedBlue(static_cast<std::uint32_t>(leadingInt(xml.text.get(*cl).toUtf8())));
            c.fw = xml.number(*node, "fw", kDefaultFrameWidth);
            c.fh = xml.number(*node, "fh", kDefaultFrameHeight);
            // The path takes the p elements of the curve's ps children in document order. A curve
            // without any is kept, with no points.
            kt::Ref<kt::Dispatch> ps = xml.list(*node, "ps/p");
            const std::int32_t m = xml.count(*ps);
            // A negative count would turn into a huge size when cast, so it is raised to 0; the
            // loop below then does not run either.
            c.points.reserve(static_cast<std::size_t>(std::max(m, 0)));
            for (std::int32_t j = 0; j < m; ++j) c.points.push_back(xml.pointAt(*ps, j));
            curves.push_back(std::move(c));
        }
    }

    SignStreamBuilder out;
    std::vector<StreamStroke> strokes;
    // curves is complete by now, so its elements no longer move while the strokes are made from
    // them.
    for (const auto& c : curves) strokes.push_back({c.width, c.color, c.fw, c.fh, c.points});
    out.strokes(strokes);

    kt::Ref<kt::Dispatch> seals = xml.list(content, "seal");
    // The count is written ahead of the seals, so it must equal the number of loop rounds. Both
    // use this capped n; seals beyond kMaxStreamCount are left out, and a negative n writes 0 and
    // loops not at all.
    const std::int32_t n = std::min(xml.count(*seals), kMaxStreamCount);
    out.sealCount(std::max(n, 0));
    for (std::int32_t i = 0; i < n; ++i) {
        kt::Ref<kt::Dispatch> node = xml.at(*seals, i);
        const std::int32_t x = xml.number(*node, "x", 0);
        const std::int32_t y = xml.number(*node, "y", 0);
        const std::int32_t w = xml.number(*node, "w", kDefaultSealSize);
        const std::int32_t h = xml.number(*node, "h", kDefaultSealSize);
        const std::int32_t fw = xml.number(*node, "fw", kDefaultFrameWidth);
        const std::int32_t fh = xml.number(*node, "fh", kDefaultFrameHeight);
        std::string image;
        if (kt::Ref<kt::Dispatch> img = xml.child(*node, "img")) {
            // Must come before the value is read: only then does the DOM decode the base64 text
            // into bytes. It sets the type on the caller's own element.
            img->put("dataType", kt::Variant("bin.base64"));
            image = img->get("nodeTypedValue").rawBytes();
        }
        out.seal(x, y, w, h, fw, fh,
                 std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    }
    return out.take();
}

void fillSignItemRows(kt::Dispatch& rs, kt::Dispatch& element) {
    {
        // The fields must all be appended before Open; ADO does not let them be added to an open
        // recordset. With no connection set, Open then gives a recordset held in memory.
        kt::Ref<kt::Dispatch> fields = getObject(rs, "Fields");
        auto append = [&](const char* name, std::int32_t type, std::int32_t size, std::int32_t attributes) {
            fields->call("Append", {kt::Variant(name), kt::Variant(type), kt::Variant(size), kt::Variant(attributes)});
        };
        append("Entr_ID", adInteger, 4, adFldUnspecified);
        append("Acti_Name", adVarChar, 50, adFldIsNullable);
        append("Entr_Reci", adVarChar, 50, adFldIsNullable);
        append("Entr_ReciName", adVarChar, 50, adFldIsNullable);
        append("Entr_Bmp", adLongVarBinary, 2147483647, adFldIsNullable);
        append("Entr_Date", adVarChar, 20, adFldIsNullable);
        append("Comm_Acce", adInteger, 4, adFldUnspecified);
    }
    rs.call("Open");

    kt::Ref<kt::Dispatch> items = callObject(element, "selectNodes", {kt::Variant("sign_item")});
    const std::int32_t n = items->get("length").toI4();
    for (std::int32_t i = 0; i < n; ++i) {
        kt::Ref<kt::Dispatch> item = listItem(*items, i);
        // Starts a pending row that the calls below fill and Update stores. An error in between
        // leaves the function with earlier rows already added.
        rs.call("AddNew");
        kt::Ref<kt::Dispatch> fields = getObject(rs, "Fields");
        auto set = [&](const char* name, kt::Variant v) { getObject(*fields, "Item", {kt::Variant(name)})->put("Value", std::move(v)); };
        // Each optional child sets its field only when present, so a missing one leaves the field
        // as AddNew made it.
        if (auto c = child(*item, "s_id")) set("Entr_ID", kt::Variant(leadingInt(textOf(*c))));
        set("Acti_Name", kt::Variant("START"));
        if (auto c = child(*item, "s_author")) set("Entr_Reci", kt::Variant(textOf(*c)));
        if (auto c = child(*item, "s_author_name")) set("Entr_ReciName", kt::Variant(textOf(*c)));
        if (auto c = child(*item, "s_sign_content")) {
            // The row holds the converted stream rather than the XML. AppendChunk works here
            // because the field was declared as a long binary one.
            getObject(*fields, "Item", {kt::Variant("Entr_Bmp")})->call("AppendChunk", {kt::Variant::bytes(signContentToStream(*c))});
        }
        if (auto c = child(*item, "s_time")) set("Entr_Date", kt::Variant(textOf(*c)));
        set("Comm_Acce", kt::Variant(std::int32_t(1)));
        rs.call("Update");
    }
}

bool isXmlElement(kt::Dispatch& obj) { return obj.queryInterface(kt::msxml::kIidDomElement) != nullptr; }

}  // namespace kt::signctl
