// Recordsets built in memory, driven by late binding as the signature control does.
#include <gtest/gtest.h>

#include "common/comerror.h"
#include "common/convert.h"
#include "platform/ado/fields.h"
#include "platform/ado/recordset.h"
#include "platform/ado/tests/adotest.h"

namespace kt::ado {
namespace {

using kt::Variant;
using testing::errorOf;
using testing::obj;

// Fetches Fields and then Item anew on each call, as a script line would, so every use also tests
// the lookup by name.
Ref<Dispatch> field(Dispatch& rs, const char* name) { return obj(obj(rs.get("Fields"))->get("Item", {Variant(name)})); }


// The signature rows the XML import builds.
Ref<Dispatch> signRows() {
    // The columns must be appended before Open; on an open recordset Append raises 3219. The
    // arguments are name, type, size and, where given, the attributes.
    Ref<Dispatch> rs(new Recordset);
    Ref<Dispatch> fields = obj(rs->get("Fields"));
    fields->call("Append", {Variant("Entr_ID"), Variant(adInteger), Variant(4)});
    fields->call("Append", {Variant("Acti_Name"), Variant(adVarChar), Variant(50), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("Entr_ReciName"), Variant(adVarChar), Variant(50), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("Entr_Bmp"), Variant(adLongVarBinary), Variant(2147483647), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("Entr_Date"), Variant(adVarChar), Variant(20), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("Comm_Acce"), Variant(adInteger), Variant(4)});
    // No source and no connection, so the set opens in memory, empty and ready for AddNew.
    rs->call("Open");
    return rs;
}

TEST(Recordset, BuildsRowsInMemoryAndWalksThem) {
    Ref<Dispatch> rs = signRows();
    // With no rows the cursor is at both ends at once, so EOF and BOF are both true.
    EXPECT_TRUE(rs->get("EOF").boolValue());
    EXPECT_TRUE(rs->get("BOF").boolValue());
    EXPECT_EQ(rs->get("State").i4(), adStateOpen);

    rs->call("AddNew");
    field(*rs, "Entr_ID")->put("Value", Variant(7));
    field(*rs, "Acti_Name")->put("Value", Variant("START"));
    field(*rs, "Entr_ReciName")->put("Value", Variant("张三"));
    // The two chunks, 3 and 2 bytes, must join to CD AB 00 00 01. Zero bytes on both sides of the
    // seam would show a value cut off or treated as text.
    field(*rs, "Entr_Bmp")->call("AppendChunk", {Variant::bytes({0xCD, 0xAB, 0x00})});
    field(*rs, "Entr_Bmp")->call("AppendChunk", {Variant::bytes({0x00, 0x01})});
    field(*rs, "Comm_Acce")->put("Value", Variant(1));
    rs->call("Update");
    rs->call("AddNew");  // a row without a drawing
    // The id is given here as text and in the next row as a double; the integer column must accept
    // both and give 8 and 9 back.
    field(*rs, "Entr_ID")->put("Value", Variant("8"));
    rs->call("Update");
    rs->call("AddNew");
    field(*rs, "Entr_ID")->put("Value", Variant(9.0));
    field(*rs, "Entr_Bmp")->call("AppendChunk", {Variant::bytes({0x20})});
    rs->call("Update");
    EXPECT_EQ(rs->get("RecordCount").i4(), 3);

    struct Expected {
        std::int32_t id;
        std::vector<std::uint8_t> bmp;
        bool null;
    };
    // The second row never got a chunk, so its drawing is expected as Null and not as an empty
    // byte array.
    const Expected rows[] = {{7, {0xCD, 0xAB, 0x00, 0x00, 0x01}, false}, {8, {}, true}, {9, {0x20}, false}};
    rs->call("MoveFirst");
    for (const Expected& e : rows) {
        ASSERT_FALSE(rs->get("EOF").boolValue());
        // Names are case-insensitive; the value converts like any field value.
        EXPECT_EQ(kt::CLng(field(*rs, "ENTR_ID")->get("Value")), e.id);
        Variant bmp = field(*rs, "ENTR_BMP")->get("Value");
        if (e.null) {
            EXPECT_TRUE(bmp.isNull());
        } else {
            ASSERT_TRUE(bmp.isByteArray());
            EXPECT_EQ(bmp.array()->byteData(), e.bmp);
        }
        // Never assigned in any of the rows, so the nullable column must read as Null.
        EXPECT_TRUE(field(*rs, "entr_date")->get("Value").isNull());
        rs->call("MoveNext");
    }
    EXPECT_TRUE(rs->get("EOF").boolValue());
    // Standing at EOF is allowed, but moving further or reading a field needs a current row, and
    // both raise 3021. MoveFirst then brings the cursor back.
    EXPECT_EQ(errorOf([&] { rs->call("MoveNext"); }), kt::vbErrorHr(3021));
    EXPECT_EQ(errorOf([&] { field(*rs, "Entr_ID")->get("Value"); }), kt::vbErrorHr(3021));
    rs->call("MoveFirst");
    EXPECT_FALSE(rs->get("BOF").boolValue());
    EXPECT_EQ(kt::CStr(field(*rs, "Entr_ReciName")->get("Value")), "张三");
    EXPECT_EQ(field(*rs, "Entr_ID")->get("Type").i4(), adInteger);
    EXPECT_EQ(field(*rs, "Entr_Bmp")->get("DefinedSize").i4(), 2147483647);
    // The cursor is on the first row again, so the actual size is 3 + 2 = 5 bytes, while
    // DefinedSize reports the limit given to Append.
    EXPECT_EQ(field(*rs, "Entr_Bmp")->get("ActualSize").i4(), 5);
    EXPECT_EQ(obj(rs->get("Fields"))->get("Count").i4(), 6);
    // Positions count from 0, so 3 is the fourth column appended.
    EXPECT_EQ(obj(obj(rs->get("Fields"))->get("Item", {Variant(3)}))->get("Name").bstr().utf8(), "Entr_Bmp");
}

TEST(Recordset, DefaultMembersReachTheFields) {
    Ref<Dispatch> rs = signRows();
    rs->call("AddNew");
    // rs("Entr_ID") = 5, then rs("Entr_ID") read back through the field's default member.
    Variant put[2] = {Variant("Entr_ID"), Variant(5)};
    // Two arguments, name and value, take the path that Recordset::invoke handles itself and end
    // in setValue().
    rs->invoke(kt::DISPID_VALUE, kt::InvokeKind::PropertyPut, put);
    Variant key[1] = {Variant("entr_id")};
    EXPECT_EQ(kt::CLng(rs->invoke(kt::DISPID_VALUE, kt::InvokeKind::PropertyGet, key)), 5);
    // Fields("x") = v and AddNew with lists of names and values.
    Variant put2[2] = {Variant("Acti_Name"), Variant("START")};
    obj(rs->get("Fields"))->invoke(kt::DISPID_VALUE, kt::InvokeKind::PropertyPut, put2);
    EXPECT_EQ(kt::CStr(field(*rs, "Acti_Name")->get("Value")), "START");
    rs->call("Update");
    // Entr_ID is paired with 11 and Comm_Acce with 1. No Update follows: the lists make AddNew
    // save the row at once, which is why EditMode is adEditNone and the count is 2 below.
    rs->call("AddNew", {Variant(kt::SafeArray::variants({Variant("Entr_ID"), Variant("Comm_Acce")})),
                        Variant(kt::SafeArray::variants({Variant(11), Variant(1)}))});
    EXPECT_EQ(rs->get("EditMode").i4(), adEditNone);
    EXPECT_EQ(rs->get("RecordCount").i4(), 2);
    // The row just added stays the current one after it is saved.
    EXPECT_EQ(kt::CLng(field(*rs, "Comm_Acce")->get("Value")), 1);
}

TEST(Recordset, ValuesTheFieldsCannotHoldAreRefused) {
    Ref<Dispatch> rs(new Recordset);
    Ref<Dispatch> fields = obj(rs->get("Fields"));
    fields->call("Append", {Variant("n"), Variant(adInteger), Variant(4), Variant(0)});  // not nullable
    fields->call("Append", {Variant("t"), Variant(adVarChar), Variant(5), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("c"), Variant(adChar), Variant(4), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("b"), Variant(adVarBinary), Variant(2), Variant(adFldIsNullable)});
    fields->call("Append", {Variant("d"), Variant(adDate), Variant(8), Variant(adFldIsNullable)});
    // The field object can be fetched before Open, but its value cannot be read: a closed
    // recordset raises 3704.
    EXPECT_EQ(errorOf([&] { field(*rs, "n")->get("Value"); }), kt::vbErrorHr(3704));  // closed
    rs->call("Open");
    EXPECT_EQ(errorOf([&] { fields->call("Append", {Variant("late"), Variant(adInteger)}); }), kt::vbErrorHr(3219));
    EXPECT_EQ(errorOf([&] { rs->call("Open"); }), kt::vbErrorHr(3705));
    EXPECT_EQ(errorOf([&] { field(*rs, "n")->put("Value", Variant(1)); }), kt::vbErrorHr(3021));  // no row yet
    rs->call("AddNew");
    const HRESULT multiStep = kt::hresult(0x80040E21);
    // All five refusals give the same error: text that is no number, Null in a column without
    // adFldIsNullable, 6 characters where 5 fit, 3 bytes where 2 fit, and text that is no date.
    // None of them ends the edit, so the row can still be filled further down.
    EXPECT_EQ(errorOf([&] { field(*rs, "n")->put("Value", Variant("abc")); }), multiStep);
    EXPECT_EQ(errorOf([&] { field(*rs, "n")->put("Value", Variant::null()); }), multiStep);
    EXPECT_EQ(errorOf([&] { field(*rs, "t")->put("Value", Variant("123456")); }), multiStep);
    EXPECT_EQ(errorOf([&] { field(*rs, "b")->put("Value", Variant::bytes({1, 2, 3})); }), multiStep);
    EXPECT_EQ(errorOf([&] { field(*rs, "d")->put("Value", Variant("no date")); }), multiStep);
    // Chunks are refused for this adVarChar column; the drawing column that accepts them is
    // adLongVarBinary.
    EXPECT_EQ(errorOf([&] { field(*rs, "t")->call("AppendChunk", {Variant("x")}); }), kt::vbErrorHr(3001));
    EXPECT_EQ(errorOf([&] { obj(rs->get("Fields"))->get("Item", {Variant("nope")}); }), kt::vbErrorHr(3265));
    // Five columns have the positions 0 to 4, so 5 is the first one outside.
    EXPECT_EQ(errorOf([&] { obj(rs->get("Fields"))->get("Item", {Variant(5)}); }), kt::vbErrorHr(3265));

    // Exactly 5 characters still fit; Null then replaces them, as the column is nullable.
    field(*rs, "t")->put("Value", Variant("12345"));
    field(*rs, "t")->put("Value", Variant::null());
    EXPECT_TRUE(field(*rs, "t")->get("Value").isNull());
    field(*rs, "c")->put("Value", Variant("ab"));
    EXPECT_EQ(kt::CStr(field(*rs, "c")->get("Value")), "ab  ");  // fixed length is padded
    field(*rs, "d")->put("Value", Variant("2006-1-4 9:05:07"));
    EXPECT_EQ(field(*rs, "d")->get("Value").type(), kt::VT_DATE);
    field(*rs, "n")->put("Value", Variant(true));
    // Automation's True is -1, and the integer column keeps that value instead of turning it into
    // 1.
    EXPECT_EQ(field(*rs, "n")->get("Value").i4(), -1);
}

TEST(Recordset, ChunksEditsAndDeletes) {
    Ref<Dispatch> rs = signRows();
    for (int id = 1; id <= 3; ++id) {
        rs->call("AddNew");
        field(*rs, "Entr_ID")->put("Value", Variant(id));
        rs->call("Update");
    }
    rs->call("MoveFirst");
    // This field object is kept through the edits below. It reads whatever value the current row
    // has at the time, not a copy from when it was fetched.
    Ref<Dispatch> bmp = field(*rs, "Entr_Bmp");
    EXPECT_TRUE(bmp->call("GetChunk", {Variant(4)}).isNull());
    std::vector<std::uint8_t> data(1000);
    // The low byte of i * 7 runs through all 256 values before it repeats, for example 37 * 7 =
    // 259 gives 3. Parts of 300 bytes do not line up with that period, so a repeated or swapped
    // part would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    bmp->call("AppendChunk", {Variant::bytes(data)});
    rs->call("Update");
    std::vector<std::uint8_t> back;
    // 1000 bytes come back as 300, 300, 300 and 100; the call after that returns Null and ends the
    // loop.
    for (Variant part; !(part = bmp->call("GetChunk", {Variant(300)})).isNull();) {
        const auto& b = part.array()->byteData();
        EXPECT_LE(b.size(), 300u);
        back.insert(back.end(), b.begin(), b.end());
    }
    EXPECT_EQ(back, data);
    // A new edit's first chunk replaces the value.
    bmp->call("AppendChunk", {Variant::bytes({9})});
    rs->call("Update");
    EXPECT_EQ(bmp->get("Value").array()->byteData(), (std::vector<std::uint8_t>{9}));

    // CancelUpdate undoes an edit and drops a row being added; moving saves an edit.
    field(*rs, "Entr_ID")->put("Value", Variant(100));
    // During an edit Value holds the new 100 while OriginalValue still gives the saved 1, to which
    // CancelUpdate returns.
    EXPECT_EQ(kt::CLng(field(*rs, "Entr_ID")->get("OriginalValue")), 1);
    rs->call("CancelUpdate");
    EXPECT_EQ(kt::CLng(field(*rs, "Entr_ID")->get("Value")), 1);
    rs->call("AddNew");
    rs->call("CancelUpdate");
    EXPECT_EQ(rs->get("RecordCount").i4(), 3);
    field(*rs, "Entr_ID")->put("Value", Variant(10));
    // Leaving the row saves the pending 10 without an Update; MovePrevious comes back to read it.
    rs->call("MoveNext");
    rs->call("MovePrevious");
    EXPECT_EQ(kt::CLng(field(*rs, "Entr_ID")->get("Value")), 10);

    // Deleting the first row: the next move goes on to what was the second.
    rs->call("Delete");
    // A deleted row is no longer readable, and there is no current row until the cursor moves.
    EXPECT_EQ(errorOf([&] { field(*rs, "Entr_ID")->get("Value"); }), kt::vbErrorHr(3021));
    rs->call("MoveNext");
    EXPECT_EQ(kt::CLng(field(*rs, "Entr_ID")->get("Value")), 2);
    EXPECT_EQ(rs->get("RecordCount").i4(), 2);
    // Positions count from 1 and close up after a delete, so the former second row is now 1.
    EXPECT_EQ(rs->get("AbsolutePosition").i4(), 1);
    rs->call("MoveLast");
    EXPECT_EQ(kt::CLng(field(*rs, "Entr_ID")->get("Value")), 3);
    rs->call("Close");
    EXPECT_EQ(rs->get("State").i4(), adStateClosed);
    // State can be read on a closed recordset, but EOF needs an open one and raises 3704.
    EXPECT_EQ(errorOf([&] { rs->get("EOF"); }), kt::vbErrorHr(3704));
    rs->call("Open");  // the fields stay; the rows are gone
    EXPECT_TRUE(rs->get("EOF").boolValue());
}

}  // namespace
}  // namespace kt::ado
