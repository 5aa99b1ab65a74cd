// Recordsets read from and written to a real SQLite file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "common/comerror.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/paths.h"
#include "common/testing/testroot.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/tests/adotest.h"

namespace kt::ado {
namespace {

using kt::Variant;
using testing::errorOf;
using testing::obj;

// Reads a field of the current row by late binding, through Fields and Item, as a script would.
Variant value(Dispatch& rs, const char* name) { return obj(obj(rs.get("Fields"))->get("Item", {Variant(name)}))->get("Value"); }


// Has zero bytes in the middle, so handling it as zero-terminated text would cut it short and fail
// the comparison.
const std::vector<std::uint8_t> kStream = {0xCD, 0xAB, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0xFF};

// Each test gets its own database file with the same three rows, so the changes of one test do not
// reach another.
class SignTable : public ::testing::Test {
protected:
    void SetUp() override {
        conn = Ref<Connection>(new Connection);
        // FailIfMissing=False lets the connection create the file, which does not exist yet.
        conn->open("Data Source=C:\\db\\signs.db;FailIfMissing=False");
        conn->run("CREATE TABLE signs (ENTR_ID INTEGER, ENTR_DATE VARCHAR(20), ENTR_RECIName VARCHAR(50), ENTR_BMP BLOB,"
                  " SIGNED DATETIME)");
        // Row 7 has every column filled, row 8 has text in the blob column, and row 9 has only its
        // id.
        const Variant rows[][5] = {
            {Variant(7), Variant("2006-01-04"), Variant("张三"), Variant::bytes(kStream), Variant("2006-01-04 09:05:07")},
            {Variant(8), Variant("2006-01-05"), Variant("李四"), Variant("20,20;40,40;_0,0;40,0;"), Variant::null()},
            {Variant(9), Variant::null(), Variant::null(), Variant::null(), Variant::null()},
        };
        for (const auto& r : rows) conn->run("INSERT INTO signs VALUES (?, ?, ?, ?, ?)", r);
    }

