// The sign XML: curves and seals written through the DOM service, and SignsXML read
// into signature rows and loaded.
#include <gtest/gtest.h>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/ado/adomodule.h"
#include "platform/msxml/msxmlmodule.h"
#include "signctl/latebound.h"
#include "signctl/signxml.h"
#include "support.h"

namespace kt::signctl {
namespace {

using support::seal;
using support::stroke;

// Fixture for tests that read and write sign XML through late-bound DOM objects. It puts an
// in-process XML service on top of the headless host form, so strokes and seals go into the store
// directly and come out as element text.
class SignXmlTest : public support::OstrelTest {
protected:
    // The base step comes first because it installs the headless backend and the host form.
    // Registration is repeated for each test since NoXmlServiceGivesNothing removes the class;
    // without it, later tests in the same process would depend on run order.
    void SetUp() override {
        OstrelTest::SetUp();
        kt::msxml::registerMsxmlInProcess();
    }
    static std::string xmlOf(const kt::Variant& v) { return requireObject(v)->get("xml").toUtf8(); }
    /// The root element of `text`, parsed by the DOM service.
    static kt::Ref<kt::Dispatch> parse(const std::string& text) {
        kt::Ref<kt::Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
        // The check is non-fatal, as a fatal one cannot be used in a function that returns a
        // value. Malformed text is therefore printed with the failure and the helper still goes on
        // to ask for the root.
        EXPECT_TRUE(doc->call("loadXML", {kt::Variant(text)}).toBool()) << text;
        return getObject(*doc, "documentElement");
    }
};

// No EntryID or SealEntryID is set, so the stroke and the seal of owner 3 both count as someone
// else's. Each property still answers with an element, and both use the same element name.
TEST_F(SignXmlTest, NothingOwnGivesAnEmptyElement) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(3, {{1, 1}}));
    c->store().seals.push_back(seal(3, 0, 0, 4, 4));
    EXPECT_EQ(xmlOf(c->get("SignXmlNode")), "<s_sign_content/>");
    EXPECT_EQ(xmlOf(c->get("SealXmlNode")), "<s_sign_content/>");
    // Setting them stores nothing; reading builds fresh elements again.
    c->put("SignXmlNode", kt::Variant(requireObject(c->get("SignXmlNode"))));
    // The assignment marks the control as modified even though it leaves the store alone.
    EXPECT_TRUE(c->isModified());
    EXPECT_EQ(xmlOf(c->get("SignXmlNode")), "<s_sign_content/>");
}

// The store keeps red in the low byte, the XML in the high one: 0x0000FF is written as 16711680
// (0xFF0000) and 0xFF0000 as 255, while black stays 0. Only the three strokes of owner 1 match
// EntryID and appear, in store order. The stroke of owner 2 is left out. A negative coordinate is
// written as it is, and a stroke without points still gets its empty ps.
TEST_F(SignXmlTest, CurvesSwapRedAndBlue) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("EntryID", kt::Variant(std::int32_t(1)));
    c->store().lines.push_back(stroke(1, {{10, 20}, {-3, 40}}, 400, 200, 0x0000FF, 3));  // red
    c->store().lines.push_back(stroke(1, {{5, 6}}, 327, 230, 0xFF0000, 2));              // blue
    c->store().lines.push_back(stroke(1, {}, 100, 50, 0x000000, 1));                      // black
    c->store().lines.push_back(stroke(2, {{9, 9}}));
    EXPECT_EQ(xmlOf(c->get("SignXmlNode")),
              "<s_sign_content>"
              "<curve><cl>16711680</cl><tn>3</tn><fw>400</fw><fh>200</fh><ps><p>10,20</p><p>-3,40</p></ps></curve>"
              "<curve><cl>255</cl><tn>2</tn><fw>327</fw><fh>230</fh><ps><p>5,6</p></ps></curve>"
              "<curve><cl>0</cl><tn>1</tn><fw>100</fw><fh>50</fh><ps/></curve>"
              "</s_sign_content>");
}

