// The DOM as the signature and scan controls drive it: through late binding.
//
// Contents:
//   helpers            - obj, text, loaded, addChild
//   sign content       - building and reading it back, data types, base64
//   parsing            - declarations, parse errors, blank text, entities
//   selections, lists  - XPath, field definitions, list items across a walk
//   tree changes       - moves, removals, nodes outliving their tree and document
//   files              - save and load through mapped paths
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/comerror.h"
#include "common/paths.h"
#include "common/testing/testroot.h"
#include "platform/msxml/domdocument.h"
#include "platform/msxml/domnode.h"

namespace kt::msxml {
namespace {

using kt::Variant;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value: a failure is
// recorded and the caller goes on. Where no node is a valid answer, the tests check dispatch()
// themselves instead of coming through here.
Ref<Dispatch> obj(const Variant& v) {
    EXPECT_TRUE(v.isObject());
    return Ref<Dispatch>(v.dispatch());
}

// Reads the text property, which trims the ends unless the document preserves white space: `<p>
// 3,4 </p>` gives "3,4". Tests that need the exact characters compare xml instead.
std::string text(Dispatch& node) { return node.get("text").bstr().utf8(); }

// Held as a plain Dispatch, so the tests reach the document by member name, as a script would, and
// not through the C++ class.
Ref<Dispatch> newDoc() { return Ref<Dispatch>(DomDocument::create()); }

// A text that does not parse is reported with its content, but the caller still gets the document,
// which is then empty.
Ref<Dispatch> loaded(const std::string& xml) {
    Ref<Dispatch> doc = newDoc();
    EXPECT_TRUE(doc->call("loadXML", {Variant(xml)}).boolValue()) << xml;
    return doc;
}

// Appends a child element with text, the way the signature control writes its values.
Ref<Dispatch> addChild(Dispatch& doc, Dispatch& parent, const char* name, const std::string& value = {}) {
    // createElement makes the element in doc but leaves it outside the tree; appendChild is what
    // links it. Without a value no text is put, and the element stays free for child elements.
    Ref<Dispatch> e = obj(doc.call("createElement", {Variant(name)}));
    if (!value.empty()) e->put("text", Variant(value));
    parent.call("appendChild", {Variant(e)});
    return e;
}

// Each byte value once, in order, so an encoding that loses or changes one of them shows up.
std::vector<std::uint8_t> allBytes() {
    std::vector<std::uint8_t> b(256);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

// Builds a tree piece by piece, compares its markup, then parses that markup inside another
// element and reads the values by path. Writer and reader are thus checked against each other.
TEST(DomDocument, BuildsSignContentAndReadsItBack) {
    Ref<Dispatch> doc = newDoc();
    Ref<Dispatch> content = obj(doc->call("createElement", {Variant("s_sign_content")}));
    Ref<Dispatch> curve = addChild(*doc, *content, "curve");
    addChild(*doc, *curve, "cl", "16711680");
    addChild(*doc, *curve, "tn", "2");
    addChild(*doc, *curve, "fw", "400");
    addChild(*doc, *curve, "fh", "200");
    Ref<Dispatch> ps = addChild(*doc, *content, "ps");
    // ps is linked under content, taken out, filled while it has no parent and then linked under
    // curve. The points must travel with it, and content must keep no trace of it.
    content->call("removeChild", {Variant(ps)});
    addChild(*doc, *ps, "p", "10,20");
    addChild(*doc, *ps, "p", "-3,40");
    curve->call("appendChild", {Variant(ps)});
    // A second curve whose ps has no points: it is written as `<ps/>` and must read back as an
    // empty selection further down.
    addChild(*doc, *content, "curve")->call("appendChild", {doc->call("createElement", {Variant("ps")})});
    Ref<Dispatch> seal = addChild(*doc, *content, "seal");
    addChild(*doc, *seal, "type", "0");
    Ref<Dispatch> img = addChild(*doc, *seal, "img");
    // With the type set, nodeTypedValue takes raw bytes and stores them as base64 text: 42 4D 00
    // becomes Qk0A, and the FF left over becomes /w== with two pads.
    img->put("dataType", Variant("bin.base64"));
    img->put("nodeTypedValue", Variant::bytes({0x42, 0x4D, 0x00, 0xFF}));

    EXPECT_EQ(content->get("xml").bstr().utf8(),
              "<s_sign_content><curve><cl>16711680</cl><tn>2</tn><fw>400</fw><fh>200</fh>"
              "<ps><p>10,20</p><p>-3,40</p></ps></curve><curve><ps/></curve>"
              "<seal><type>0</type><img xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">Qk0A/w==</img>"
              "</seal></s_sign_content>");
    // The element was never inserted: the document stays empty.
    EXPECT_EQ(doc->get("xml").bstr().utf8(), "");
    // A missing node comes back as an object Variant holding null, so a false dispatch() is the
    // check for "no such node" throughout these tests.
    EXPECT_FALSE(doc->get("documentElement").dispatch());

    // Read back the way the XML import does.
    Ref<Dispatch> item = loaded("<sign_item><s_id>7</s_id>" + content->get("xml").bstr().utf8() + "</sign_item>");
    // The path is relative to the node it is called on: from the root element sign_item,
    // s_sign_content is a direct child.
    Ref<Dispatch> sc = obj(obj(item->get("documentElement"))->call("selectSingleNode", {Variant("s_sign_content")}));
    Ref<Dispatch> curves = obj(sc->call("selectNodes", {Variant("curve")}));
    // ASSERT, because the items are used right after and a wrong count would make them null.
    ASSERT_EQ(curves->get("length").i4(), 2);
    Ref<Dispatch> first = obj(curves->get("item", {Variant(0)}));
    EXPECT_EQ(text(*obj(first->call("selectSingleNode", {Variant("cl")}))), "16711680");
    // One path of two steps collects the p elements in document order, which is the order of the
    // points in the stroke.
    Ref<Dispatch> points = obj(first->call("selectNodes", {Variant("ps/p")}));
    ASSERT_EQ(points->get("length").i4(), 2);
    EXPECT_EQ(text(*obj(points->get("item", {Variant(1)}))), "-3,40");
    // No match gives a list of length 0, not a null object; selectSingleNode below answers the
    // same situation with null.
    EXPECT_EQ(obj(obj(curves->get("item", {Variant(1)}))->call("selectNodes", {Variant("ps/p")}))->get("length").i4(), 0);
    EXPECT_FALSE(first->call("selectSingleNode", {Variant("fw2")}).dispatch());

    // Goes down one step at a time, so each selection starts from a node that another selection
    // returned.
    Ref<Dispatch> readImg = obj(obj(sc->call("selectSingleNode", {Variant("seal")}))->call("selectSingleNode", {Variant("img")}));
    EXPECT_EQ(readImg->get("dataType").bstr().utf8(), "bin.base64");
    // Setting the type the element already has must leave its text alone: the four bytes are
    // compared after this.
    readImg->put("dataType", Variant("bin.base64"));  // the reader sets it again
    Variant bytes = readImg->get("nodeTypedValue");
    ASSERT_TRUE(bytes.isByteArray());
    EXPECT_EQ(bytes.array()->byteData(), (std::vector<std::uint8_t>{0x42, 0x4D, 0x00, 0xFF}));
}

// The signature XML declares the datatypes namespace on `img` alone, whatever order
// the writer builds the tree in.
TEST(DomDocument, DatatypesNamespaceIsDeclaredOnlyWhereItIsUsed) {
    // One expected text for all three orders. The declaration has to sit on img, not on seal or r,
    // and appear once.
    const std::string expected = "<r><seal><img xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">AQID</img>"
                                 "</seal></r>";
    // The orders differ in what img is linked to when it gets its type: nothing, nothing but with
    // its future parent already under r, or the whole chain up to r.
    enum class Order { TypedFirstThenUp, TopDown, TypedAfterLinking };
    for (Order order : {Order::TypedFirstThenUp, Order::TopDown, Order::TypedAfterLinking}) {
        // Adds the number of the order to a failure message, since the three rounds share the same
        // checks.
        SCOPED_TRACE(static_cast<int>(order));
        Ref<Dispatch> doc = newDoc();
        Ref<Dispatch> r = obj(doc->call("createElement", {Variant("r")}));
        Ref<Dispatch> seal = obj(doc->call("createElement", {Variant("seal")}));
        Ref<Dispatch> img = obj(doc->call("createElement", {Variant("img")}));
        // Captures by reference, so each case below can run it at its own point in the building
        // order.
        auto type = [&] {
            img->put("dataType", Variant("bin.base64"));
            img->put("nodeTypedValue", Variant::bytes({1, 2, 3}));
        };
        switch (order) {
        case Order::TypedFirstThenUp:
            type();
            seal->call("appendChild", {Variant(img)});
            r->call("appendChild", {Variant(seal)});
            break;
        case Order::TopDown:
            r->call("appendChild", {Variant(seal)});
            type();
            seal->call("appendChild", {Variant(img)});
            break;
        case Order::TypedAfterLinking:
            seal->call("appendChild", {Variant(img)});
            r->call("appendChild", {Variant(seal)});
            type();
            break;
        }
        // r joins the document last in each order, so until here the whole tree is detached from
        // it.
        doc->call("appendChild", {Variant(r)});
        EXPECT_EQ(r->get("xml").bstr().utf8(), expected);
        // The document's own xml ends with a line break after the root element; the xml of an
        // element does not.
        EXPECT_EQ(doc->get("xml").bstr().utf8(), expected + "\r\n");
    }
}

// The value goes out as markup and is read in a second document, so both the bytes and their type
// have to survive in the text alone.
TEST(DomDocument, Base64TypedValuesRoundTripEveryByte) {
    Ref<Dispatch> doc = newDoc();
    Ref<Dispatch> img = obj(doc->call("createElement", {Variant("img")}));
    img->put("dataType", Variant("bin.base64"));
    // The lengths cover the ends of base64: 256 bytes are 85 groups of three and one byte over
    // (two pads), one byte also needs two pads, two bytes need one, and no bytes give no text.
    for (const auto& value : {allBytes(), std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x00},
                              std::vector<std::uint8_t>{0xFF, 0xFE}}) {
        img->put("nodeTypedValue", Variant::bytes(value));
        Ref<Dispatch> again = loaded(img->get("xml").bstr().utf8());
        Variant back = obj(again->get("documentElement"))->get("nodeTypedValue");
        ASSERT_TRUE(back.isByteArray());
        EXPECT_EQ(back.array()->byteData(), value);
    }
    // Base64 split over lines, as other writers produce it, reads the same.
    Ref<Dispatch> wrapped = loaded(
        "<img xmlns:dt='urn:schemas-microsoft-com:datatypes' dt:dt='bin.base64'>\n  Qk0A\n  /w==\n</img>");
    // The line breaks and indents around Qk0A and /w== are skipped when decoding, so the result
    // equals the unbroken form.
    EXPECT_EQ(obj(wrapped->get("documentElement"))->get("nodeTypedValue").array()->byteData(),
              (std::vector<std::uint8_t>{0x42, 0x4D, 0x00, 0xFF}));
    // Text that is no base64 is an error, both when reading and when typing it.
    Ref<Dispatch> bad = loaded("<img xmlns:dt='urn:schemas-microsoft-com:datatypes' dt:dt='bin.base64'>Qk*A</img>");
    // The markup itself is well formed, so loading succeeds; the stray * is noticed when the value
    // is decoded.
    EXPECT_THROW(obj(bad->get("documentElement"))->get("nodeTypedValue"), ComError);
    Ref<Dispatch> plain = loaded("<img>not base64!</img>");
    // The type is refused because the text already there would not decode under it.
    EXPECT_THROW(obj(plain->get("documentElement"))->put("dataType", Variant("bin.base64")), ComError);
    // After the refused put the element must still be untyped, which dataType reports as Null.
    EXPECT_TRUE(obj(plain->get("documentElement"))->get("dataType").isNull());
}

// loadXML is given characters that are already decoded, so an encoding named in the declaration
// must neither garble the text nor show up in xml, which is a string again.
TEST(DomDocument, XmlKeepsTheDeclarationOnlyWhenTheDocumentHasOne) {
    EXPECT_EQ(loaded("<a><b x=\"1\"/>t</a>")->get("xml").bstr().utf8(), "<a><b x=\"1\"/>t</a>\r\n");
    Ref<Dispatch> withDecl = loaded("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!--c--><a>中文</a>");
    // The encoding is gone from the declaration, and each node at the top level ends its own line
    // with CR LF. The source had no line break between the comment and the root.
    EXPECT_EQ(withDecl->get("xml").bstr().utf8(), "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<a>中文</a>\r\n");
    // The declaration counts as a child of the document, so firstChild is not the root element
    // here; documentElement is the way to that.
    EXPECT_EQ(obj(withDecl->get("firstChild"))->get("nodeName").bstr().utf8(), "xml");
    EXPECT_EQ(obj(withDecl->get("documentElement"))->get("xml").bstr().utf8(), "<a>中文</a>");
    // Namespaces declared above an element are declared on it when it is written alone.
    Ref<Dispatch> ns = loaded("<r xmlns:k='urn:k'><k:a k:x='1'><b/></k:a></r>");
    Ref<Dispatch> a = obj(obj(ns->get("documentElement"))->get("firstChild"));
    EXPECT_EQ(a->get("xml").bstr().utf8(), "<k:a xmlns:k=\"urn:k\" k:x=\"1\"><b/></k:a>");
    // Writing the inner element alone must not have changed the tree: written from the root, the
    // declaration stands on r and is not repeated on k:a.
    EXPECT_EQ(obj(ns->get("documentElement"))->get("xml").bstr().utf8(), "<r xmlns:k=\"urn:k\"><k:a k:x=\"1\"><b/></k:a></r>");
}

// A text that must fail to load, with the line its error must name; a line of 0 means the number
// is not checked.
struct BadXml {
    const char* text;
    long line;
};

TEST(DomDocument, MalformedXmlFailsWithAParseError) {
    const BadXml cases[] = {
        {"", 0},
        {"<a>", 1},
        {"<a></b>", 1},
        {"<a>\n<b>\n</a>", 3},
        {"just text", 1},
        {"<a x='1' x='2'/>", 1},
        {"<p:a/>", 1},
        {"<a/><b/>", 1},
        {"<a>&undefined;</a>", 1},
        {"<a>\x01</a>", 1},
    };
    for (const BadXml& c : cases) {
        // Starts from a document with content, so the checks for emptiness below show that a
        // failed load drops what was there.
        Ref<Dispatch> doc = loaded("<old/>");
        EXPECT_FALSE(doc->call("loadXML", {Variant(c.text)}).boolValue()) << c.text;
        Ref<Dispatch> err = obj(doc->get("parseError"));
        EXPECT_NE(err->get("errorCode").i4(), 0) << c.text;
        // The codes are failure HRESULTs, whose top bit makes them negative as 32-bit integers.
        EXPECT_LT(err->get("errorCode").i4(), 0) << c.text;
        EXPECT_FALSE(err->get("reason").bstr().utf8().empty()) << c.text;
        if (c.line > 0) {
            EXPECT_EQ(err->get("line").i4(), c.line) << c.text;
        }
        // A failed load leaves an empty document.
        EXPECT_FALSE(doc->get("documentElement").dispatch()) << c.text;
        EXPECT_EQ(doc->get("xml").bstr().utf8(), "");
    }
    Ref<Dispatch> doc = newDoc();
    EXPECT_TRUE(doc->call("loadXML", {Variant("<a/>")}).boolValue());
    // A successful load has a parseError object too, never null, with the code at 0.
    EXPECT_EQ(obj(doc->get("parseError"))->get("errorCode").i4(), 0);
}

// Each prop has five child elements with white space around them. The value of the first is a
// single blank, which tells the two white space modes apart.
constexpr const char* kFieldDefinitions =
    "<props>\n"
    "  <prop>\n    <id>1</id>\n    <name>合同号</name>\n    <type>1</type>\n    <len>8</len>\n    <value> </value>\n  </prop>\n"
    "  <prop>\n    <id>2</id>\n    <name>金额</name>\n    <type>2</type>\n    <len>0</len>\n    <value>12.5</value>\n  </prop>\n"
    "</props>\n";

// Reads the fields of a definition by position among childNodes, which works as long as blank text
// is not counted as a child.
TEST(DomDocument, FieldDefinitionsCountChildrenByPosition) {
    Ref<Dispatch> doc = loaded(kFieldDefinitions);
    Ref<Dispatch> first = obj(doc->call("selectSingleNode", {Variant("/props/prop")}));
    Ref<Dispatch> children = obj(first->get("childNodes"));
    ASSERT_EQ(children->get("length").i4(), 5);  // white space between elements is not kept
    EXPECT_EQ(text(*obj(children->get("item", {Variant(1)}))), "合同号");
    // The blank inside value was blank text like the indents, so it was dropped and the element
    // reads as empty.
    EXPECT_EQ(text(*obj(children->get("item", {Variant(4)}))), "");
    // With five children the valid indexes are 0 to 4; one past the end and a negative index both
    // give no node instead of an error.
    EXPECT_FALSE(children->get("item", {Variant(5)}).dispatch());
    EXPECT_FALSE(children->get("item", {Variant(-1)}).dispatch());
    // The default member of a node list is item: list(2).
    Variant idx[1] = {Variant(2)};
    // Calls by dispatch id without a name, as a script does for list(2). Index 2 is the type
    // element, whose text is 1.
    EXPECT_EQ(text(*obj(children->invoke(kt::DISPID_VALUE, kt::InvokeKind::PropertyGet, idx))), "1");
    EXPECT_EQ(obj(doc->call("selectNodes", {Variant("/props/prop")}))->get("length").i4(), 2);
    // The predicate compares the text of the child type, which is 2 in the second prop, so one
    // name remains.
    EXPECT_EQ(obj(doc->call("selectNodes", {Variant("//prop[type='2']/name")}))->get("length").i4(), 1);

    // The field result is a deep copy with the values changed; the original stays.
    Ref<Dispatch> copy = obj(doc->call("cloneNode", {Variant(true)}));
    // The copy of a document is a document itself, so a path from the root works in it and finds
    // the copied value, not the original.
    Ref<Dispatch> value = obj(copy->call("selectSingleNode", {Variant("/props/prop[name='金额']/value")}));
    value->put("text", Variant("99"));
    EXPECT_EQ(text(*obj(doc->call("selectSingleNode", {Variant("/props/prop[name='金额']/value")}))), "12.5");
    EXPECT_NE(copy->get("xml").bstr().utf8().find("<value>99</value>"), std::string::npos);

    // With white space preserved the blank text nodes are children too.
    Ref<Dispatch> keep = newDoc();
    // Has to be set before loading: blank text is dropped while parsing and could not be brought
    // back afterwards.
    keep->put("preserveWhiteSpace", Variant(true));
    ASSERT_TRUE(keep->call("loadXML", {Variant(kFieldDefinitions)}).boolValue());
    // Five elements plus the six blank runs before, between and after them: 5 + 6 = 11.
    EXPECT_EQ(obj(obj(keep->call("selectSingleNode", {Variant("/props/prop")}))->get("childNodes"))->get("length").i4(), 11);
    EXPECT_EQ(text(*obj(keep->call("selectSingleNode", {Variant("/props/prop/value")}))), " ");
}

TEST(DomDocument, SelectionsFollowXPath) {
    // r declares q, and its c lies in that namespace, while a and b lie in none. The paths below
    // depend on this difference.
    Ref<Dispatch> doc = loaded("<r xmlns:q='urn:q'><a n='1'><b>x</b></a><a n='2'/><q:c/></r>");
    Ref<Dispatch> root = obj(doc->get("documentElement"));
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("a")}))->get("length").i4(), 2);
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("./a")}))->get("length").i4(), 2);
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("a/b")}))->get("length").i4(), 1);
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("//a[@n='2']")}))->get("length").i4(), 1);
    // A path can end at an attribute; the node it gives has the attribute's value as its text.
    EXPECT_EQ(obj(root->call("selectSingleNode", {Variant("a/@n")}))->get("text").bstr().utf8(), "1");
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("c")}))->get("length").i4(), 0);  // in a namespace
    // The prefix declared in the markup does not count for paths; it has to be bound through
    // SelectionNamespaces.
    EXPECT_THROW(root->call("selectNodes", {Variant("q:c")}), ComError);            // unbound prefix
    doc->call("setProperty", {Variant("SelectionLanguage"), Variant("XPath")});
    // Binds z to the URI that the markup calls q. Names are matched by URI, so z:c finds the
    // element written as q:c.
    doc->call("setProperty", {Variant("SelectionNamespaces"), Variant("xmlns:z='urn:q'")});
    EXPECT_EQ(obj(root->call("selectNodes", {Variant("z:c")}))->get("length").i4(), 1);
    EXPECT_EQ(doc->call("getProperty", {Variant("SelectionNamespaces")}).bstr().utf8(), "xmlns:z='urn:q'");
    EXPECT_THROW(root->call("selectNodes", {Variant("a[")}), ComError);
    // Valid XPath, unlike the line before, but its result is a number and not a set of nodes.
    EXPECT_THROW(root->call("selectNodes", {Variant("count(a)")}), ComError);
    EXPECT_THROW(doc->call("setProperty", {Variant("NoSuchProperty"), Variant(1)}), ComError);

    Ref<Dispatch> list = obj(doc->call("getElementsByTagName", {Variant("a")}));
    ASSERT_EQ(list->get("length").i4(), 2);
    // The list keeps a cursor of its own, so two calls give the two elements in document order,
    // and the third finds the end.
    EXPECT_EQ(obj(list->call("nextNode"))->call("getAttribute", {Variant("n")}).bstr().utf8(), "1");
    EXPECT_EQ(obj(list->call("nextNode"))->call("getAttribute", {Variant("n")}).bstr().utf8(), "2");
    EXPECT_FALSE(list->call("nextNode").dispatch());
    // Without the reset the cursor would stay at the end and nextNode would go on giving null.
    list->call("reset");
    EXPECT_TRUE(list->call("nextNode").dispatch());
    // The star takes elements of each name, in a namespace or not, and the root counts as well: r,
    // a, b, a and q:c make 5.
    EXPECT_EQ(obj(doc->call("getElementsByTagName", {Variant("*")}))->get("length").i4(), 5);
}