    // Members are initialised in the order of declaration, so root has to stay before dir, whose
    // initialiser already maps a path. conn comes last and is therefore released before the root
    // goes away.
    kt::test::TempRoot root;
    // The comma expression creates the directory first and then yields its path as the value of
    // dir.
    std::string dir = (std::filesystem::create_directories(kt::mapPath("C:\\db")), "C:\\db");
    Ref<Connection> conn;
};

TEST_F(SignTable, ReadsTextBlobAndNullColumns) {
    Ref<Dispatch> rs(new Recordset);
    rs->call("Open", {Variant("SELECT ENTR_ID, ENTR_DATE, ENTR_RECIName, ENTR_BMP, SIGNED FROM signs ORDER BY ENTR_ID"),
                      Variant(conn)});
    EXPECT_EQ(rs->get("RecordCount").i4(), 3);
    Ref<Dispatch> bmpField = obj(obj(rs->get("Fields"))->get("Item", {Variant("entr_bmp")}));
    EXPECT_EQ(bmpField->get("Type").i4(), adLongVarBinary);
    // The size comes from the declared type VARCHAR(50), not from the length of the stored names.
    EXPECT_EQ(obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_RECINAME")}))->get("DefinedSize").i4(), 50);

    EXPECT_EQ(value(*rs, "ENTR_ID").i4(), 7);
    EXPECT_EQ(kt::CStr(value(*rs, "ENTR_RECIName")), "张三");
    ASSERT_TRUE(value(*rs, "ENTR_BMP").isByteArray());
    EXPECT_EQ(value(*rs, "ENTR_BMP").array()->byteData(), kStream);
    // The value was inserted as text; the declared type DATETIME makes it come back as a date.
    EXPECT_EQ(value(*rs, "SIGNED").type(), kt::VT_DATE);
    EXPECT_EQ(kt::formatTime("%Y-%m-%d %H:%M:%S", kt::fromOleDate(value(*rs, "SIGNED").dateValue())), "2006-01-04 09:05:07");
    rs->call("MoveNext");
    // Legacy text stored in the drawing column comes back as text.
    EXPECT_TRUE(value(*rs, "ENTR_BMP").isString());
    EXPECT_EQ(kt::CStr(value(*rs, "ENTR_BMP")), "20,20;40,40;_0,0;40,0;");
    rs->call("MoveNext");
    EXPECT_TRUE(value(*rs, "ENTR_BMP").isNull());
    EXPECT_TRUE(value(*rs, "ENTR_DATE").isNull());
    rs->call("MoveNext");
    EXPECT_TRUE(rs->get("EOF").boolValue());
    rs->call("MoveFirst");
    EXPECT_EQ(value(*rs, "ENTR_ID").i4(), 7);

    // With the default lock type the rows are read-only.
    EXPECT_EQ(errorOf([&] { rs->call("AddNew"); }), kt::vbErrorHr(3251));
    // Setting a field is refused like AddNew, so no edit can even begin on a read-only set.
    EXPECT_EQ(errorOf([&] { obj(obj(rs->get("Fields"))->get("Item", {Variant(0)}))->put("Value", Variant(1)); }),
              kt::vbErrorHr(3251));
}

TEST_F(SignTable, WritesRowsBackWithBoundValues) {
    Ref<Dispatch> rs(new Recordset);
    // The lock type makes the set updatable, together with the fact that all columns come from one
    // table.
    rs->call("Open", {Variant("SELECT * FROM signs ORDER BY ENTR_ID"), Variant(conn), Variant(adOpenKeyset),
                      Variant(adLockOptimistic)});
    // A value that would break SQL text built by hand goes in as it is.
    const std::string name = "O'Brien\"); DROP TABLE signs; --";
    rs->call("AddNew");
    obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_ID")}))->put("Value", Variant(10));
    obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_RECIName")}))->put("Value", Variant(name));
    obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_BMP")}))->call("AppendChunk", {Variant::bytes(kStream)});
    rs->call("Update");
    rs->call("MoveFirst");
    obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_DATE")}))->put("Value", Variant("2007-07-07"));
    rs->call("Update");
    // Saving the first row leaves the cursor there, so this moves to id 8, which is then deleted.
    rs->call("MoveNext");
    rs->call("Delete");

    // A second recordset reads the table afresh, so the checks see what reached the database and
    // not the rows held by rs. Of 7, 8 and 9, plus the new 10, the delete leaves 7, 9 and 10.
    Ref<Recordset> check = conn->execute("SELECT ENTR_ID, ENTR_DATE, ENTR_RECIName, ENTR_BMP FROM signs ORDER BY ENTR_ID");
    std::vector<std::int32_t> ids;
    for (; !check->rows().eof(); check->rows().moveNext()) ids.push_back(check->value(Variant(0)).i4());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 9, 10}));
    check->rows().moveFirst();
    EXPECT_EQ(kt::CStr(check->value(Variant("ENTR_DATE"))), "2007-07-07");
    check->rows().moveLast();
    EXPECT_EQ(kt::CStr(check->value(Variant("ENTR_RECIName"))), name);
    EXPECT_EQ(check->value(Variant("ENTR_BMP")).array()->byteData(), kStream);

    // A row changed behind the recordset's back cannot be updated.
    conn->run("UPDATE signs SET ENTR_DATE = 'x' WHERE ENTR_ID = 9");
    rs->call("MoveFirst");
    // rs now holds 7, 9 and 10, so the second row is the one changed above.
    rs->call("MoveNext");
    obj(obj(rs->get("Fields"))->get("Item", {Variant("ENTR_RECIName")}))->put("Value", Variant("王五"));
    // The edit touches only the name, yet the update fails because ENTR_DATE is no longer the Null
    // that was read. The foreign change is not overwritten.
    EXPECT_EQ(errorOf([&] { rs->call("Update"); }), kt::hresult(0x80040E38));
    // Drops the refused edit, which would otherwise still be pending.
    rs->call("CancelUpdate");
}

