// The tools of the scan controls' toolbar: every tool's kind, texts and icon in one
// table, from which each control arranges its bands.
#include <algorithm>

#include "common/comerror.h"
#include "viewercore.h"

namespace kt::scancore {

namespace {

// Built on the first call and shared afterwards. The keys are also the strings that the click
// dispatch and the enabling code of ViewerCore compare and look up, so a key changed here must
// change there too.
const std::vector<ToolDef>& allTools() {
    static const std::vector<ToolDef> tools = {
        {"btnInstScan", kDropDown, "", "扫描", "scan", 0, "tblScanChild"},
        {"btnOpen", kButton, "打开", "打开图片", "open"},
        {"btnDelPage", kButton, "删除", "删除当前图片", "delete"},
        {"btnSaveAs", kButton, "另存", "将原件另存为", "save"},
        {"btnPrint", kButton, "打印", "打印原件", "print"},
        {"btnSelScaner", kButton, "设置", "选择扫描仪", "selectscanner"},
        {"btnTextOCR", kButton, "正文识别", "识别正文", "recognize"},
        {"btnResFrm", kButton, "结果窗口", "显示结果窗口", "result"},
        {"btnView", kDropDown, "视图", "视图", "view", 0, "tbrViewChild"},
        {"btnRotateLeft", kButton, "左旋90度", "左旋90度", "rotateleft"},
        {"btnRotateRight", kButton, "右旋90度", "右旋90度", "rotateright"},
        {"btnReLean", kButton, "倾斜校正", "", "deskew"},
        {"btnPrevPage", kButton, "前一页", "前一页", "previous"},
        {"txtPageNumber", kTextBox, "页", "", "", 40},
        {"btnNextPage", kButton, "后一页", "后一页", "next"},
        {"cboZoom", kComboBox, "缩放", "缩放", "", 50},
        {"btnzoomin", kButton, "放大", "放大", "zoomin"},
        {"btnzoomout", kButton, "缩小", "缩小", "zoomout"},
        {"btnPrintCurPage", kButton, "打印当前页", "打印当前页", "printpage"},
        {"btnSaveToWord", kButton, "按钮35", "", "word"},
        {"btnSaveState", kButton, "保存状态", "保存状态", "savestate"},
        {"btnAppScan", kButton, "扫描", "追加扫描", "appendscan"},
        {"btnReScan", kButton, "重新扫描", "重新扫描", "rescan"},
        {"btnPageView", kButton, "页面视图", "单页查看", "pageview"},
        {"btnIndexView", kButton, "索引视图", "缩略图查看", "indexview"},
        {"btnMixView", kButton, "混合视图", "页面和缩略图示图", "mixview"},
        {"Help", kButton, "帮助", "帮助", "help"},
        {"btnVer", kButton, "", "", "about"},
    };
    return tools;
}

}  // namespace

// Compares the text of the keys, row by row, and returns a copy, so a control may alter its tool
// without touching the table. An unknown key raises E_INVALIDARG.
ToolDef toolDef(std::string_view key) {
    const auto& tools = allTools();
    const auto it = std::find_if(tools.begin(), tools.end(), [&](const ToolDef& t) { return key == t.key; });
    if (it == tools.end()) raise(E_INVALIDARG, "no tool \"" + std::string(key) + "\" on the toolbar");
    return *it;
}

std::vector<ToolDef> toolsOf(std::initializer_list<std::string_view> keys) {
    std::vector<ToolDef> tools;
    // The key "|" gives a separator with an empty key. {"btnOpen", "|", "btnPrint"} yields three
    // entries, the middle one being the separator; the order of the keys is kept.
    for (std::string_view k : keys) tools.push_back(k == "|" ? ToolDef{"", kSeparator, "", "", ""} : toolDef(k));
    return tools;
}

// The band keys must equal the last field of the drop-down tools in the table: btnInstScan names
// tblScanChild and btnView names tbrViewChild. A mismatch would leave the drop-down naming a band
// that is not defined here.
std::vector<BandDef> dropDownBands() {
    return {{"tblScanChild", "Band1", 1, toolsOf({"btnAppScan", "btnReScan"})},
            {"tbrViewChild", "选择视图", 1, toolsOf({"btnPageView", "btnIndexView", "btnMixView"})}};
}

}  // namespace kt::scancore