// Runs one small tree through a chain of changes. Each step works on the result of the one before,
// so the order of the calls matters.
TEST(DomDocument, TreeChangesAndTheirErrors) {
    Ref<Dispatch> doc = loaded("<r><a/><b/></r>");
    Ref<Dispatch> r = obj(doc->get("documentElement"));
    Ref<Dispatch> a = obj(r->get("firstChild"));
    Ref<Dispatch> b = obj(r->get("lastChild"));
    // Taken before the first change, so the length of 3 below can come only from a list that
    // follows the tree.
    Ref<Dispatch> children = obj(r->get("childNodes"));
    Ref<Dispatch> c = obj(doc->call("createElement", {Variant("c")}));

    r->call("insertBefore", {Variant(c), Variant(b)});
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r><a/><c/><b/></r>");
    EXPECT_EQ(children->get("length").i4(), 3);  // the list follows the tree
    // Null as the reference node means the end of the children. Since a is already in r, it is
    // moved and not copied.
    r->call("insertBefore", {Variant(a), Variant::null()});
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r><c/><b/><a/></r>");
    // replaceChild returns the node that was taken out, here b, which then has no parent. The new
    // text is stored as given, and its < is escaped when written.
    Ref<Dispatch> old = obj(r->call("replaceChild", {doc->call("createTextNode", {Variant("t<")}), Variant(b)}));
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r><c/>t&lt;<a/></r>");
    EXPECT_FALSE(old->get("parentNode").dispatch());
    obj(r->call("removeChild", {Variant(c)}));
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r>t&lt;<a/></r>");
    // Type 3 is a text node: the "t<" that took the place of b.
    EXPECT_EQ(obj(a->get("previousSibling"))->get("nodeType").i4(), 3);
    EXPECT_EQ(obj(a->get("parentNode"))->get("nodeName").bstr().utf8(), "r");
    // Type 9 is the document, which is the parent of the root element.
    EXPECT_EQ(obj(r->get("parentNode"))->get("nodeType").i4(), 9);

    // Shallow and deep copies.
    a->call("setAttribute", {Variant("k"), Variant("v")});
    // Puts the replaced b under a, so that the shallow copy and the deep copy come out different.
    a->call("appendChild", {Variant(old)});
    // A shallow copy leaves out the children but keeps the attributes.
    EXPECT_EQ(obj(a->call("cloneNode", {Variant(false)}))->get("xml").bstr().utf8(), "<a k=\"v\"/>");
    EXPECT_EQ(obj(a->call("cloneNode", {Variant(true)}))->get("xml").bstr().utf8(), "<a k=\"v\"><b/></a>");

    // Errors leave the tree as it was.
    const std::string before = doc->get("xml").bstr().utf8();
    // r contains a, so linking it below a would close a ring.
    EXPECT_THROW(a->call("appendChild", {Variant(r)}), ComError);                           // an ancestor
    // old was put under a above, so it is a grandchild of r and no longer a child.
    EXPECT_THROW(r->call("removeChild", {Variant(old)}), ComError);                         // not its child
    EXPECT_THROW(doc->call("appendChild", {doc->call("createElement", {Variant("x")})}), ComError);  // second root
    EXPECT_THROW(obj(r->get("firstChild"))->call("appendChild", {Variant(c)}), ComError);   // a text node has no children
    EXPECT_THROW(r->call("appendChild", {Variant("not a node")}), ComError);
    // An XML name can neither start with a digit nor contain a blank.
    EXPECT_THROW(doc->call("createElement", {Variant("1bad name")}), ComError);
    EXPECT_EQ(doc->get("xml").bstr().utf8(), before);
}

