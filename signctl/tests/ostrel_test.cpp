// The control shell: member table, properties, ownership, SaveSigns, ClearAll,
// painting, saveAsFileBmp, the About box, the property page and the saved state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/registry.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/label.h"
#include "platform/forms/ui.h"
#include "signctl/aboutbox.h"
#include "signctl/guids.h"
#include "signctl/ostrelproppage.h"
#include "signctl/signpainter.h"
#include "signctl/signstream.h"
#include "support.h"

namespace kt::signctl {
namespace {

using support::OstrelTest;
using support::seal;
using support::stroke;

TEST(OstrelTable, FixedDispatchIdsAndEvents) {
    const kt::TypeInfo& t = Ostrel::info();
    // The numbers are part of the interface: a client that has bound to a member by its id breaks
    // if the id moves. The negative ones are the stock ids that COM defines for Appearance,
    // BorderStyle and AboutBox.
    const std::pair<const char*, kt::DispId> ids[] = {
        {"ForeColor", 1},    {"BackColor", 2},    {"Signs", 3},         {"EntryID", 4},       {"Locked", 5},
        {"IsDesignRun", 6},  {"PenWidth", 7},     {"SignsXML", 8},      {"BJava", 9},         {"SignXmlNode", 10},
        {"SealEntryID", 11}, {"SealXmlNode", 12}, {"bSeal", 13},        {"WorkItemID", 14},   {"author", 15},
        {"authorname", 16},  {"SaveSigns", 17},   {"SetSignsRst", 18},  {"SaveSignsXml", 19}, {"saveAsFileBmp", 20},
        {"ClearAll", 21},    {"Appearance", -520}, {"BorderStyle", -504}, {"AboutBox", -552},
    };
    for (auto [name, id] : ids) {
        const kt::MemberInfo* m = t.findByName(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->id, id) << name;
        // Hidden is a flag in the type description and does not stop a call by name; the lookup of
        // "setsignsrst" below still finds id 18.
        EXPECT_EQ(m->hidden, std::string(name) == "SetSignsRst") << name;
    }
    // Names match without regard to case.
    kt::Ref<Ostrel> c(new Ostrel);
    EXPECT_EQ(c->getIdOfName("setsignsrst"), 18);
    EXPECT_EQ(c->getIdOfName("ENTRYID"), 4);
    EXPECT_EQ(t.name, "_DOstrel");
    EXPECT_EQ(t.iid, kIidDOstrel);
    EXPECT_EQ(t.eventName, "_DOstrelEvents");
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.findEventByName("GetSeal")->id, 1);
    // The argument is by reference because the host answers the event by writing the seal's file
    // name into it.
    EXPECT_TRUE(kt::has(t.findEventByName("GetSeal")->params.at(0).flags, kt::ParamFlag::ByRef));
    EXPECT_EQ(t.findEventByName("OnChange")->id, 2);
    EXPECT_TRUE(t.findEventByName("OnChange")->params.empty());
}

TEST_F(OstrelTest, InitialValuesAndNullDispatchGetters) {
    kt::Ref<Ostrel> c = make(400, 200);
    // EntryID and SealEntryID start at different values, -1 and -2, so strokes and seals under the
    // default ids have different owners. That matters for SaveSigns, which selects both kinds by
    // EntryID alone.
    const std::pair<const char*, kt::Variant> initial[] = {
        {"ForeColor", kt::Variant(std::int32_t(0))}, {"BackColor", kt::Variant(std::int32_t(0xFFFFFF))},
        {"EntryID", kt::Variant(std::int32_t(-1))},  {"Locked", kt::Variant(false)},
        {"IsDesignRun", kt::Variant(false)},         {"PenWidth", kt::Variant(std::int32_t(2))},
        {"BJava", kt::Variant(false)},               {"SealEntryID", kt::Variant(std::int32_t(-2))},
        {"bSeal", kt::Variant(true)},                {"WorkItemID", kt::Variant(std::int32_t(-1))},
        {"author", kt::Variant("")},                 {"authorname", kt::Variant("")},
    };
    for (const auto& [name, v] : initial) {
        kt::Variant got = c->get(name);
        // The variant type is compared as well as the text, because the text alone would not tell
        // the integer 0 from a string "0".
        EXPECT_EQ(got.vt(), v.vt()) << name;
        EXPECT_EQ(got.toUtf8(), v.toUtf8()) << name;
    }
    // With nothing to return, these getters give an object variant holding null, which script sees
    // as Nothing, and not an empty variant. SaveSignsXml below follows the same rule.
    for (const char* name : {"Signs", "SignsXML"}) {
        kt::Variant v = c->get(name);
        EXPECT_EQ(v.vt(), kt::VT_DISPATCH) << name;
        EXPECT_EQ(v.object(), nullptr) << name;
    }
    kt::Variant x = c->call("SaveSignsXml");
    EXPECT_EQ(x.vt(), kt::VT_DISPATCH);
    EXPECT_EQ(x.object(), nullptr);
    // With author and authorname both empty, the display name falls back to this fixed text.
    EXPECT_EQ(c->displayName(), "当前用户");
    EXPECT_EQ(c->clientWidth(), 400);
    EXPECT_EQ(c->clientHeight(), 200);
    // Reading the properties and calling SaveSignsXml has not marked the control as modified; the
    // put that follows does.
    EXPECT_FALSE(c->isModified());
    c->put("author", kt::Variant("zhang"));
    EXPECT_EQ(c->get("author").toUtf8(), "zhang");
    EXPECT_TRUE(c->isModified());
}

// Setting an id also rewrites the owner of the objects that carried the old one: strokes under -1
// become 7 and the seal under -2 becomes 8, while owners 3 and 5 stay. Without this, strokes drawn
// before the host sets EntryID would drop out of SaveSigns, which writes just the objects owned by
// the current id.
TEST_F(OstrelTest, ChangingEntryIdsCarriesOwnObjectsOver) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(-1, {{1, 1}}));
    c->store().lines.push_back(stroke(3, {{2, 2}}));
    c->store().lines.push_back(stroke(-1, {{3, 3}}));
    c->store().seals.push_back(seal(-2, 0, 0, 4, 4));
    c->store().seals.push_back(seal(5, 0, 0, 4, 4));
    c->put("EntryID", kt::Variant(std::int32_t(7)));
    c->put("SealEntryID", kt::Variant(std::int32_t(8)));
    std::vector<int> lines, seals;
    for (auto& l : c->store().lines) lines.push_back(l->ownerId);
    for (auto& s : c->store().seals) seals.push_back(s->ownerId);
    EXPECT_EQ(lines, (std::vector<int>{7, 3, 7}));
    EXPECT_EQ(seals, (std::vector<int>{8, 5}));
    EXPECT_EQ(c->entryId(), 7);
    EXPECT_EQ(c->sealEntryId(), 8);
}

