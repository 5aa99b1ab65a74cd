// UserControl1 over the real serial component, on a socat pty pair linked as COM5.
#include <gtest/gtest.h>

#include <chrono>

#include "commctl/usercontrol1.h"
#include "common/testing/testroot.h"
#include "platform/forms/iowatch.h"
#include "platform/forms/label.h"
#include "platform/forms/usercontrol.h"
#include "platform/mscomm/module.h"
#include "platform/mscomm/tests/socatpair.h"

namespace kt::commctl {
namespace {

// Event sink that a test passes to advise: it counts OnComm calls and ignores other dispatch ids.
class Counter : public kt::Dispatch {
public:
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args) override {
        if (id == UserControl1::kDispOnComm) ++count;
        return {};
    }
    int count = 0;
};

// `m_root` is declared before `m_pair` because the pair's peer path lies inside the root; members
// are destroyed in reverse, so the pair goes first.
class UserControl1Test : public ::testing::Test {
protected:
    void SetUp() override { kt::mscomm::registerMSCommInProcess(); }
    // Does not tell whether `done` became true, so each caller checks its counter afterwards.
    static void runUntil(const std::function<bool()>& done) { kt::mscomm::test::runEvents(2000, done); }
    kt::test::TempRoot m_root;
    kt::mscomm::test::SocatPair m_pair{5, m_root.path() / "peer"};
};

TEST_F(UserControl1Test, CaptionAndDesignSize) {
    kt::Ref<UserControl1> c(new UserControl1);
    EXPECT_EQ(c->label1().caption(), "沛岚Comm通信控件");
    EXPECT_FLOAT_EQ(c->label1().left(), 840);
    EXPECT_FLOAT_EQ(c->userControl()->width(), 3690);
}

// Each row puts one type and expects the property's own type back: the text "5" returns as VT_I2,
// the double 1.0 as VT_I4. Reading through mscommObj as well shows that the value reached the
// component.
TEST_F(UserControl1Test, PropertiesAreConvertedAsTheTableSays) {
    kt::Ref<UserControl1> c(new UserControl1);
    struct Case {
        const char* name;
        kt::Variant in;
        kt::VarType outType;
        std::string out;
    } cases[] = {
        {"CommPort", kt::Variant("5"), kt::VT_I2, "5"},
        {"InputMode", kt::Variant(1.0), kt::VT_I4, "1"},
        {"RThreshold", kt::Variant("3"), kt::VT_I2, "3"},
        {"InputLen", kt::Variant(std::int32_t(0)), kt::VT_I2, "0"},
    };
    c->put("Settings", kt::Variant("19200,e,8,1"));
    EXPECT_EQ(c->get("Settings").type(), kt::VT_BSTR);
    EXPECT_EQ(c->get("Settings").toUtf8(), "19200,e,8,1");
    for (const auto& k : cases) {
        c->put(k.name, k.in);
        const kt::Variant v = c->get(k.name);
        EXPECT_EQ(v.type(), k.outType) << k.name;
        EXPECT_EQ(v.toUtf8(), k.out) << k.name;
        EXPECT_EQ(c->mscommObj().get(k.name).toUtf8(), k.out) << k.name;
    }
    // A text that is no number fails before the component is called.
    EXPECT_EQ(kt::test::errorOf([&] { c->put("CommPort", kt::Variant("COM6")); }), kt::DISP_E_TYPEMISMATCH);
    // Still 5 from the table above: the rejected text changed nothing. The port opened next is
    // therefore the fixture's COM5.
    EXPECT_EQ(c->mscommObj().get("CommPort").i2(), 5);
    // -1 is true, 0 false.
    c->put("PortOpen", kt::Variant(std::int32_t(-1)));
    EXPECT_TRUE(c->mscommObj().get("PortOpen").boolValue());
    EXPECT_EQ(c->get("PortOpen").type(), kt::VT_BOOL);
    EXPECT_EQ(c->get("CommEvent").type(), kt::VT_I2);
    c->put("PortOpen", kt::Variant(std::int32_t(0)));
    EXPECT_FALSE(c->mscommObj().get("PortOpen").boolValue());
}

// The fixture links only COM5, so opening COM7 has to fail.
TEST_F(UserControl1Test, TheComponentsErrorsReachTheHost) {
    kt::Ref<UserControl1> c(new UserControl1);
    c->put("CommPort", kt::Variant(std::int32_t(7)));
    kt::ComError error;
    try {
        c->put("PortOpen", kt::Variant(true));
    } catch (const kt::ComError& e) {
        error = e;
    }
    // The low 16 bits carry the component's error number: 0x1F42 = 8002. The cast is needed
    // because HRESULT is signed.
    EXPECT_EQ(error.hr, static_cast<kt::HRESULT>(0x800A1F42u));  // 8002
    EXPECT_NE(error.description.find("COM7"), std::string::npos);
}

TEST_F(UserControl1Test, InputStringAndOnCommPassThrough) {
    kt::Ref<UserControl1> c(new UserControl1);
    kt::Ref<Counter> events(new Counter);
    c->advise(events);
    c->put("CommPort", kt::Variant(std::int16_t(5)));
    // The threshold equals the length of each message below, so four bytes raise one event.
    c->put("RThreshold", kt::Variant(std::int16_t(4)));
    c->put("PortOpen", kt::Variant(true));
    m_pair.write("ping");
    runUntil([&] { return events->count > 0; });
    EXPECT_EQ(events->count, 1);
    // 2 is comEvReceive, the event for received data.
    EXPECT_EQ(c->get("CommEvent").i2(), 2);
    const kt::Variant text = c->get("InputString");
    EXPECT_EQ(text.type(), kt::VT_BSTR);
    EXPECT_EQ(text.toUtf8(), "ping");
    // Mode 1 is binary: InputString now returns a byte array instead of text, while the port stays
    // open.
    c->put("InputMode", kt::Variant(std::int32_t(1)));
    // The explicit length keeps the embedded zero; without it the string would end after one byte
    // and the threshold of 4 would not be reached.
    m_pair.write(std::string("\x01\x00\xFE\x7F", 4));
    runUntil([&] { return events->count > 1; });
    EXPECT_EQ(events->count, 2);
    const kt::Variant bytes = c->get("InputString");
    // ASSERT stops the test here, since the next line dereferences the array.
    ASSERT_TRUE(bytes.isByteArray());
    // Exactly the four new bytes are expected, so the first read must have taken "ping" out of the
    // buffer.
    EXPECT_EQ(bytes.array()->byteData(), (std::vector<std::uint8_t>{1, 0, 0xFE, 0x7F}));
}

}  // namespace
}  // namespace kt::commctl