TEST(DomDocument, TextIsTakenLiterallyAndEscaped) {
    Ref<Dispatch> doc = loaded("<r/>");
    Ref<Dispatch> r = obj(doc->get("documentElement"));
    // The string looks like markup and holds an entity reference, but text is stored character by
    // character and not parsed.
    r->put("text", Variant("<b>&amp; \"q\"</b>"));
    // The & of the given "&amp;" is escaped once more and gives "&amp;amp;", which is what makes
    // the text come back unchanged. Quotes need no escape in element text.
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r>&lt;b&gt;&amp;amp; \"q\"&lt;/b&gt;</r>");
    EXPECT_EQ(text(*r), "<b>&amp; \"q\"</b>");
    // The whole string is one text node; had it been parsed, there would be an element b.
    EXPECT_EQ(obj(r->get("childNodes"))->get("length").i4(), 1);
    r->call("setAttribute", {Variant("a"), Variant("x<y&\"z\"")});
    EXPECT_EQ(r->call("getAttribute", {Variant("a")}).bstr().utf8(), "x<y&\"z\"");
    // Reads the value back from markup as well, where the < and the quotes inside the attribute
    // must have been escaped.
    Ref<Dispatch> again = loaded(r->get("xml").bstr().utf8());
    EXPECT_EQ(obj(again->get("documentElement"))->call("getAttribute", {Variant("a")}).bstr().utf8(), "x<y&\"z\"");
    // A missing attribute is Null, which callers can tell from an attribute that is there without
    // a value.
    EXPECT_TRUE(r->call("getAttribute", {Variant("missing")}).isNull());
    r->call("removeAttribute", {Variant("a")});
    EXPECT_TRUE(r->call("getAttribute", {Variant("a")}).isNull());
    // Text of mixed content is the text of all descendants, trimmed at the ends.
    Ref<Dispatch> mixed = loaded("<a>  one <b>two</b><![CDATA[ <3 ]]><!--no--> </a>");
    // The pieces "  one ", "two" and " <3 " are joined, the comment adds nothing, and the blanks
    // at both ends go. The blank between "one" and "two" is inside and stays.
    EXPECT_EQ(text(*obj(mixed->get("documentElement"))), "one two <3");
    r->put("text", Variant(""));
    // Empty text leaves no text node behind, so the element counts as childless and is written in
    // its short form.
    EXPECT_FALSE(r->call("hasChildNodes").boolValue());
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r/>");
}