TEST_F(SignTable, ConnectionCommandsAndErrors) {
    Ref<Dispatch> c(conn);
    Variant affected;
    // The second argument is passed by reference and receives the number of rows affected: ids 8
    // and 9, so 2. A command without rows still returns a recordset, but a closed one.
    Ref<Dispatch> none = obj(c->call("Execute", {Variant("DELETE FROM signs WHERE ENTR_ID > 7"), Variant::byRef(&affected)}));
    EXPECT_EQ(affected.i4(), 2);
    EXPECT_EQ(none->get("State").i4(), adStateClosed);
    Ref<Dispatch> count = obj(c->call("Execute", {Variant("SELECT COUNT(*) AS n FROM signs")}));
    EXPECT_EQ(value(*count, "n").i4(), 1);

    const HRESULT bad = errorOf([&] { c->call("Execute", {Variant("SELECT * FROM nowhere")}); });
    EXPECT_EQ(bad, kt::E_FAIL);
    try {
        c->call("Execute", {Variant("SELEC oops")});
    } catch (const ComError& e) {
        EXPECT_NE(e.description.find("[SQLite]"), std::string::npos);
    }

    // Transactions roll back.
    c->call("BeginTrans");
    c->call("Execute", {Variant("DELETE FROM signs")});
    c->call("RollbackTrans");
    // Only id 7 was left before the transaction, so a count of 1 shows that the delete was undone.
    EXPECT_EQ(value(*obj(c->call("Execute", {Variant("SELECT COUNT(*) AS n FROM signs")})), "n").i4(), 1);

    c->call("Close");
    EXPECT_EQ(c->get("State").i4(), adStateClosed);
    // After Close the connection object still exists, but running a command on it raises 3709.
    EXPECT_EQ(errorOf([&] { c->call("Execute", {Variant("SELECT 1")}); }), kt::vbErrorHr(3709));
    // A missing file is an error unless creating it was asked for; a plain path works too.
    Ref<Dispatch> other(new Connection);
    // Without FailIfMissing=False a file that does not exist is not created and the open fails.
    EXPECT_NE(errorOf([&] { other->call("Open", {Variant("Data Source=C:\\db\\missing.db")}); }), 0);
    other->call("Open", {Variant(kt::mapPath("C:\\db\\signs.db").string())});
    EXPECT_EQ(other->get("State").i4(), adStateOpen);
    // The data source takes the path rules of every file access: ".." stops at the
    // drive's root, a NUL is a bad file name.
    Ref<Dispatch> dotted(new Connection);
    // Both ".." steps stop at the root of the drive, so the path comes out as C:\db\signs.db, the
    // file made in SetUp.
    dotted->call("Open", {Variant("Data Source=C:\\..\\..\\db\\signs.db")});
    EXPECT_EQ(dotted->get("State").i4(), adStateOpen);
    // The NUL is added as a character of its own, because a string literal converted to
    // std::string would end there.
    const std::string withNul = std::string("C:\\db\\signs.db") + '\0' + "x";
    EXPECT_EQ(errorOf([&] { Ref<Dispatch>(new Connection)->call("Open", {Variant(withNul)}); }),
              kt::vbErrorHr(kt::vberr::BadFileNameOrNumber));
    // A recordset may name its connection by connection string.
    Ref<Dispatch> rs(new Recordset);
    // The string opens a new connection to the same file, and adCmdTable makes "signs" a table
    // name. The two Empty arguments leave cursor and lock type at their defaults. The count is 1,
    // as only id 7 is left.
    rs->call("Open", {Variant("signs"), Variant("Data Source=C:\\db\\signs.db"), Variant(), Variant(), Variant(adCmdTable)});
    EXPECT_EQ(rs->get("RecordCount").i4(), 1);
}

}  // namespace
}  // namespace kt::ado