// SealEntryID is left unset here, and the seal of owner -2 is exported, whereas owner 3 was not in
// NothingOwnGivesAnEmptyElement.
TEST_F(SignXmlTest, SealsCarryTheirPictureAsBase64) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto s = seal(-2, 30, 40, 50, 50);
    s->loadFromBytes(support::pictureFile(12, 8, 0xFF00FF00));  // the picture decides w and h
    s->typeCode = 3;
    c->store().seals.push_back(std::move(s));
    kt::Ref<kt::Dispatch> content = requireObject(c->get("SealXmlNode"));
    kt::Ref<kt::Dispatch> sealNode = callObject(*content, "selectSingleNode", {kt::Variant("seal")});
    kt::Ref<kt::Dispatch> children = getObject(*sealNode, "childNodes");
    // Names are collected by index, so the comparison fixes the order of the children as well as
    // their presence.
    std::vector<std::string> names;
    for (int i = 0; i < children->get("length").toI4(); ++i)
        names.push_back(getObject(*children, "item", {kt::Variant(i)})->get("nodeName").toUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"create_dt", "type", "x", "y", "w", "h", "fw", "fh", "img"}));
    auto text = [&](const char* name) {
        return callObject(*sealNode, "selectSingleNode", {kt::Variant(name)})->get("text").toUtf8();
    };
    EXPECT_EQ(text("type"), "3");
    EXPECT_EQ(text("x"), "30");
    EXPECT_EQ(text("w"), "12");
    EXPECT_EQ(text("h"), "8");
    EXPECT_EQ(c->store().seals[0]->w, 12);
    // Only the length is compared, 16 characters for date, blank and hh:mm, because the test gives
    // the seal no creation time to expect.
    EXPECT_EQ(text("create_dt").size(), std::string("2006-01-04 09:05").size());
    kt::Ref<kt::Dispatch> img = callObject(*sealNode, "selectSingleNode", {kt::Variant("img")});
    EXPECT_EQ(img->get("dataType").toUtf8(), "bin.base64");
    // nodeTypedValue hands back the decoded bytes, so the comparison with saveToBytes does not
    // depend on how the base64 text is broken into lines.
    const std::string bytes = img->get("nodeTypedValue").rawBytes();
    const auto original = c->store().seals[0]->saveToBytes();
    EXPECT_EQ(bytes, std::string(original.begin(), original.end()));
}

// Both ways to find the class are closed: the in-process entry is removed and the registry is
// empty for as long as root lives. The getters must then return no object and show no message box.
TEST_F(SignXmlTest, NoXmlServiceGivesNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::unregisterInProcess("MSXML2.DOMDocument");
    kt::test::TempRoot root;  // an empty registry
    kt::Variant v = c->get("SignXmlNode");
    EXPECT_EQ(v.object(), nullptr);
    EXPECT_EQ(c->get("SealXmlNode").object(), nullptr);
    EXPECT_TRUE(headless().messages().empty());
}

// --- reading SignsXML ----------------------------------------------------------------

class SignsXmlTest : public SignXmlTest {
protected:
    // SignsXML also needs ADODB.Recordset. It is registered anew for each test because
    // ServiceFailuresAreShownAndTheControlGoesOn removes it.
    void SetUp() override {
        SignXmlTest::SetUp();
        kt::ado::registerAdoInProcess();
    }
    static std::string item(const std::string& inner) { return "<sign_item>" + inner + "</sign_item>"; }
};