TEST(DomDocument, AttributesAndNodeValues) {
    Ref<Dispatch> doc = loaded("<r a='1' b='2'>text<!--c--><?pi go?></r>");
    Ref<Dispatch> r = obj(doc->get("documentElement"));
    // Taken once and used to the end, so the later lengths also show that the map follows the
    // element.
    Ref<Dispatch> attrs = obj(r->get("attributes"));
    ASSERT_EQ(attrs->get("length").i4(), 2);
    Ref<Dispatch> a = obj(attrs->get("item", {Variant(0)}));
    EXPECT_EQ(a->get("nodeName").bstr().utf8(), "a");
    EXPECT_EQ(a->get("nodeType").i4(), 2);
    EXPECT_EQ(a->get("nodeValue").bstr().utf8(), "1");
    // An attribute node is the element's own and not a copy: a value written through it is seen by
    // getAttribute.
    a->put("value", Variant("x"));
    EXPECT_EQ(r->call("getAttribute", {Variant("a")}).bstr().utf8(), "x");
    EXPECT_EQ(obj(attrs->call("getNamedItem", {Variant("b")}))->get("text").bstr().utf8(), "2");
    EXPECT_FALSE(attrs->call("getNamedItem", {Variant("z")}).dispatch());
    // The node that is taken out keeps its name and its changed value, as the check of its xml
    // below shows.
    Ref<Dispatch> removed = obj(attrs->call("removeNamedItem", {Variant("a")}));
    EXPECT_EQ(attrs->get("length").i4(), 1);  // the map follows the element
    // Made without an owner and given its value first; setNamedItem then adds it after b.
    Ref<Dispatch> c = obj(doc->call("createAttribute", {Variant("c")}));
    c->put("value", Variant("3"));
    attrs->call("setNamedItem", {Variant(c)});
    EXPECT_EQ(r->get("xml").bstr().utf8(), "<r b=\"2\" c=\"3\">text<!--c--><?pi go?></r>");
    EXPECT_EQ(removed->get("xml").bstr().utf8(), "a=\"x\"");

    // Values: the content of character data, Null for elements and documents.
    Ref<Dispatch> children = obj(r->get("childNodes"));
    EXPECT_EQ(obj(children->get("item", {Variant(0)}))->get("nodeValue").bstr().utf8(), "text");
    EXPECT_EQ(obj(children->get("item", {Variant(1)}))->get("nodeName").bstr().utf8(), "#comment");
    // The value of a processing instruction is its data without the target: "go" of `<?pi go?>`.
    EXPECT_EQ(obj(children->get("item", {Variant(2)}))->get("nodeValue").bstr().utf8(), "go");
    EXPECT_TRUE(r->get("nodeValue").isNull());
    EXPECT_TRUE(doc->get("nodeValue").isNull());
    // A node that is no element has no attribute map at all, instead of an empty one.
    EXPECT_FALSE(obj(children->get("item", {Variant(0)}))->get("attributes").dispatch());
    // Reading the value of an element gives Null, but writing it is an error and not silently
    // ignored.
    EXPECT_THROW(r->put("nodeValue", Variant("v")), ComError);
    EXPECT_THROW(obj(children->get("item", {Variant(0)}))->call("getAttribute", {Variant("a")}), ComError);
}