TEST_F(OstrelTest, ClearAllFiresOnChangeOnceAndKeepsSigners) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto events = listen(*c);
    c->call("ClearAll");
    // The event fires even though the store was already empty, so a host cannot take it as proof
    // that something was removed.
    EXPECT_EQ(events->ids, (std::vector<kt::DispId>{Ostrel::kDispOnChange}));

    c->store().addUser("李四", "2006-01-04");
    c->store().lines.push_back(stroke(9, {{1, 1}, {2, 2}}));
    c->store().seals.push_back(seal(9, 0, 0, 4, 4));
    c->put("Locked", kt::Variant(true));  // ClearAll does not look at Locked
    c->call("ClearAll");
    EXPECT_TRUE(c->store().lines.empty());
    EXPECT_TRUE(c->store().seals.empty());
    EXPECT_EQ(c->store().users.size(), 1u);
    // The count covers both calls. The second one removed a stroke and a seal yet added a single
    // event, so the event is fired per call and not per object.
    EXPECT_EQ(events->count(Ostrel::kDispOnChange), 2);
}

// The two results mean different things to the caller: an empty variant while Locked is set, but a
// well-formed stream with zero counts when there is nothing of its own to save. Somebody else's
// stroke does not show up in the bytes.
TEST_F(OstrelTest, SaveSignsIsEmptyWhileLockedAndEightBytesWithNothingOwn) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->store().lines.push_back(stroke(3, {{1, 1}}));  // somebody else's
    kt::Variant v = c->call("SaveSigns");
    ASSERT_TRUE(v.isByteArray());
    EXPECT_EQ(v.array()->byteData(), (std::vector<std::uint8_t>{0xCD, 0xAB, 0, 0, 0, 0, 0, 0}));
    c->put("Locked", kt::Variant(true));
    EXPECT_TRUE(c->call("SaveSigns").isEmpty());
    c->put("Locked", kt::Variant(false));
    EXPECT_TRUE(c->call("SaveSigns").isByteArray());
}

