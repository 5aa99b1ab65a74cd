// Tooltips over strokes and seals.
#include <gtest/gtest.h>

#include "platform/forms/application.h"
#include "platform/forms/input.h"
#include "platform/forms/tooltip.h"
#include "signctl/signtooltip.h"
#include "support.h"

namespace kt::signctl {
namespace {

using support::OstrelTest;
using support::seal;
using support::stroke;

TEST(SignTip, StrokesFirstThenSealsWithTheirSigner) {
    SignStore store;
    const CSignUser* zhang = store.addUser("张三", "2006-01-04 09:05");
    const CSignUser* nameless = store.addUser("", "2006-01-05");
    auto a = stroke(1, {{100, 50}}, 200, 100);  // drawn at twice its size in 400 x 200
    a->user = zhang;
    store.lines.push_back(std::move(a));
    auto b = stroke(2, {{10, 190}}, 400, 200);
    b->authorName = "当前用户";
    b->timeText = "2006-01-04 上午 09:05:07";
    store.lines.push_back(std::move(b));
    auto s = seal(3, 150, 40, 20, 10);  // frame 400 x 200
    s->user = nameless;
    store.seals.push_back(std::move(s));

    struct Case {
        int mx, my;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {200, 100, "签名用户:张三  签名时间:2006-01-04 09:05"},
        {215, 115, "签名用户:张三  签名时间:2006-01-04 09:05"},  // within 8 x 2 pixels
        {216, 100, std::nullopt},
        {14, 186, "签名用户:当前用户  签名时间:2006-01-04 上午 09:05:07"},
        {18, 190, std::nullopt},
        {155, 45, "签名用户:無名氏  签名时间:2006-01-05"},
        {170, 45, std::nullopt},  // right edge is outside
        {300, 150, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(signTipText(store, 400, 200, c.mx, c.my), c.text) << c.mx << "," << c.my;
    // In a control of twice the height the seal scales by cy / fh (cx / cy < fw / fh
    // falls to cx / fw).
    EXPECT_EQ(signTipText(store, 800, 400, 305, 85), "签名用户:無名氏  签名时间:2006-01-05");
    EXPECT_EQ(signTipText(store, 400, 400, 155, 45), "签名用户:無名氏  签名时间:2006-01-05");
}

TEST_F(OstrelTest, TheTooltipFollowsTheMouseAlsoWhenLocked) {
    kt::Ref<Ostrel> c = make(400, 200);
    auto l = stroke(1, {{50, 50}, {60, 60}});
    l->authorName = "李四";
    l->timeText = "T";
    c->store().lines.push_back(std::move(l));
    c->put("Locked", kt::Variant(true));
    m_form->show();
    kt::forms::input::mouseMove(*c->userControl(), 0, {51, 49});
    EXPECT_EQ(kt::forms::app().toolTip(), "签名用户:李四  签名时间:T");
    ASSERT_NE(c->toolTip().window(), nullptr);
    EXPECT_EQ(c->toolTip().window()->delay(), 500);
    // Away from everything the tip hides; the tool keeps its last text.
    kt::forms::input::mouseMove(*c->userControl(), 0, {300, 150});
    EXPECT_EQ(kt::forms::app().toolTip(), "");
}

}  // namespace
}  // namespace kt::signctl