// A list hands out one wrapper again once its caller has let go of it: an item still
// held keeps its node, and every item of a walk is the right node.
TEST(DomDocument, ListItemsKeepTheirNodesAcrossAWalk) {
    Ref<Dispatch> doc = loaded("<r><p>1,2</p><p> 3,4 </p><p><![CDATA[5]]>,6</p><q/></r>");
    Ref<Dispatch> root = obj(doc->get("documentElement"));
    Ref<Dispatch> list = obj(root->call("selectNodes", {Variant("p")}));
    // Held through the whole walk, so the list may not point this wrapper at another node; its
    // text is checked again after the loop.
    Ref<Dispatch> first = obj(list->get("item", {Variant(0)}));
    std::vector<std::string> texts;
    // Each item is let go at the end of its statement, which is when the list may use the wrapper
    // again for the next index.
    for (int i = 0; i < 3; ++i) texts.push_back(text(*obj(list->get("item", {Variant(i)}))));
    // " 3,4 " comes trimmed, and the CDATA section joins the text after it to give "5,6".
    EXPECT_EQ(texts, (std::vector<std::string>{"1,2", "3,4", "5,6"}));
    EXPECT_EQ(text(*first), "1,2");
    Ref<Dispatch> children = obj(root->get("childNodes"));
    // Still held when item 0 is asked for next, so that call needs a different wrapper and last
    // must remain q.
    Ref<Dispatch> last = obj(children->get("item", {Variant(3)}));
    EXPECT_EQ(obj(children->get("item", {Variant(0)}))->get("nodeName").bstr().utf8(), "p");
    EXPECT_EQ(last->get("nodeName").bstr().utf8(), "q");
    EXPECT_FALSE(children->get("item", {Variant(4)}).dispatch());
    // A taken item outlives its list and the tree it came from.
    Ref<Dispatch> kept = obj(list->get("item", {Variant(1)}));
    // A selection holds its nodes alive, so the lists go first; after that they cannot be what
    // keeps the taken item.
    list = nullptr;
    children = nullptr;
    root->call("removeChild", {Variant(kept)});
    doc->call("loadXML", {Variant("<other/>")});
    // xml shows the blanks around the text, which the text property would trim.
    EXPECT_EQ(kept->get("xml").bstr().utf8(), "<p> 3,4 </p>");
}