// SaveSigns writes the strokes and seals owned by EntryID; loading the bytes back as
// a row of that owner reproduces them, seals with a picture of the same size.
TEST_F(OstrelTest, SaveSignsRoundTrip) {
    kt::Ref<Ostrel> c = make(400, 200);
    // The id is set while the store is still empty, so no owner is rewritten here; the objects
    // below are given their owners directly.
    c->put("EntryID", kt::Variant(std::int32_t(5)));
    c->store().lines.push_back(stroke(5, {{10, 20}, {30, 40}, {50, 60}}, 400, 200, 0x0000FF, 3));
    // A frame that differs from the control's size shows that each stroke carries its own frame
    // through the stream.
    c->store().lines.push_back(stroke(5, {{7, 7}}, 327, 230, 0xFF0000, 1));
    c->store().lines.push_back(stroke(6, {{1, 1}, {2, 2}}));
    c->store().seals.push_back(seal(5, 100, 50, 40, 30));
    // This seal belongs to the default SealEntryID, yet it is left out, because SaveSigns compares
    // a seal's owner with EntryID as well.
    c->store().seals.push_back(seal(-2, 0, 0, 8, 8));
    kt::Variant saved = c->call("SaveSigns");
    ASSERT_TRUE(saved.isByteArray());
    // This is a reference into the array held by the saved variant, so that variant has to stay
    // alive until the bytes have been loaded.
    const auto& bytes = saved.array()->byteData();

    kt::Ref<Ostrel> d = make(400, 200);
    // The stream does not hold an owner, so the loader stamps the id passed here on each object;
    // that is why 5 is given again.
    d->loadDrawing(bytes, false, 5, nullptr);
    ASSERT_EQ(d->store().lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CSignLine& a = *c->store().lines[i];
        const CSignLine& b = *d->store().lines[i];
        EXPECT_EQ(a.points, b.points);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.fw, b.fw);
        EXPECT_EQ(a.fh, b.fh);
        EXPECT_EQ(b.ownerId, 5);
    }
    ASSERT_EQ(d->store().seals.size(), 1u);
    const CSignImage& s = *d->store().seals[0];
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h, s.fw, s.fh}), (std::vector<int>{100, 50, 40, 30, 400, 200}));
    EXPECT_EQ(s.pixelWidth(), 40);
    EXPECT_EQ(s.pixelHeight(), 30);
    // The seal image is a BMP at the stream depth of the 32-bit headless screen.
    const auto image = s.saveToBytes();
    // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes together. Byte
    // 28 is the low byte of the bits-per-pixel field, which the check below reads.
    ASSERT_GE(image.size(), 54u);
    EXPECT_EQ(image[0], 'B');
    EXPECT_EQ(image[28], 24);
    EXPECT_EQ(s.picture().image().pixel(20, 15) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(OstrelTest, LegacyTextUsesTheCurrentClientSize) {
    kt::Ref<Ostrel> c = make(400, 200);
    const std::string text = "20,20;40,40;_0,0;40,0;";
    // The loader gets the characters without a terminating NUL, through the same call that takes a
    // sign stream. Grid units are turned into pixels at load time using the current client size:
    // 20 of 40 units in a width of 400 gives 200.
    c->loadDrawing({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, false, 1, nullptr);
    ASSERT_EQ(c->store().lines.size(), 2u);
    EXPECT_EQ(c->store().lines[0]->points, (std::vector<CSignPoint>{{200, 100}, {400, 200}}));
    EXPECT_EQ(c->store().lines[1]->points, (std::vector<CSignPoint>{{0, 0}, {400, 0}}));
}

TEST_F(OstrelTest, SetSignsRstWithoutAnObjectKeepsNothing) {
    kt::Ref<Ostrel> c = make(400, 200);
    kt::Variant notRs(std::int32_t(3));
    // A by-reference variant holding a number is no recordset. The call answers with a Boolean
    // false and does not raise an error, keeps nothing and leaves the modified flag alone.
    kt::Variant r = c->call("SetSignsRst", {kt::Variant::byRef(&notRs)});
    EXPECT_EQ(r.vt(), kt::VT_BOOL);
    EXPECT_FALSE(r.boolValue());
    EXPECT_FALSE(c->keptRecordset());
    EXPECT_FALSE(c->isModified());
}

TEST_F(OstrelTest, StockPropertiesCheckTheirValuesAndTheStateKeepsOnlyThemAndTheExtent) {
    kt::Ref<Ostrel> c = make(400, 200);
    c->put("Appearance", kt::Variant(std::int16_t(1)));
    c->put("BorderStyle", kt::Variant(std::int16_t(1)));
    try {
        c->put("BorderStyle", kt::Variant(std::int16_t(2)));
        // Reached just when the put did not throw; without this line a setter that accepts the
        // value would pass the test unnoticed.
        ADD_FAILURE() << "BorderStyle 2 was accepted";
    } catch (const kt::ComError& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_EQ(e.description, kt::standardDescription(kt::vbErrorHr(kt::vberr::InvalidPropertyValue)))
            << "the text of the one table";
    }
    // Both values are set away from their defaults before saving, so that -1 and 2 after loading
    // prove the state leaves them out.
    c->put("EntryID", kt::Variant(std::int32_t(44)));
    c->put("PenWidth", kt::Variant(std::int32_t(9)));
    const std::string state = c->saveState();

    // This control is created without a size, so the 400 x 200 checked below can have come from
    // nowhere but the saved state.
    kt::Ref<Ostrel> d(new Ostrel);
    d->loadState(state);
    EXPECT_EQ(d->appearance(), 1);
    EXPECT_EQ(d->borderStyle(), 1);
    EXPECT_EQ(d->clientWidth(), 400);
    EXPECT_EQ(d->clientHeight(), 200);
    EXPECT_EQ(d->entryId(), -1);
    EXPECT_EQ(d->penWidth(), 2);
}

// --- painting --------------------------------------------------------------------

TEST_F(OstrelTest, PaintingScalesStrokesButNotSeals) {
    kt::Ref<Ostrel> c = make(100, 50);
    c->put("BackColor", kt::Variant(std::int32_t(0x00FF00)));  // green
    // The seal covers x 60 to 69 and y 10 to 19. Seal and image pixels have red in the high byte,
    // whereas stroke and property colours have it in the low byte, so a stroke of 0xFF0000 is
    // checked as 0x0000FF.
    c->store().seals.push_back(seal(1, 60, 10, 10, 10, 0xFFFF0000));
    c->store().lines.push_back(stroke(1, {{10, 10}, {40, 10}}, 100, 50, 0xFF0000, 1));  // blue
    // Strokes are painted after seals. The store keeps the two in separate lists, so the order of
    // the pushes in this test plays no part in it.
    c->store().lines.push_back(stroke(1, {{60, 15}, {70, 15}}, 100, 50, 0x000000, 1));   // black over the seal
    c->store().lines.push_back(stroke(1, {{5, 40}}, 100, 50, 0x000000, 5));              // one point: nothing
    QImage img = c->render();
    ASSERT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(img.pixel(25, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(img.pixel(65, 12) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(65, 15) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.pixel(5, 40) & 0xFFFFFF, 0x00FF00u);

    // The strokes were drawn in a 100 x 50 frame, so the new size doubles them: the blue line from
    // (10, 10) to (40, 10) now runs from (20, 20) to (80, 20), and its old place shows the
    // background.
    resize(*c, 200, 100);
    img = c->render();
    EXPECT_EQ(img.pixel(60, 20) & 0xFFFFFF, 0x0000FFu);   // the stroke doubled
    EXPECT_EQ(img.pixel(25, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(img.pixel(65, 12) & 0xFFFFFF, 0xFF0000u);   // the seal stayed
    // A doubled seal would cover x 120 to 139 and y 20 to 39, so the background colour at this
    // point shows that the seal was not scaled.
    EXPECT_EQ(img.pixel(130, 24) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(OstrelTest, PaintingSurvivesAbsurdCoordinatesAndWidths) {
    kt::Ref<Ostrel> c = make(100, 50);
    // A frame of 1 x 1 in a control 100 wide multiplies X by 100, so the ends fall at -3276800 and
    // 3276700, far outside the image and outside 16 bits.
    c->store().lines.push_back(stroke(1, {{-32768, 25}, {32767, 25}}, 1, 1, 0xFF0000, 1));
    c->store().lines.push_back(stroke(1, {{0, 0}, {1, 1}}, 100, 50, 0x0000FF, -5));
    // A frame of 0 would mean a division by zero when scaling. The painter takes the points as
    // they are, so the line covers x 0 to 10 at the top edge.
    c->store().lines.push_back(stroke(1, {{0, 0}, {10, 0}}, 0, 0, 0x0000FF, 1));
    c->store().seals.push_back(seal(1, -32768, -32768, 4, 4));
    const QImage img = c->render();
    EXPECT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(img.pixel(5, 0) & 0xFFFFFF, 0xFF0000u);  // a frame of 0 draws unscaled
}

TEST_F(OstrelTest, PaintHandsTheImageToTheSurfacePainter) {
    kt::Ref<Ostrel> c = make(40, 20);
    c->store().lines.push_back(stroke(1, {{0, 10}, {39, 10}}, 40, 20, 0xFF0000, 1));
    // The target starts black, so the white pixel checked at (20, 2) proves that the control
    // painted its background as well as the stroke.
    kt::forms::Image target(40, 20, 0xFF000000);
    auto painter = kt::forms::app().backend().createPainter(target);
    c->userControl()->paintContent(*painter);
    EXPECT_EQ(target.pixel(20, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target.pixel(20, 2) & 0xFFFFFF, 0xFFFFFFu);
}

// --- saveAsFileBmp -----------------------------------------------------------------

std::string identify(const std::filesystem::path& p, const char* format) {
    // Asks ImageMagick's identify tool, which has to be installed, to judge the file independently
    // of the code that wrote it. Error output is merged into the result, so if the tool fails the
    // text does not start with the expected values and the check fails.
    const std::string cmd = std::string("identify -format '") + format + "' '" + p.string() + "' 2>&1";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        ::pclose(f);
    }
    return out;
}

TEST_F(OstrelTest, SaveAsFileBmpWritesWhiteAtTheScreenDepth) {
    test::TempRoot root;
    kt::Ref<Ostrel> c = make(120, 80);
    c->put("BackColor", kt::Variant(std::int32_t(0x00FF00)));
    c->store().lines.push_back(stroke(1, {{0, 40}, {119, 40}}, 120, 80, 0x0000FF, 2));
    // The file goes into a directory made by the test's own root; saveAsFileBmp is shown further
    // down to return 0 when the directory does not exist.
    const auto file = root.dir("out") / "sign.bmp";
    EXPECT_EQ(c->call("saveAsFileBmp", {kt::Variant(file.string())}).i4(), 1);
    // ImageMagick sees 8 bits per channel of direct colour; the header says 32 bits.
    EXPECT_EQ(identify(file, "%w %h %z %r").rfind("120 80 8 DirectClass", 0), 0u);
    const std::string bmp = test::readFile(file);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 32);  // the headless screen's 32 bits
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size())));
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);  // white, not BackColor
    EXPECT_EQ(img.pixel(60, 40) & 0xFFFFFF, 0xFF0000u);

    // Pairs a screen depth with the depth expected in the file and with ImageMagick's name for it:
    // DirectClass stores colours in the pixels, PseudoClass uses a palette.
    struct Depth {
        int screen;
        int file;
        const char* identified;
    };
    for (Depth d : {Depth{24, 24, "8 DirectClass"}, Depth{16, 8, "8 PseudoClass"}, Depth{8, 8, "8 PseudoClass"},
                    Depth{4, 4, "4 PseudoClass"}, Depth{1, 1, "1 PseudoClass"}}) {
        kt::forms::ScreenInfo info;
        info.bitsPerPixel = d.screen;
        headless().setScreenInfo(info);
        // The application takes ownership of its backend, so it is given a copy of the headless
        // one, made after the new depth was set. In the other order the copy would still carry the
        // old depth.
        kt::forms::app().setBackend(std::make_unique<kt::forms::HeadlessBackend>(headless()));
        ASSERT_EQ(c->saveAsFileBmp(file.string()), 1) << d.screen;
        const std::string b = test::readFile(file);
        EXPECT_EQ(static_cast<unsigned char>(b[28]), d.file) << d.screen;
        // Up to 8 bits the file has a palette of 2 to the power of the depth, with 4 bytes per
        // entry. The pixels then start at 14 + 40 + 4 * 256 = 1078 for 8 bits, at 62 for 1 bit and
        // at 54 for 24 bits, where there is no palette.
        const std::uint32_t entries = d.file <= 8 ? (1u << d.file) : 0;
        // Header fields are little-endian. The casts keep bytes of 0x80 and above from turning
        // negative where char is signed. Two bytes are enough here, since the largest offset is
        // 1078.
        const std::uint32_t offset = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
        EXPECT_EQ(offset, 14 + 40 + 4 * entries) << d.screen;
        // Three of the four size bytes suffice: the largest file in this loop is 120 * 80 * 3 + 54
        // = 28854 bytes.
        const std::uint32_t size = static_cast<unsigned char>(b[2]) | static_cast<unsigned char>(b[3]) << 8 |
                                   static_cast<unsigned char>(b[4]) << 16;
        EXPECT_EQ(size, b.size()) << d.screen;
        // rfind with position 0 can match at the very start alone, so comparing with 0 is a
        // "starts with" test that ignores whatever identify prints after these values.
        EXPECT_EQ(identify(file, "%w %h %z %r").rfind(std::string("120 80 ") + d.identified, 0), 0u) << d.screen;
    }
}

TEST_F(OstrelTest, SaveAsFileBmpFailuresReturnZero) {
    test::TempRoot root;
    kt::Ref<Ostrel> c = make(50, 50);
    EXPECT_EQ(c->saveAsFileBmp((root.path() / "no" / "such" / "dir" / "x.bmp").string()), 0);
    // A control that was never given a size has nothing to render, so the call returns 0 and must
    // not leave an empty file behind.
    kt::Ref<Ostrel> unsized(new Ostrel);
    EXPECT_EQ(unsized->saveAsFileBmp((root.path() / "x.bmp").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "x.bmp"));
    // A NUL makes a bad file name, and ".." stops at the drive's root.
    EXPECT_EQ(c->saveAsFileBmp(std::string("C:\\x.bmp") + '\0' + ".txt"), 0);
    // The name must be refused as a whole. Cutting it at the NUL would have created x.bmp on the
    // mapped drive, which is the drive_c directory under the test root.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "drive_c" / "x.bmp"));
    // Going up from the drive's root stays at that root, so the call succeeds and writes
    // drive_c/x.bmp; the next check makes sure that nothing appeared one level higher.
    EXPECT_EQ(c->saveAsFileBmp("C:\\..\\x.bmp"), 1);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "x.bmp"));
    EXPECT_EQ(test::readFile(root.path() / "drive_c" / "x.bmp").substr(0, 2), "BM");
}

// --- dialogs ---------------------------------------------------------------------------

TEST_F(OstrelTest, AboutBoxIsModalWithItsTextAndClosesWithOk) {
    kt::Ref<Ostrel> c = make(40, 20);
    std::string caption, text;
    // The handler is queued before the call because AboutBox is modal and does not return until
    // the form closes. It copies out the texts while the form exists and then clicks OK to end the
    // dialog.
    headless().queueModal("dlgAbout", [&](kt::forms::Form& f) {
        caption = f.caption();
        text = f.controlAs<kt::forms::Label>("lblVersion").caption();
        kt::forms::Ui(f).click("cmdOK");
    });
    c->call("AboutBox");
    EXPECT_EQ(caption, "About Ostrel Control");
    EXPECT_EQ(text, "Ostrel Control, Version 1.0");
    // No handler left in the queue means that the dialog really opened and used it.
    EXPECT_EQ(headless().pendingModal(), 0u);
}

TEST_F(OstrelTest, PropertiesVerbShowsTheGeneralPage) {
    kt::Ref<Ostrel> c = make(40, 20);
    std::string tab;
    headless().queueModal("frmOstrelProperties", [&](kt::forms::Form& f) {
        tab = f.controlAs<kt::forms::Label>("lblTab").caption();
        // Apply is disabled when the page opens, as nothing has been changed yet. Cancel is then
        // what ends the modal form.
        EXPECT_FALSE(f.control("cmdApply").enabled());
        kt::forms::Ui(f).click("cmdCancel");
    });
    c->showProperties();
    EXPECT_EQ(tab, "General");
}

// --- registration ------------------------------------------------------------------------

TEST(OstrelServer, RegistersControlPageAndTypeLibrary) {
    test::TempRoot root;
    ASSERT_EQ(test::registerServerFile(test::serverFile("KtOstrel.ocx")), kt::S_OK);
    // This is a copy of the registry taken at this moment, so it has to be read again after
    // unregistering for the last checks to mean anything.
    kt::RegistryData reg = kt::Registry::current().read();
    const std::string ctl = "HKEY_CLASSES_ROOT\\CLSID\\" + kClsidOstrel.toString();
    EXPECT_EQ(reg.value(ctl, "")->text, "Ostrel Control");
    EXPECT_EQ(reg.value("HKEY_CLASSES_ROOT\\KTOSTREL.OstrelCtrl.1\\CLSID", "")->text, kClsidOstrel.toString());
    EXPECT_TRUE(reg.keyExists(ctl + "\\Control"));
    EXPECT_EQ(reg.value(ctl + "\\MiscStatus\\1", "")->text, "131473");
    EXPECT_EQ(reg.value(ctl + "\\InprocServer32", "ThreadingModel")->text, "Apartment");
    EXPECT_EQ(reg.value("HKEY_CLASSES_ROOT\\KTOSTREL.OstrelPropPage.1\\CLSID", "")->text,
              kClsidOstrelPropPage.toString());
    EXPECT_EQ(reg.value("HKEY_CLASSES_ROOT\\CLSID\\" + kClsidOstrelPropPage.toString(), "")->text,
              "Ostrel Property Page");
    const std::string lib = "HKEY_CLASSES_ROOT\\TypeLib\\" + kLibidKtOstrel.toString() + "\\1.0";
    EXPECT_EQ(reg.value(lib, "Name")->text, "KTOSTRELLib");
    EXPECT_EQ(reg.value(lib, "")->text, "KtOstrel ActiveX Control module");
    EXPECT_EQ(reg.value("HKEY_CLASSES_ROOT\\Interface\\" + kIidDOstrel.toString(), "")->text, "_DOstrel");
    EXPECT_EQ(reg.value("HKEY_CLASSES_ROOT\\Interface\\" + kIidDOstrelEvents.toString(), "")->text,
              "_DOstrelEvents");

    // Creating the object by its ProgID goes through the entries checked above and so proves that
    // they lead to a working server, not just that the texts are present.
    kt::Ref<kt::Dispatch> obj = kt::createObject("KTOSTREL.OstrelCtrl.1");
    ASSERT_TRUE(obj);
    // A form can host the object just if it is also a control surface; a plain dispatch object
    // would pass the other checks.
    EXPECT_NE(dynamic_cast<kt::forms::ControlSurface*>(obj.get()), nullptr);
    EXPECT_EQ(obj->getIdOfName("SetSignsRst"), 18);
    // Drops the last reference held here before the server is unregistered.
    obj = nullptr;
    EXPECT_TRUE(kt::createObject("KTOSTREL.OstrelPropPage.1"));

    // The second argument turns the call into unregistering, which has to remove both the class
    // key and the type library key.
    ASSERT_EQ(test::registerServerFile(test::serverFile("KtOstrel.ocx"), true), kt::S_OK);
    reg = kt::Registry::current().read();
    EXPECT_FALSE(reg.keyExists(ctl));
    EXPECT_FALSE(reg.keyExists(lib));
}

TEST(OstrelServer, RegistrationFailureReportsTheTypeLibrary) {
    test::TempRoot root;
    const auto blocked = root.path() / "blocked";
    // KT_ROOT will point at an ordinary file, so no registry data can be stored below it.
    // Registering and unregistering then both report the type library error code.
    test::writeFile(blocked, "x");
    ::setenv("KT_ROOT", blocked.c_str(), 1);
    EXPECT_EQ(test::registerServerFile(test::serverFile("KtOstrel.ocx")), kt::SELFREG_E_TYPELIB);
    EXPECT_EQ(test::registerServerFile(test::serverFile("KtOstrel.ocx"), true), kt::SELFREG_E_TYPELIB);
    ::setenv("KT_ROOT", root.path().c_str(), 1);
}

}  // namespace
}  // namespace kt::signctl

