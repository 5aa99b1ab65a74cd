// The signature row loader through real recordsets: Signs, SetSignsRst and the rows
// SignsXML builds.
#include <gtest/gtest.h>

#include "common/server.h"
#include "platform/ado/adomodule.h"
#include "signctl/latebound.h"
#include "signctl/signstream.h"
#include "support.h"

namespace kt::signctl {
namespace {

using support::stroke;

// These are ADO's own type and attribute values, written out because the fields are appended late
// bound, by number.
constexpr std::int32_t adInteger = 3;
constexpr std::int32_t adVarChar = 200;
constexpr std::int32_t adVariant = 12;
// A value missing from a Row leaves its field Null, so the columns are appended as nullable.
constexpr std::int32_t adFldIsNullable = 0x20;

/// One signature row; a missing value stays Null.
struct Row {
    std::optional<std::int32_t> id;
    std::optional<std::string> name;
    std::optional<std::string> date;
    kt::Variant drawing = kt::Variant::null();
};

class RowsTest : public support::OstrelTest {
protected:
    void SetUp() override {
        // The base fixture is set up first; the ADO registration then lets createObject resolve
        // "ADODB.Recordset" within the process.
        OstrelTest::SetUp();
        kt::ado::registerAdoInProcess();
    }

    /// A recordset with the signature columns (or `columns`) holding `rows`.
    static kt::Ref<kt::Dispatch> recordset(const std::vector<Row>& rows,
                                          std::vector<std::string> columns = {"ENTR_ID", "ENTR_DATE", "ENTR_RECIName",
                                                                              "ENTR_BMP"}) {
        kt::Ref<kt::Dispatch> rs = kt::createObject("ADODB.Recordset");
        // A recordset built in memory takes its columns before Open; ADO refuses to append fields
        // to one that is already open.
        kt::Ref<kt::Dispatch> fields = getObject(*rs, "Fields");
        for (const std::string& c : columns) {
            // ENTR_BMP holds text in some rows and bytes in others, as a variant column.
            const std::int32_t type = c == "ENTR_ID" ? adInteger : c == "ENTR_BMP" ? adVariant : adVarChar;
            const std::int32_t size = c == "ENTR_ID" ? 4 : c == "ENTR_BMP" ? 2147483647 : 50;
            fields->call("Append", {kt::Variant(c), kt::Variant(type), kt::Variant(size), kt::Variant(adFldIsNullable)});
        }
        rs->call("Open");
        auto has = [&](const char* c) { return std::find(columns.begin(), columns.end(), c) != columns.end(); };
        for (const Row& r : rows) {
            rs->call("AddNew");
            kt::Ref<kt::Dispatch> f = getObject(*rs, "Fields");
            // Writes by column name and skips a column the caller left out, so the same Row can
            // also fill a recordset that lacks ENTR_DATE.
            auto set = [&](const char* c, kt::Variant v) {
                if (has(c)) getObject(*f, "Item", {kt::Variant(c)})->put("Value", std::move(v));
            };
            if (r.id) set("ENTR_ID", kt::Variant(*r.id));
            if (r.name) set("ENTR_RECIName", kt::Variant(*r.name));
            if (r.date) set("ENTR_DATE", kt::Variant(*r.date));
            if (!r.drawing.isNull()) set("ENTR_BMP", r.drawing);
            rs->call("Update");
        }
        // Leaves the cursor on the last row, so a loader that reads on from the current position
        // without rewinding would miss rows. An empty recordset has no row to move to, and ADO
        // raises an error for MoveLast there.
        if (!rows.empty()) rs->call("MoveLast");
        return rs;
    }

