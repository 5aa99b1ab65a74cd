// Test support: the scan control's toolbar as a table, built through automation
// calls the way a caller builds it; an event recorder; a placed toolbar with input
// simulation by tool key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/screen.h"
#include "platform/forms/ui.h"
#include "platform/forms/usercontrol.h"
#include "platform/toolbar/activebar.h"
#include "platform/toolbar/toolbarview.h"

namespace kt::toolbar::testing {

/// One tool of a band table; kind as ControlType, "" for no text.
struct ToolRow {
    const char* key;
    int kind;
    const char* caption;
    const char* tooltip;
    const char* icon;
    int width = 0;
    const char* subBand = "";
};

struct BandRow {
    const char* key;
    const char* caption;
    int type;
    std::vector<ToolRow> tools;
};

inline constexpr int kButton = 0, kDropDown = 1, kText = 2, kCombo = 3, kSeparator = 4;

/// The bands of the scan-and-recognise control's toolbar.
inline std::vector<BandRow> ktOcrBands() {
    return {
        {"KttbrControl", "工具栏", 0,
         {{"", kSeparator, "", "", ""},
          {"btnInstScan", kDropDown, "", "扫描", "scan", 0, "tblScanChild"},
          {"btnOpen", kButton, "打开", "打开图片", "open"},
          {"btnDelPage", kButton, "删除", "删除当前图片", "delete"},
          {"btnSaveAs", kButton, "另存", "将原件另存为", "save"},
          {"btnPrint", kButton, "打印", "打印原件", "print"},
          {"btnSelScaner", kButton, "设置", "选择扫描仪", "selectscanner"},
          {"btnTextOCR", kButton, "正文识别", "识别正文", "recognize"},
          {"btnResFrm", kButton, "结果窗口", "显示结果窗口", "result"},
          {"", kSeparator, "", "", ""},
          {"btnView", kDropDown, "视图", "视图", "view", 0, "tbrViewChild"},
          {"btnRotateLeft", kButton, "左旋90度", "左旋90度", "rotateleft"},
          {"btnRotateRight", kButton, "右旋90度", "右旋90度", "rotateright"},
          {"btnReLean", kButton, "倾斜校正", "", "deskew"},
          {"", kSeparator, "", "", ""},
          {"btnPrevPage", kButton, "前一页", "前一页", "previous"},
          {"txtPageNumber", kText, "页", "", "", 40},
          {"btnNextPage", kButton, "后一页", "后一页", "next"},
          {"", kSeparator, "", "", ""},
          {"cboZoom", kCombo, "缩放", "缩放", "", 50},
          {"btnzoomin", kButton, "放大", "放大", "zoomin"},
          {"btnzoomout", kButton, "缩小", "缩小", "zoomout"},
          {"btnPrintCurPage", kButton, "打印当前页", "打印当前页", "printpage"},
          {"btnSaveToWord", kButton, "按钮35", "", "word"}}},
        {"tblScanChild", "Band1", 1,
         {{"btnAppScan", kButton, "扫描", "追加扫描", "appendscan"},
          {"btnReScan", kButton, "重新扫描", "重新扫描", "rescan"}}},
        {"tbrViewChild", "选择视图", 1,
         {{"btnPageView", kButton, "页面视图", "单页查看", "pageview"},
          {"btnIndexView", kButton, "索引视图", "缩略图查看", "indexview"},
          {"btnMixView", kButton, "混合视图", "页面和缩略图示图", "mixview"}}},
    };
}

/// Builds `bands` on a toolbar by name, as a caller does through late binding; tool
/// ids count from 1. Also defines the two tools on no band (Help, btnVer).
inline void build(kt::Dispatch& bar, const std::vector<BandRow>& bands, bool offBandTools = true) {
    int id = 0;
    kt::Ref<kt::Dispatch> bandsObj(bar.get("Bands").dispatch());
    for (const auto& b : bands) {
        kt::Ref<kt::Dispatch> band(bandsObj->call("Add", {kt::Variant(b.key)}).dispatch());
        band->put("Caption", kt::Variant(b.caption));
        band->put("Type", kt::Variant(static_cast<std::int16_t>(b.type)));
        kt::Ref<kt::Dispatch> tools(band->get("Tools").dispatch());
        for (const auto& t : b.tools) {
            kt::Ref<kt::Dispatch> tool(tools->call("Add", {kt::Variant(++id), kt::Variant(t.key)}).dispatch());
            tool->put("ControlType", kt::Variant(static_cast<std::int16_t>(t.kind)));
            tool->put("Caption", kt::Variant(t.caption));
            tool->put("ToolTipText", kt::Variant(t.tooltip));
            tool->put("Icon", kt::Variant(t.icon));
            if (t.width)
                tool->put("Width", kt::Variant(static_cast<std::int16_t>(t.width)));
            if (*t.subBand)
                tool->put("SubBand", kt::Variant(t.subBand));
        }
    }
    if (offBandTools) {
        kt::Ref<kt::Dispatch> all(bar.get("Tools").dispatch());
        kt::Ref<kt::Dispatch> help(all->call("Add", {kt::Variant(++id), kt::Variant("Help")}).dispatch());
        help->put("Caption", kt::Variant("帮助"));
        help->put("ToolTipText", kt::Variant("帮助"));
        help->put("Icon", kt::Variant("help"));
        kt::Ref<kt::Dispatch> ver(all->call("Add", {kt::Variant(++id), kt::Variant("btnVer")}).dispatch());
        ver->put("Icon", kt::Variant("about"));
    }
}

/// Records the toolbar's events as "Click btnOpen", "ToolKeyDown txtPageNumber 13",
/// with the edit tools' text where it matters ("ComboSelChange cboZoom 50%").
/// A ToolKeyDown handler may swallow keys (set KeyCode to 0) through `swallow`.
class Recorder : public kt::Dispatch {
public:
    const kt::TypeInfo& typeInfo() const override {
        static const kt::TypeInfo t;
        return t;
    }
    kt::Variant invoke(kt::DispId id, kt::InvokeKind, kt::Args args) override {
        static const char* names[] = {"", "Click", "ComboDrop", "ComboSelChange", "ToolGotFocus", "ToolLostFocus",
                                      "ToolKeyDown"};
        kt::Dispatch* tool = args.empty() ? nullptr : args[0].dispatch();
        std::string line = names[id];
        if (tool)
            line += " " + tool->get("Key").bstr().utf8();
        if (id == 6) {
            const int code = args[1].deref().i2();
            line += " " + std::to_string(code) + " [" + tool->get("Text").bstr().utf8() + "]";
            if (code == swallow)
                args[1].deref() = kt::Variant(static_cast<std::int16_t>(0));
        }
        if (id == 3)
            line += " " + tool->get("Text").bstr().utf8() + " #" + std::to_string(tool->get("ListIndex").i4());
        if (onEvent)
            onEvent(id, tool);
        log.push_back(line);
        return {};
    }
    std::vector<std::string> log;
    int swallow = -1;
    std::function<void(kt::DispId, kt::Dispatch*)> onEvent;
};

/// A toolbar on a host form in twips (15 twips per pixel), built from the scan
/// control's table, with a recorder advised.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        forms::app().setBackend(std::make_unique<forms::HeadlessBackend>());
        form = forms::Form::create("frmHost");
        bar = kt::Ref<ActiveBar2>(new ActiveBar2);
        form->adopt(bar->userControl());
        place(15000, 375);
        build(*bar, ktOcrBands());
        recorder = kt::Ref<Recorder>(new Recorder);
        bar->advise(recorder);
        form->show();
    }
    void TearDown() override {
        form.reset();
        bar = nullptr;
    }
    forms::HeadlessBackend& headless() { return *forms::app().headless(); }
    void place(float w, float h) { bar->userControl()->move(0, 0, w, h); }

    std::string sitePath() const { return bar->userControl()->name() + ".Bar"; }
    Tool& tool(const std::string& key) { return *bar->tool(kt::Variant(key)); }
    ToolbarView& view() { return bar->toolbarView(); }

    /// A point of a tool in twips of the site: the centre of its rectangle, or of the
    /// named part ("arrow", "field").
    forms::PointF pointOf(const std::string& key, const std::string& part = {}) {
        auto item = view().itemOf(tool(key));
        EXPECT_TRUE(item) << key << " is not shown";
        if (!item)
            return {};
        forms::Rect r = item->rect;
        if (part == "arrow") r = item->arrow;
        if (part == "field") r = item->field;
        if (part == "main") r.width -= item->arrow.width;
        const float tpp = forms::app().screen().twipsPerPixelX();
        return {(r.left + r.width / 2.0f) * tpp, (r.top + r.height / 2.0f) * tpp};
    }
    /// A press and release on a tool, through the framework's input simulation.
    void clickTool(const std::string& key, const std::string& part = {}) {
        forms::Ui ui(*form);
        const forms::PointF p = pointOf(key, part);
        ui.mouseDown(sitePath(), p);
        ui.mouseUp(sitePath(), p);
    }

    std::shared_ptr<forms::Form> form;
    kt::Ref<ActiveBar2> bar;
    kt::Ref<Recorder> recorder;
};

}  // namespace kt::toolbar::testing