namespace kt::signctl {
namespace {

TEST_F(OstrelTest, GetSealAsksTheHostWithThreeHundredNuls) {
    kt::Ref<Ostrel> c = make(40, 20);
    // A minimal event sink standing in for the host page. It records what the control offers and,
    // if an answer is set, writes it through the by-reference argument. Its type description can
    // stay empty because the event reaches invoke by id.
    struct Host : kt::Dispatch {
        const kt::TypeInfo& typeInfo() const override {
            static const kt::TypeInfo t;
            return t;
        }
        kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args args) override {
            EXPECT_EQ(id, Ostrel::kDispGetSeal);
            EXPECT_TRUE(args[0].isByRef());
            offered = args[0].deref().bstr();
            if (answer) args[0].deref() = *answer;
            return {};
        }
        kt::BStr offered;
        std::optional<kt::Variant> answer;
    };
    kt::Ref<Host> h(new Host);
    c->advise(h);
    // The host leaves the argument alone here, so the control gets back its own 300 NUL characters
    // and has to read them as no file name. The buffer's length is checked because a host may rely
    // on it when it fills the string in place.
    EXPECT_EQ(c->askHostForSealFile(), "");
    EXPECT_EQ(h->offered.length(), 300u);
    EXPECT_EQ(h->offered.utf16(), std::u16string(300, u'\0'));
    // Blanks and the tab are trimmed at both ends, while the letter case and the rest of the path
    // are kept as given.
    h->answer = kt::Variant("  C:\\seal\\Chop.JPG \t");
    EXPECT_EQ(c->askHostForSealFile(), "C:\\seal\\Chop.JPG");
}

}  // namespace
}  // namespace kt::signctl