    static kt::Variant text(const char* t) { return kt::Variant(t); }
    // Packs one stroke into signature stream bytes. The owner written into the stream is
    // independent of the row's ENTR_ID, which lets a test make the two disagree.
    static kt::Variant stream(std::vector<CSignPoint> points, std::int32_t owner = 0) {
        SignStore s;
        s.lines.push_back(stroke(owner, std::move(points)));
        return kt::Variant::bytes(writeSignStream(s, owner, 32));
    }
};

// With no rows the call answers False, yet the control holds on to the very same recordset object,
// and neither the users nor the modified flag change.
TEST_F(RowsTest, EmptyRecordsetIsKeptAndLoadsNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Variant rs(recordset({}));
    EXPECT_FALSE(c->call("SetSignsRst", {kt::Variant::byRef(&rs)}).boolValue());
    EXPECT_EQ(c->keptRecordset().get(), rs.dispatch());
    EXPECT_TRUE(c->store().users.empty());
    EXPECT_FALSE(c->isModified());
}

// Row 2 matches EntryID 7, so its name becomes the display name although its Null drawing adds no
// user. Rows 1 and 3 share id 3 and still give two users, one for each drawing, in row order.
TEST_F(RowsTest, NullDrawingsAddNoSignerButStillNameTheCurrentUser) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("EntryID", kt::Variant(std::int32_t(7)));
    auto events = listen(*c);
    kt::Variant rs(recordset({
        {3, "张三", "2006-01-04 09:05", text("20,20;40,40;")},
        {7, "李四", "2006-01-05", kt::Variant::null()},
        {3, "", "2006-01-06", stream({{1, 2}, {3, 4}}, 99)},
    }));
    EXPECT_TRUE(c->call("SetSignsRst", {kt::Variant::byRef(&rs)}).boolValue());
    EXPECT_TRUE(c->isModified());
    EXPECT_EQ(c->displayName(), "李四");
    ASSERT_EQ(c->store().users.size(), 2u);
    EXPECT_EQ(c->store().users[0]->name, "张三");
    EXPECT_EQ(c->store().users[1]->date, "2006-01-06");
    ASSERT_EQ(c->store().lines.size(), 2u);
    // Legacy coordinates lie on a 40 x 40 grid stretched over the control: 20,20 becomes 20 * 400
    // / 40 = 200 and 20 * 200 / 40 = 100. The points from the stream in row 3 stay as written.
    EXPECT_EQ(c->store().lines[0]->points, (std::vector<CSignPoint>{{200, 100}, {400, 200}}));  // legacy text
    EXPECT_EQ(c->store().lines[0]->user, c->store().users[0].get());
    EXPECT_EQ(c->store().lines[1]->points, (std::vector<CSignPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(c->store().lines[1]->ownerId, 3);  // the row's owner, not the stream's writer
    // The recordset is back on its first row; loading fired nothing.
    EXPECT_EQ(getObject(*getObject(*rs.dispatch(), "Fields"), "Item", {kt::Variant("ENTR_RECIName")})->get("Value").toUtf8(),
              "张三");
    EXPECT_TRUE(events->ids.empty());
}

// The same recordset is put twice, and each put reads it again and appends, so one stroke becomes
// two. Unlike SetSignsRst, Signs does not keep the recordset.
TEST_F(RowsTest, SignsLoadsRecordsetsOnlyAndAddsToWhatIsHeld) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Ref<kt::Dispatch> rs = recordset({{1, "a", "d", stream({{5, 5}})}});
    c->put("Signs", kt::Variant(rs));
    c->put("Signs", kt::Variant(rs));
    EXPECT_EQ(c->store().lines.size(), 2u);
    EXPECT_FALSE(c->keptRecordset());
    // An object that is no recordset loads nothing.
    kt::Ref<Ostrel> other(new Ostrel);
    c->put("Signs", kt::Variant(kt::Ref<kt::Dispatch>(other)));
    EXPECT_EQ(c->store().lines.size(), 2u);
}

// Row 1 splits at the underscore into two strokes, 40,40 scaled to (400, 200) and 0,0. Row 2 has
// no bytes and gives no stroke. Row 3 holds UTF-16, two bytes for each of these characters, and
// still has to be read as the text 20,20, giving (200, 100).
TEST_F(RowsTest, BytesWithoutTheMagicAreLegacyText) {
    kt::Ref<Ostrel> c = make(400, 200);
    const std::string ansi = "40,40;_0,0;";
    const std::string utf16 = kt::BStr("20,20;").bytes();  // a string stored in a binary column
    c->put("Signs", kt::Variant(recordset({{1, "a", "d", kt::Variant::bytes({ansi.begin(), ansi.end()})},
                                           {2, "b", "d", kt::Variant::bytes({})},
                                           {3, "c", "d", kt::Variant::bytes({utf16.begin(), utf16.end()})}})));
    ASSERT_EQ(c->store().lines.size(), 3u);
    EXPECT_EQ(c->store().lines[0]->points, (std::vector<CSignPoint>{{400, 200}}));
    EXPECT_EQ(c->store().lines[1]->points, (std::vector<CSignPoint>{{0, 0}}));
    EXPECT_EQ(c->store().lines[2]->points, (std::vector<CSignPoint>{{200, 100}}));
    EXPECT_EQ(c->store().users.size(), 3u);  // an empty value still names its signer
}

// ENTR_DATE is left out here. The row does have a drawing, but no stroke is stored, so the failed
// read stops the row before its drawing reaches the store.
TEST_F(RowsTest, AMissingColumnEndsTheLoadAndKeepsWhatCameBefore) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Variant rs(recordset({{1, "a", "d", text("1,1;")}}, {"ENTR_ID", "ENTR_RECIName", "ENTR_BMP"}));
    EXPECT_FALSE(c->call("SetSignsRst", {kt::Variant::byRef(&rs)}).boolValue());
    EXPECT_TRUE(c->store().lines.empty());
    // The same through Signs is reported in a box and never reaches the host.
    headless().pushAnswer(1);
    c->put("Signs", rs);
    ASSERT_EQ(headless().messages().size(), 1u);
    EXPECT_EQ(headless().messages()[0].caption, "错误");
}

}  // namespace
}  // namespace kt::signctl
