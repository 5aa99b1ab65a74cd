// Parsing outside text: nothing outside the text is read, nothing blows up.
#include <gtest/gtest.h>

#include <chrono>

#include <libxml/globals.h>
#include <libxml/parser.h>

#include "common/testing/testroot.h"
#include "platform/msxml/domdocument.h"

namespace kt::msxml {
namespace {

constexpr const char* kSecret = "SECRET-7f3a";

class ExternalContent : public ::testing::TestWithParam<const char*> {};

// Each document names a local file whose content must never appear.
TEST_P(ExternalContent, IsNeverRead) {
    kt::test::TempRoot root;
    const auto secret = root.dir("files") / "secret.txt";
    kt::test::writeFile(secret, kSecret);
    const auto dtd = root.dir("files") / "ext.dtd";
    kt::test::writeFile(dtd, std::string("<!ENTITY leak \"") + kSecret + "\"><!ATTLIST a x CDATA \"" + kSecret + "\">");

    std::string xml = GetParam();
    const std::pair<std::string, std::string> names[] = {{"SECRET_FILE", secret.string()}, {"DTD_FILE", dtd.string()}};
    for (const auto& [from, to] : names) {
        for (std::size_t p; (p = xml.find(from)) != std::string::npos;) xml.replace(p, from.size(), to);
    }
    // Even when the process-wide defaults ask libxml2 to substitute entities and load
    // external subsets, a document object does neither.
    const int oldSubst = xmlSubstituteEntitiesDefault(1);
    const int oldLoad = xmlLoadExtDtdDefaultValue;
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;

    Ref<DomDocument> doc = DomDocument::create();
    const bool ok = doc->loadXML(xml);
    xmlSubstituteEntitiesDefault(oldSubst);
    xmlLoadExtDtdDefaultValue = oldLoad;

    if (ok) {
        EXPECT_EQ(doc->xml().find(kSecret), std::string::npos) << doc->xml();
        EXPECT_EQ(doc->text().find(kSecret), std::string::npos);
        if (Ref<DomNode> a = doc->documentElement()) {
            EXPECT_EQ(a->text().find(kSecret), std::string::npos);
            EXPECT_TRUE(a->getAttribute("x").isNull());
        }
    } else {
        EXPECT_EQ(doc->lastError().reason.find(kSecret), std::string::npos);
        EXPECT_EQ(doc->lastError().srcText.find(kSecret), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ExternalContent,
    ::testing::Values("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://SECRET_FILE\">]><a>&e;</a>",
                      "<!DOCTYPE a [<!ENTITY e SYSTEM \"SECRET_FILE\">]><a>x&e;y</a>",
                      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"SECRET_FILE\"> %p;]><a/>",
                      "<!DOCTYPE a [<!ENTITY % d SYSTEM \"DTD_FILE\"> %d;]><a>&leak;</a>",
                      "<!DOCTYPE a SYSTEM \"DTD_FILE\"><a>&leak;</a>",
                      "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"SECRET_FILE\" parse=\"text\"/></a>"));

TEST(Parsing, InternalEntitiesAreReadButBounded) {
    Ref<DomDocument> doc = DomDocument::create();
    ASSERT_TRUE(doc->loadXML("<!DOCTYPE a [<!ENTITY i \"abc\">]><a>x&i;y</a>"));
    EXPECT_EQ(doc->documentElement()->text(), "xabcy");
    EXPECT_EQ(doc->documentElement()->xml(), "<a>x&i;y</a>");

    // Nested entities that would expand to gigabytes: the load either refuses them or
    // the text stays bounded, and it all ends quickly.
    std::string bomb = "<!DOCTYPE a [<!ENTITY l0 \"lollollollollollollollollollol\">";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><a>&l9;</a>";
    const auto start = std::chrono::steady_clock::now();
    if (doc->loadXML(bomb)) {
        EXPECT_LE(doc->documentElement()->text().size(), std::size_t(17) << 20);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Parsing, HostileShapesFailCleanly) {
    Ref<DomDocument> doc = DomDocument::create();
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_FALSE(doc->loadXML(deep));
    EXPECT_FALSE(doc->loadXML("<a>" + std::string(1 << 16, '\xFF') + "</a>"));  // no UTF-8
    EXPECT_FALSE(doc->loadXML(std::string("<a>\0</a>", 8)));
    EXPECT_FALSE(doc->loadXML("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"));  // an entity loop
    EXPECT_TRUE(doc->loadXML("\xEF\xBB\xBF<a/>"));                                   // a byte order mark is fine
}

}  // namespace
}  // namespace kt::msxml
