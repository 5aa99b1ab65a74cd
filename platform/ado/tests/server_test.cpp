// The server file: registration and creation by ProgID.
#include <gtest/gtest.h>

#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/ado/adomodule.h"
#include "platform/ado/guids.h"
#include "platform/ado/recordset.h"

namespace kt::ado {
namespace {

TEST(AdoServer, RegistersAndCreatesRecordsetsAndConnections) {
    // Declared first, so the registration below is made within the test's temporary root.
    kt::test::TempRoot root;
    ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktado.dll")), kt::S_OK);
    Ref<Dispatch> rs = kt::createObject("ADODB.Recordset");
    ASSERT_TRUE(rs);
    // Callers that ask for the recordset interface in its earlier form get it.
    EXPECT_NE(rs->queryInterface(kIidRecordset21), nullptr);
    EXPECT_NE(rs->queryInterface(kIidRecordset), nullptr);
    EXPECT_NE(dynamic_cast<Recordset*>(rs.get()), nullptr);
    Ref<Dispatch> conn = kt::createObject("ADODB.Connection");
    // SQLite's name for a database held in memory, so this needs no file.
    conn->call("Open", {kt::Variant("Data Source=:memory:")});
    Ref<Dispatch> one(conn->call("Execute", {kt::Variant("SELECT 1 AS x")}).dispatch());
    EXPECT_EQ(one->get("RecordCount").i4(), 1);
    // With true as the second argument the same call takes the registration back, so creation by
    // ProgID must fail afterwards.
    ASSERT_EQ(kt::test::registerServerFile(kt::test::serverFile("ktado.dll"), true), kt::S_OK);
    EXPECT_THROW(kt::createObject("ADODB.Recordset"), kt::ComError);
}

TEST(AdoServer, InProcessRegistrationNeedsNoRegistry) {
    kt::test::TempRoot root;
    registerAdoInProcess();
    EXPECT_TRUE(kt::createObject("ADODB.Recordset"));
    // The in-process entries are not tied to the temporary root, so each one is removed by hand;
    // otherwise later tests in this process would still find the classes.
    for (const kt::ClassEntry& c : adoModule().classes) kt::unregisterInProcess(c.progId);
}

}  // namespace
}  // namespace kt::ado