// Round trip from control a to control b. Both entry ids of a are 5, so its strokes and its seal
// are all exported. They come back in two separate items of the same signer, with a foreign
// element between them that must be passed over.
TEST_F(SignsXmlTest, ExportedStrokesAndSealsLoadBackForTheirSigner) {
    kt::Ref<Ostrel> a = make(400, 200);
    a->put("EntryID", kt::Variant(std::int32_t(5)));
    a->put("SealEntryID", kt::Variant(std::int32_t(5)));
    a->store().lines.push_back(stroke(5, {{10, 20}, {30, 40}}, 400, 200, 0x0000FF, 3));
    a->store().lines.push_back(stroke(5, {{1, 1}}, 400, 200, 0xFF0000, 2));
    a->store().seals.push_back(seal(5, 100, 50, 16, 12));
    const std::string curves = xmlOf(a->get("SignXmlNode"));
    const std::string seals = xmlOf(a->get("SealXmlNode"));

    kt::Ref<Ostrel> b = make(400, 200);
    b->put("EntryID", kt::Variant(std::int32_t(5)));
    // The recorder is attached before the assignment, so an empty list afterwards shows that
    // loading fires no event.
    auto events = listen(*b);
    b->put("SignsXML", kt::Variant(parse("<signs>" +
                                         item("<s_id>5</s_id><s_author>wang</s_author><s_author_name>王五</s_author_name>"
                                              "<s_time>2006-01-04 09:05</s_time>" + curves) +
                                         "<other/>" + item("<s_id>5</s_id><s_author_name>王五</s_author_name>" + seals) +
                                         "</signs>")));
    EXPECT_TRUE(events->ids.empty());
    EXPECT_TRUE(b->isModified());
    EXPECT_EQ(b->displayName(), "王五");
    // Each item adds its own user even when s_id and name repeat, hence two entries for signer 5.
    ASSERT_EQ(b->store().users.size(), 2u);
    EXPECT_EQ(b->store().users[0]->date, "2006-01-04 09:05");
    ASSERT_EQ(b->store().lines.size(), 2u);
    EXPECT_EQ(b->store().lines[0]->points, a->store().lines[0]->points);
    // The colour is swapped on export and again on import: 0x0000FF becomes 16711680 in the XML
    // and 0x0000FF again here.
    EXPECT_EQ(b->store().lines[0]->color, 0x0000FFu);
    EXPECT_EQ(b->store().lines[0]->width, 3);
    EXPECT_EQ(b->store().lines[1]->color, 0xFF0000u);
    EXPECT_EQ(b->store().lines[1]->ownerId, 5);
    ASSERT_EQ(b->store().seals.size(), 1u);
    const CSignImage& s = *b->store().seals[0];
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h, s.fw, s.fh, s.typeCode}), (std::vector<int>{100, 50, 16, 12, 400, 200, 0}));
    EXPECT_EQ(s.pixelWidth(), 16);
    // The seal came in the second item, so its user pointer must refer to the entry the store owns
    // for that item, not to the first one with the same id.
    EXPECT_EQ(s.user, b->store().users[1].get());
}

// Loading appends to the store instead of replacing it, and the element can be used again. One
// stroke and one signer per assignment make two of each.
TEST_F(SignsXmlTest, TwoAssignmentsLoadEverythingTwice) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Ref<kt::Dispatch> el = parse("<signs>" + item("<s_id>1</s_id><s_sign_content><curve><cl>0</cl><tn>1</tn>"
                                                      "<ps><p>1,2</p></ps></curve></s_sign_content>") + "</signs>");
    c->put("SignsXML", kt::Variant(el));
    c->put("SignsXML", kt::Variant(el));
    EXPECT_EQ(c->store().lines.size(), 2u);
    EXPECT_EQ(c->store().users.size(), 2u);
}

