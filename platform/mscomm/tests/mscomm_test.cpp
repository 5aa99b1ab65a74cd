// The serial component on a socat pty pair linked as COM5.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "common/testing/testroot.h"
#include "platform/forms/iowatch.h"
#include "platform/mscomm/errors.h"
#include "platform/mscomm/mscomm.h"
#include "socatpair.h"

namespace kt::mscomm {
namespace {

// Puts n in the low 16 bits under 0x800A0000, so 380 (0x17C) becomes 0x800A017C. n has to fit in
// those 16 bits, or it would change the upper half of the code.
constexpr kt::HRESULT commError(int n) { return static_cast<kt::HRESULT>(0x800A0000u | static_cast<unsigned>(n)); }

/// Counts OnComm and notes what the component said at each.
class CommSink : public kt::Dispatch {
public:
    explicit CommSink(MSComm& comm) : m_comm(comm) {}
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    // Both values are read while the event is being delivered, so they show the component's state
    // at that moment and not after the test has consumed input. Other dispatch ids leave no
    // record.
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args) override {
        if (id == MSComm::kDispOnComm) {
            events.push_back(m_comm.commEvent());
            counts.push_back(m_comm.inBufferCount());
        }
        return {};
    }
    // Grows in step with counts: index i in both vectors belongs to the same event.
    std::vector<int> events;
    std::vector<int> counts;

private:
    // A plain reference rather than a kt::Ref, so the sink does not keep the component alive. The
    // component must outlive every call to invoke().
    MSComm& m_comm;
};

class MSCommTest : public ::testing::Test {
protected:
    // Port 5 is the end that m_pair links. The number is set before opening because an open
    // component refuses to change it, as BadValuesAreTheComponentsErrors checks.
    kt::Ref<MSComm> open(const std::string& settings = "9600,n,8,1") {
        kt::Ref<MSComm> c(new MSComm);
        c->setCommPort(5);
        c->setSettings(settings);
        c->setPortOpen(true);
        return c;
    }
    // Gives up after 2000 ms without failing, so a test still has to check its condition
    // afterwards.
    static void runUntil(const std::function<bool()>& done) { test::runEvents(2000, done); }
    static void runFor(int ms) { test::runEvents(ms); }

    // Declared before m_pair, whose initializer needs the path. Destruction runs the other way
    // round, so socat is ended before this member goes.
    kt::test::TempRoot m_root;
    test::SocatPair m_pair{5, m_root.path() / "peer"};
};

TEST_F(MSCommTest, SettingsReachTheLineAndReadBack) {
    auto c = open("115200,e,7,2");
    EXPECT_EQ(c->settings(), "115200,e,7,2");
    // A pty keeps 8 data bits without parity whatever it is told (the flags themselves
    // are checked in LineSettings.TermiosFlags); rate and stop bits it keeps.
    termios tio{};
    // A second descriptor on the same line. Terminal attributes belong to the device and not to a
    // descriptor, so tcgetattr here sees what the component has set.
    const int fd = ::open(portLink(5).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B115200));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // With ICANON set, input would wait for a line end; with ECHO set, received bytes would go
    // back to the peer.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    // Changed while open, the line follows at once.
    c->setSettings("4000000,m,8,1");
    EXPECT_EQ(c->settings(), "4000000,m,8,1");
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B4000000));
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    ::close(fd);
}

TEST_F(MSCommTest, BadValuesAreTheComponentsErrors) {
    kt::Ref<MSComm> c(new MSComm);
    EXPECT_EQ(kt::test::errorOf([&] { c->setSettings("9600,q,8,1"); }), commError(380));
    // The rejected string changed nothing: the settings are still those of a new component.
    EXPECT_EQ(c->settings(), "9600,n,8,1");
    EXPECT_EQ(kt::test::errorOf([&] { c->setCommPort(0); }), commError(commerr::PortInvalid));
    EXPECT_EQ(kt::test::errorOf([&] { c->setInputMode(2); }), commError(380));
    EXPECT_EQ(kt::test::errorOf([&] { c->input(); }), commError(commerr::PortNotOpen));
    c->setCommPort(5);
    c->setPortOpen(true);
    EXPECT_EQ(kt::test::errorOf([&] { c->setCommPort(6); }), commError(commerr::PortOpen));
    EXPECT_EQ(c->commPort(), 5);
}

TEST_F(MSCommTest, TextInputInPiecesOfInputLen) {
    auto c = open();
    m_pair.write("hello, 世界");
    // The text is 13 bytes in UTF-8: seven for "hello, " and three for each of the two Chinese
    // characters. Waiting for all of them keeps a character from being cut by a read that comes
    // too early.
    runUntil([&] { return c->inBufferCount() >= 13; });
    c->setInputLen(5);
    EXPECT_EQ(c->input().toUtf8(), "hello");
    // Zero means no limit, so the next read takes all that is left. The read after that finds an
    // empty buffer and gives an empty string, not an error.
    c->setInputLen(0);
    EXPECT_EQ(c->input().toUtf8(), ", 世界");
    EXPECT_EQ(c->input().toUtf8(), "");
}