// A document far larger than libxml2's input chunks loads whole, as a page's signature
// text of many signers does.
TEST(DomDocument, LargeDocumentsLoadWhole) {
    std::string xml = "<signs>";
    // Makes about 74 KB of markup. The non-ASCII character takes three bytes in UTF-8, so the end
    // of an input chunk can fall inside a character.
    for (int i = 0; i < 5000; ++i) xml += "<p>" + std::to_string(i) + ",签</p>";
    xml += "</signs>";
    Ref<Dispatch> doc = loaded(xml);
    Ref<Dispatch> points = obj(doc->call("selectNodes", {Variant("signs/p")}));
    ASSERT_EQ(points->get("length").i4(), 5000);
    // The last element is the one a load cut short would lose.
    EXPECT_EQ(text(*obj(points->get("item", {Variant(4999)}))), "4999,签");
}

// selectSingleNode walks a plain path only to its first match, which must be the
// first in document order, as the evaluator gives it.
TEST(DomDocument, SingleNodeOfAPathIsTheFirstInDocumentOrder) {
    // Holds traps for a walk along a path: the first a has no b, and the second has a q:b from
    // another namespace before its plain b.
    Ref<Dispatch> doc = loaded("<r xmlns:q='urn:q'><a><c/></a><a><q:b>0</q:b><b>1</b></a><a><b>2</b></a></r>");
    Ref<Dispatch> root = obj(doc->get("documentElement"));
    // The walk has to leave the first a without a result, go on to the second and pass over q:b,
    // whose text is 0.
    EXPECT_EQ(text(*obj(root->call("selectSingleNode", {Variant("a/b")}))), "1");
    EXPECT_EQ(text(*obj(doc->call("selectSingleNode", {Variant("r/a/b")}))), "1");
    // A position in a path counts from 1 among the a children, so this is the third, whose b holds
    // 2.
    EXPECT_EQ(text(*obj(root->call("selectSingleNode", {Variant("a[3]/b")}))), "2");
    EXPECT_FALSE(root->call("selectSingleNode", {Variant("a/d")}).dispatch());
    // b is a grandchild of the root, and a path of one step looks at children only.
    EXPECT_FALSE(root->call("selectSingleNode", {Variant("b")}).dispatch());
    EXPECT_THROW(root->call("selectSingleNode", {Variant("a[")}), ComError);
}

