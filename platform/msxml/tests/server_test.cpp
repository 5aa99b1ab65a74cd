// The server file: registration and creation by every ProgID the document answers.
#include <gtest/gtest.h>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/msxml/domdocument.h"
#include "platform/msxml/guids.h"
#include "platform/msxml/msxmlmodule.h"

namespace kt::msxml {
namespace {

TEST(MsxmlServer, RegistersAndCreatesByEveryProgId) {
    kt::test::TempRoot root;
    ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktmsxml.dll")), kt::S_OK);
    for (const char* progId : {"MSXML2.DOMDocument", "Msxml2.DOMDocument", "MSXML2.DOMDocument.3.0", "Microsoft.XMLDOM"}) {
        Ref<Dispatch> doc = kt::createObject(progId);
        ASSERT_TRUE(doc) << progId;
        EXPECT_TRUE(doc->call("loadXML", {kt::Variant("<a>1</a>")}).boolValue()) << progId;
        EXPECT_EQ(doc->get("xml").bstr().utf8(), "<a>1</a>\r\n");
        // The object comes from the same library a program links, so it can be used directly too.
        EXPECT_NE(dynamic_cast<DomDocument*>(doc.get()), nullptr);
        EXPECT_NE(doc->queryInterface(kIidDomDocument), nullptr);
    }
    EXPECT_EQ(kt::clsidFromProgId("MSXML2.DOMDocument"), kClsidDomDocument);
    ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktmsxml.dll"), true), kt::S_OK);
    EXPECT_THROW(kt::createObject("Microsoft.XMLDOM"), kt::ComError);
}

TEST(MsxmlServer, InProcessRegistrationNeedsNoRegistry) {
    kt::test::TempRoot root;
    registerMsxmlInProcess();
    Ref<Dispatch> doc = kt::createObject("MSXML2.DOMDocument");
    EXPECT_TRUE(doc->call("loadXML", {kt::Variant("<a/>")}).boolValue());
    for (const kt::ClassEntry& c : msxmlModule().classes) kt::unregisterInProcess(c.progId);
}

}  // namespace
}  // namespace kt::msxml