TEST_F(MSCommTest, BinaryInputIsEveryByteUnchanged) {
    auto c = open();
    c->setInputMode(1);
    std::string all;
    // Covers the values a terminal not in raw mode could swallow or alter, such as NUL, carriage
    // return and the flow control characters 0x11 and 0x13.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    m_pair.write(all + all);
    std::vector<std::uint8_t> got;
    // The condition does the reading itself: the bytes may arrive in several pieces, and each call
    // takes what is there and appends it to got. A call that finds nothing must still return a
    // byte array.
    runUntil([&] {
        const kt::Variant v = c->input();
        EXPECT_TRUE(v.isByteArray());
        const auto& b = v.array()->byteData();
        got.insert(got.end(), b.begin(), b.end());
        return got.size() >= 512;
    });
    ASSERT_EQ(got.size(), 512u);
    // The block was sent twice, so the expected value wraps: got[300] must be 44.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(got[i], i % 256) << i;
}

TEST_F(MSCommTest, OnCommFiresWhenInputReachesRThreshold) {
    auto c = open();
    kt::Ref<CommSink> sink(new CommSink(*c));
    c->advise(sink);
    c->setRThreshold(5);
    m_pair.write("abc");
    // Three bytes are below the threshold of five. The wait gives a wrongly raised event time to
    // show up.
    runFor(100);
    EXPECT_TRUE(sink->events.empty());
    m_pair.write("de");
    runUntil([&] { return !sink->events.empty(); });
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0], commev::Receive);
    // The count is the whole buffer, "abc" and "de" together, not just the two bytes that crossed
    // the threshold.
    EXPECT_EQ(sink->counts[0], 5);
    EXPECT_EQ(c->input().toUtf8(), "abcde");
    // With RThreshold 0 nothing is raised.
    c->setRThreshold(0);
    m_pair.write("fghijk");
    runFor(100);
    EXPECT_EQ(sink->events.size(), 1u);
}

TEST_F(MSCommTest, OutputReachesThePeer) {
    m_pair.peer();  // the other end listens before anything is sent
    auto c = open();
    c->output(kt::Variant("AT\r"));
    c->output(kt::Variant::bytes({0x00, 0xFF, 0x7F}));
    // The explicit length is needed because the text holds a NUL, where a string built from the
    // bare literal would end.
    EXPECT_EQ(m_pair.read(6), std::string("AT\r\x00\xFF\x7F", 6));
}

TEST_F(MSCommTest, APortIsOpenedOnce) {
    auto c = open();
    // Opening the same object twice has its own error; a second object on the same port gets
    // PortInUse instead.
    EXPECT_EQ(kt::test::errorOf([&] { c->setPortOpen(true); }), commError(commerr::PortAlreadyOpen));
    kt::Ref<MSComm> other(new MSComm);
    other->setCommPort(5);
    kt::ComError error;
    try {
        other->setPortOpen(true);
        FAIL() << "a second open of COM5 succeeded";
    } catch (const kt::ComError& e) {
        error = e;
    }
    EXPECT_EQ(error.hr, commError(commerr::PortInUse));
    EXPECT_NE(error.description.find("COM5"), std::string::npos) << error.description;
    EXPECT_FALSE(other->portOpen());
    // Once closed, the port is free again.
    c->setPortOpen(false);
    other->setPortOpen(true);
    EXPECT_TRUE(other->portOpen());
}

TEST_F(MSCommTest, MissingPortsAreNamed) {
    kt::Ref<MSComm> c(new MSComm);
    c->setCommPort(7);
    kt::ComError error;
    try {
        c->setPortOpen(true);
    } catch (const kt::ComError& e) {
        error = e;
    }
    EXPECT_EQ(error.hr, commError(commerr::PortInvalid));
    EXPECT_NE(error.description.find("COM7"), std::string::npos);
    EXPECT_NE(error.description.find("dosdevices/com7"), std::string::npos);
    // A link to a device that is gone.
    std::filesystem::create_symlink("/dev/ttyUSB-none", portLink(8));
    c->setCommPort(8);
    // create_symlink does not need its target to exist, so the link is there and only following it
    // fails.
    EXPECT_EQ(kt::test::errorOf([&] { c->setPortOpen(true); }), commError(commerr::PortInvalid));
    // A link to something that is no serial line.
    kt::test::writeFile(m_root.path() / "plain.txt", "x");
    std::filesystem::create_symlink(m_root.path() / "plain.txt", portLink(9));
    c->setCommPort(9);
    // A regular file can be opened but is no terminal, so the component has to look at more than
    // whether the open succeeded.
    EXPECT_EQ(kt::test::errorOf([&] { c->setPortOpen(true); }), commError(commerr::PortInvalid));
    EXPECT_FALSE(c->portOpen());
}

TEST_F(MSCommTest, AClosedPeerIsReportedOnce) {
    auto c = open();
    kt::Ref<CommSink> sink(new CommSink(*c));
    c->advise(sink);
    c->setRThreshold(1);
    m_pair.write("last words");
    // The data has to be reported before the line is cut, so that the events come in a known
    // order: Receive first, then Cd.
    runUntil([&] { return !sink->events.empty(); });
    m_pair.closePeer();
    m_pair.stop();
    runUntil([&] { return sink->events.size() >= 2 && sink->events.back() == commev::Cd; });
    ASSERT_FALSE(sink->events.empty());
    EXPECT_EQ(sink->events.back(), commev::Cd);
    EXPECT_FALSE(c->cdHolding());
    // A line that has hung up keeps signalling that to poll(), so going on watching it could raise
    // the event again and again. The wait gives a repeat time to appear.
    runFor(100);
    EXPECT_EQ(std::count(sink->events.begin(), sink->events.end(), commev::Cd), 1);
    // What came before the hang-up is still there.
    EXPECT_EQ(c->input().toUtf8(), "last words");
}

}  // namespace
}  // namespace kt::mscomm