// Blank text goes as each element of the document closes; xml:space="preserve" keeps
// it, and so does the content of an entity, which is not the document's own text.
TEST(DomDocument, BlankTextIsDroppedOnlyFromTheDocumentsElements) {
    Ref<Dispatch> doc = loaded("<!DOCTYPE r [<!ENTITY e 'a<x> </x>b'>]>\n<r>\n <a> x </a>\n <b xml:space='preserve'> </b>"
                               "<c> <d/> </c><e>&e;</e></r>");
    Ref<Dispatch> root = obj(doc->get("documentElement"));
    // a, b, c and e: the line breaks and blanks between them are gone.
    EXPECT_EQ(obj(root->get("childNodes"))->get("length").i4(), 4);
    // Here the blank is kept, so it is the one child of b.
    EXPECT_EQ(obj(obj(root->call("selectSingleNode", {Variant("b")}))->get("childNodes"))->get("length").i4(), 1);
    // Both blanks around d are gone, which leaves d alone.
    EXPECT_EQ(obj(obj(root->call("selectSingleNode", {Variant("c")}))->get("childNodes"))->get("length").i4(), 1);
    EXPECT_EQ(text(*obj(root->call("selectSingleNode", {Variant("a")}))), "x");
    // The entity gives "a", an x holding a blank, and "b". Had the blank been dropped as well, the
    // text would be "ab".
    EXPECT_EQ(text(*obj(root->call("selectSingleNode", {Variant("e")}))), "a b");
}

// Parsed names live in the document's dictionary: nodes and copies moved to a
// document built in code must not point into the old document once it is gone.
TEST(DomDocument, ParsedNodesMovedToABuiltDocumentOutliveTheirSource) {
    Ref<Dispatch> built = newDoc();
    Ref<Dispatch> top = obj(built->call("createElement", {Variant("top")}));
    built->call("appendChild", {Variant(top)});
    {
        // Lives in this block alone, so the checks after it run once the source document has been
        // let go.
        Ref<Dispatch> source = loaded("<s><curve a='1'><ps><p>1,2</p></ps></curve><seal>x</seal></s>");
        // Moves the node itself, while the seal below goes over as a deep copy; names must be
        // carried over in both cases.
        top->call("appendChild", {Variant(obj(source->call("selectSingleNode", {Variant("s/curve")})))});
        Ref<Dispatch> seal = obj(source->call("selectSingleNode", {Variant("s/seal")}));
        top->call("appendChild", {Variant(obj(seal->call("cloneNode", {Variant(true)})))});
    }
    EXPECT_EQ(top->get("xml").bstr().utf8(), "<top><curve a=\"1\"><ps><p>1,2</p></ps></curve><seal>x</seal></top>");
    // Changes an attribute and then drops the whole moved subtree, so writing and releasing are
    // exercised without the source, not just reading.
    obj(top->call("selectSingleNode", {Variant("curve")}))->call("setAttribute", {Variant("a"), Variant("2")});
    top->call("removeChild", {Variant(obj(top->get("firstChild")))});
    EXPECT_EQ(top->get("xml").bstr().utf8(), "<top><seal>x</seal></top>");
}