TEST_F(SignsXmlTest, MissingElementsTakeTheirDefaultsOrAreSkipped) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("SignsXML",
           kt::Variant(parse("<signs>" +
                             item("<s_id>2</s_id><s_sign_content>"
                                  "<curve><cl>16711680</cl><tn>2</tn><ps><p>3,4</p><p>7</p><p>x,9</p></ps></curve>"
                                  "<curve><cl>0</cl><ps><p>1,1</p></ps></curve>"          // no tn: skipped
                                  "<curve><tn>1</tn><ps><p>1,1</p></ps></curve>"          // no cl: skipped
                                  "<curve><cl>255</cl><tn>4</tn><fw>100</fw><fh>80</fh></curve>"  // no ps
                                  "<seal/>"                                                // every default
                                  "<seal><x>5</x><y>6</y><img></img></seal>"
                                  "</s_sign_content>") +
                             item("<s_id>3</s_id><s_author_name>无内容</s_author_name>") +  // no content
                             item("<s_sign_content><curve><cl>0</cl><tn>1</tn></curve></s_sign_content>") +  // no s_id
                             "</signs>")));
    // Of the four curves in the first item, two are kept. The third line comes from the item
    // without s_id.
    ASSERT_EQ(c->store().lines.size(), 3u);
    const CSignLine& first = *c->store().lines[0];
    EXPECT_EQ(first.fw, 327);
    EXPECT_EQ(first.fh, 230);
    EXPECT_EQ(first.color, 0x0000FFu);
    // A point without a comma gives its number to y, so "7" becomes (0, 7). Text that is no number
    // counts as 0, so "x,9" becomes (0, 9).
    EXPECT_EQ(first.points, (std::vector<CSignPoint>{{3, 4}, {0, 7}, {0, 9}}));
    EXPECT_EQ(c->store().lines[1]->fw, 100);
    EXPECT_TRUE(c->store().lines[1]->points.empty());
    // A missing s_id loads the stroke under owner 0 rather than dropping it.
    EXPECT_EQ(c->store().lines[2]->ownerId, 0);
    ASSERT_EQ(c->store().seals.size(), 2u);
    const CSignImage& s = *c->store().seals[0];
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h, s.fw, s.fh}), (std::vector<int>{0, 0, 50, 50, 327, 230}));
    EXPECT_FALSE(s.hasPicture());
    EXPECT_EQ(c->store().seals[1]->x, 5);
    EXPECT_FALSE(c->store().seals[1]->hasPicture());
    EXPECT_EQ(c->store().users.size(), 2u);  // the item without content adds no signer
    // A seal without a picture draws nothing and is exported with its place.
    EXPECT_EQ(c->render().pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
}

// The document has a root with an item that could be loaded, yet a document node is not an
// element, so no signer is added. Null is ignored the same way, without a message.
TEST_F(SignsXmlTest, WhatIsNoElementLoadsNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Ref<kt::Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
    doc->call("loadXML", {kt::Variant("<signs><sign_item><s_sign_content/></sign_item></signs>")});
    c->put("SignsXML", kt::Variant(doc));
    c->put("SignsXML", kt::Variant(nullptr));
    EXPECT_TRUE(c->store().users.empty());
    EXPECT_TRUE(headless().messages().empty());
}

TEST_F(SignsXmlTest, ServiceFailuresAreShownAndTheControlGoesOn) {
    kt::Ref<Ostrel> c = make(400, 200);
    // An image that is no base64 makes the DOM service fail: the box says why, and
    // nothing of that load is kept.
    headless().pushAnswer(1);
    // The good curve stands in the first item and the bad image in the second, so the empty line
    // list below shows that a late failure also discards what was read earlier. The answer is
    // queued beforehand because the box opens during the assignment.
    c->put("SignsXML", kt::Variant(parse("<signs>" + item("<s_sign_content><curve><cl>0</cl><tn>1</tn></curve>"
                                                          "</s_sign_content>") +
                                         item("<s_sign_content><seal><img>@@@@</img></seal></s_sign_content>") +
                                         "</signs>")));
    ASSERT_EQ(headless().messages().size(), 1u);
    EXPECT_EQ(headless().messages()[0].caption, "错误");
    EXPECT_TRUE(c->store().lines.empty());

    // Only the recordset class goes away; the DOM class stays registered in process, so parse
    // still works under the empty registry.
    kt::unregisterInProcess("ADODB.Recordset");
    kt::test::TempRoot root;  // nothing registered
    headless().pushAnswer(1);
    // The root holds no items, yet the message is still expected: the recordset is needed before
    // there is any row to store.
    c->put("SignsXML", kt::Variant(parse("<signs/>")));
    // Messages accumulate over the test, so the second failure is at index 1.
    ASSERT_EQ(headless().messages().size(), 2u);
    EXPECT_EQ(headless().messages()[1].text, "没有安装相应的ADO驱动");
    EXPECT_EQ(c->call("SaveSigns").array()->byteData().size(), 8u);
}

}  // namespace
}  // namespace kt::signctl
