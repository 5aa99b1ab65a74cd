// The sign XML: curves and seals written through the DOM service, and SignsXML read
// into signature rows and loaded.
#include <gtest/gtest.h>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/msxml/msxmlmodule.h"
#include "signctl/latebound.h"
#include "signctl/signxml.h"
#include "support.h"

namespace kt::signctl {
namespace {

using support::seal;
using support::stroke;

class SignXmlTest : public support::OstrelTest {
protected:
    void SetUp() override {
        OstrelTest::SetUp();
        kt::msxml::registerMsxmlInProcess();
    }
    static std::string xmlOf(const kt::Variant& v) { return requireObject(v)->get("xml").toUtf8(); }
    /// The root element of `text`, parsed by the DOM service.
    static kt::Ref<kt::Dispatch> parse(const std::string& text) {
        kt::Ref<kt::Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
        EXPECT_TRUE(doc->call("loadXML", {kt::Variant(text)}).toBool()) << text;
        return getObject(*doc, "documentElement");
    }
};

TEST_F(SignXmlTest, NothingOwnGivesAnEmptyElement) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(3, {{1, 1}}));
    c->store().seals.push_back(seal(3, 0, 0, 4, 4));
    EXPECT_EQ(xmlOf(c->get("SignXmlNode")), "<s_sign_content/>");
    EXPECT_EQ(xmlOf(c->get("SealXmlNode")), "<s_sign_content/>");
    // Setting them stores nothing; reading builds fresh elements again.
    c->put("SignXmlNode", kt::Variant(requireObject(c->get("SignXmlNode"))));
    EXPECT_TRUE(c->isModified());
    EXPECT_EQ(xmlOf(c->get("SignXmlNode")), "<s_sign_content/>");
}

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

TEST_F(SignXmlTest, SealsCarryTheirPictureAsBase64) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto s = seal(-2, 30, 40, 50, 50);
    s->loadFromBytes(support::pictureFile(12, 8, 0xFF00FF00));  // the picture decides w and h
    s->typeCode = 3;
    c->store().seals.push_back(std::move(s));
    kt::Ref<kt::Dispatch> content = requireObject(c->get("SealXmlNode"));
    kt::Ref<kt::Dispatch> sealNode = callObject(*content, "selectSingleNode", {kt::Variant("seal")});
    kt::Ref<kt::Dispatch> children = getObject(*sealNode, "childNodes");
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
    EXPECT_EQ(text("create_dt").size(), std::string("2006-01-04 09:05").size());
    kt::Ref<kt::Dispatch> img = callObject(*sealNode, "selectSingleNode", {kt::Variant("img")});
    EXPECT_EQ(img->get("dataType").toUtf8(), "bin.base64");
    const std::string bytes = img->get("nodeTypedValue").rawBytes();
    const auto original = c->store().seals[0]->saveToBytes();
    EXPECT_EQ(bytes, std::string(original.begin(), original.end()));
}

TEST_F(SignXmlTest, NoXmlServiceGivesNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::unregisterInProcess("MSXML2.DOMDocument");
    kt::test::TempRoot root;  // an empty registry
    kt::Variant v = c->get("SignXmlNode");
    EXPECT_EQ(v.object(), nullptr);
    EXPECT_EQ(c->get("SealXmlNode").object(), nullptr);
    EXPECT_TRUE(headless().messages().empty());
}

}  // namespace
}  // namespace kt::signctl