TEST(DomDocument, NodesOutliveTheirDocumentAndTree) {
    Ref<Dispatch> kept;
    Ref<Dispatch> grandchild;
    {
        // Declared inside the block, so afterwards only the two nodes outside it can keep anything
        // of this document.
        Ref<Dispatch> doc = loaded("<r><a><b>deep</b></a><c/></r>");
        Ref<Dispatch> r = obj(doc->get("documentElement"));
        Ref<Dispatch> a = obj(r->get("firstChild"));
        grandchild = obj(a->get("firstChild"));
        kept = obj(r->call("removeChild", {Variant(a)}));
        doc->call("loadXML", {Variant("<other/>")});  // replaces the content; the old tree stays for its nodes
    }
    EXPECT_EQ(kept->get("xml").bstr().utf8(), "<a><b>deep</b></a>");
    kept = nullptr;  // the subtree now lives through its grandchild alone
    EXPECT_EQ(text(*grandchild), "deep");
    // No variable holds a any more, yet the way up from the grandchild still reaches it.
    EXPECT_EQ(obj(grandchild->get("parentNode"))->get("nodeName").bstr().utf8(), "a");
    // The document variable has gone out of scope, but the node can still name its owner, of type
    // 9.
    EXPECT_EQ(obj(grandchild->get("ownerDocument"))->get("nodeType").i4(), 9);

    // A node moved into another document belongs to it, and its old document may go.
    Ref<Dispatch> target = loaded("<item/>");
    Ref<Dispatch> moved;
    {
        // dt is declared on s and not on img, so the move has to bring the declaration along or
        // the type would lose its namespace.
        Ref<Dispatch> source = loaded("<s xmlns:dt='urn:schemas-microsoft-com:datatypes'><img dt:dt='bin.base64'>AQI=</img></s>");
        moved = obj(obj(source->get("documentElement"))->get("firstChild"));
        obj(target->get("documentElement"))->call("appendChild", {Variant(moved)});
    }
    EXPECT_EQ(obj(target->get("documentElement"))->get("xml").bstr().utf8(),
              "<item><img xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">AQI=</img></item>");
    // The wrapper taken before the move still works after it, and AQI= decodes to the bytes 1 and
    // 2.
    EXPECT_EQ(moved->get("nodeTypedValue").array()->byteData(), (std::vector<std::uint8_t>{1, 2}));
    Ref<Dispatch> reread = loaded(target->get("xml").bstr().utf8());
    EXPECT_EQ(obj(reread->call("selectSingleNode", {Variant("item/img")}))->get("dataType").bstr().utf8(), "bin.base64");
}

// Unlike the xml string, a file is bytes and has to name its encoding, so save keeps it in the
// declaration and writes the text in it.
TEST(DomDocument, SavesAndLoadsFilesThroughMappedPaths) {
    kt::test::TempRoot root;
    Ref<Dispatch> doc = loaded("<?xml version=\"1.0\" encoding=\"GBK\"?><a>签名</a>");
    doc->call("save", {Variant("C:\\signs.xml")});
    const std::string bytes = kt::test::readFile(kt::mapPath("C:\\signs.xml"));
    // The expected text is converted to GBK as a whole, so the check covers the characters, the
    // declaration and both CR LF line ends.
    EXPECT_EQ(bytes, kt::convertCharset("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<a>签名</a>\r\n", "UTF-8", "GBK"));

    Ref<Dispatch> back = newDoc();
    EXPECT_TRUE(back->call("load", {Variant("C:\\signs.xml")}).boolValue());
    EXPECT_EQ(text(*obj(back->get("documentElement"))), "签名");
    EXPECT_TRUE(back->call("load", {Variant("file:///C:/signs.xml")}).boolValue());
    // A byte array is decoded by its own declaration, as a file is; loadXML, in contrast, takes
    // text that is already decoded.
    EXPECT_TRUE(back->call("load", {Variant::bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}).boolValue());
    EXPECT_EQ(text(*obj(back->get("documentElement"))), "签名");

    // A file that is not there gives False and a parse error instead of an exception, and the
    // content loaded before is gone.
    EXPECT_FALSE(back->call("load", {Variant("C:\\missing.xml")}).boolValue());
    EXPECT_NE(obj(back->get("parseError"))->get("errorCode").i4(), 0);
    EXPECT_FALSE(back->get("documentElement").dispatch());
    // A network address is refused with E_ACCESSDENIED, so nothing has to answer on that port for
    // the test to pass.
    EXPECT_FALSE(back->call("load", {Variant("http://127.0.0.1:9/x.xml")}).boolValue());
    EXPECT_EQ(obj(back->get("parseError"))->get("errorCode").i4(), kt::E_ACCESSDENIED);

    // Without a declaration a document is saved as UTF-8 without one.
    loaded("<b>é</b>")->call("save", {Variant("C:\\plain.xml")});
    EXPECT_EQ(kt::test::readFile(kt::mapPath("C:\\plain.xml")), "<b>é</b>\r\n");
}

// Load and save take the path rules of every file access: ".." stops at the drive's
// root, a NUL makes a bad file name, and nothing is written beside the target.
TEST(DomDocument, PathsStayInsideTheDrive) {
    using namespace std::string_literals;
    kt::test::TempRoot root;
    const auto drive = root.dir("drive_c");
    // Two steps up from the root of C: stay at the root, so the file ends up as signs.xml directly
    // in drive_c.
    loaded("<a>x</a>")->call("save", {Variant("C:\\..\\..\\signs.xml")});
    EXPECT_EQ(kt::test::readFile(drive / "signs.xml"), "<a>x</a>\r\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "signs.xml"));
    Ref<Dispatch> back = newDoc();
    // The same rule holds for a file URL: its ".." also stops at the root and finds the file just
    // saved.
    EXPECT_TRUE(back->call("load", {Variant("file:///C:/../signs.xml")}).boolValue());

    // The s suffix keeps the NUL and what follows it in the string; a plain literal would end at
    // the NUL and name s.xml. Save throws the error, while load below returns False and leaves the
    // same code in parseError.
    EXPECT_EQ(kt::test::errorOf([&] { loaded("<a/>")->call("save", {Variant("C:\\s.xml\0.jpg"s)}); }),
              kt::vbErrorHr(kt::vberr::BadFileNameOrNumber));
    EXPECT_FALSE(std::filesystem::exists(drive / "s.xml"));
    EXPECT_FALSE(back->call("load", {Variant("C:\\signs.xml\0.jpg"s)}).boolValue());
    EXPECT_EQ(obj(back->get("parseError"))->get("errorCode").i4(), kt::vbErrorHr(kt::vberr::BadFileNameOrNumber));
    // Walks over everything in the drive's folder, so a temporary file left behind by save would
    // fail here too.
    for (const auto& e : std::filesystem::directory_iterator(drive)) {
        EXPECT_EQ(e.path().filename(), "signs.xml");
    }
}

}  // namespace
}  // namespace kt::msxml
