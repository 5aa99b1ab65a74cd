// Filling the grid with the result window's 1,000 fields and showing it, against
// filling a plain QTableWidget with the same rows and showing that. Each run makes
// a new control (the grid on a new form, placed as the result window places it),
// fills the six columns of every row (the grid through automation calls by
// dispatch id, as the window's code makes them), shows it and waits for its first
// paint to return; destroying it is off the clock. The result window itself is
// measured the same way: a new frmResult (its tab control, grid and OCR control
// created by ProgID from the servers of this tree), InitDataTomsfField with the
// node list of 1,000 `prop` elements of a field-definitions document, and the
// window shown and painted. At the end the ratios are printed.
//
//   build/bin/bench_grid
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmain.h"
#include "common/server.h"
#include "common/testing/testroot.h"
#include "platform/forms/form.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "platform/grid/msflexgrid.h"
#include "platform/qt/qtbackend.h"
#include "recognition/frmresult.h"
#include "scancore/latebound.h"
#include "scancore/viewercore.h"

namespace {

using Clock = std::chrono::steady_clock;
using kt::grid::MSFlexGrid;
constexpr int kFields = 1000;

/// The texts of field r's six columns: marker, name, type, length, old and new value.
const std::vector<std::vector<std::string>>& fields() {
    static const std::vector<std::vector<std::string>> rows = [] {
        std::vector<std::vector<std::string>> out;
        const char* types[] = {"字符型", "数值型", "日期型"};
        for (int r = 1; r <= kFields; ++r) {
            const std::string value = "京财发[2005]" + std::to_string(r) + "号";
            out.push_back({"0", "字段" + std::to_string(r), types[r % 3], "20", value, value});
        }
        return out;
    }();
    return rows;
}

void BM_FillAndShow_FlexGrid(benchmark::State& state) {
    auto& backend = kt::qt::QtBackend::install();
    const char* headers[] = {"", "名称", "类型", "长度", "原值", "OCR结果"};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto form = kt::forms::Form::create("frmResult");
        form->move(0, 0, 11790, 5910);
        kt::Ref<MSFlexGrid> grid(new MSFlexGrid);
        form->adopt(grid->userControl());
        grid->userControl()->move(90, 360, 11535, 4470);
        grid->call("Clear");
        kt::Variant cols[1] = {kt::Variant(6)}, rowCount[1] = {kt::Variant(kFields + 1)};
        grid->invoke(MSFlexGrid::kCols, kt::InvokeKind::PropertyPut, kt::Args(cols));
        grid->invoke(MSFlexGrid::kRows, kt::InvokeKind::PropertyPut, kt::Args(rowCount));
        for (int c = 0; c < 6; ++c) {
            kt::Variant title[3] = {kt::Variant(0), kt::Variant(c), kt::Variant(headers[c])};
            grid->invoke(MSFlexGrid::kTextMatrix, kt::InvokeKind::PropertyPut, kt::Args(title));
            kt::Variant width[2] = {kt::Variant(c), kt::Variant(c == 0 ? 0 : 2000)};
            grid->invoke(MSFlexGrid::kColWidth, kt::InvokeKind::PropertyPut, kt::Args(width));
        }
        const auto& rows = fields();
        for (int r = 0; r < kFields; ++r)
            for (int c = 0; c < 6; ++c) {
                kt::Variant args[3] = {kt::Variant(r + 1), kt::Variant(c), kt::Variant(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])};
                grid->invoke(MSFlexGrid::kTextMatrix, kt::InvokeKind::PropertyPut, kt::Args(args));
            }
        form->show();
        backend.processEvents();
        backend.widgetOf(grid->site())->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        form.reset();
        grid = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FillAndShow_FlexGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

/// The field definitions of the 1,000 fields, as a host hands them over.
kt::Ref<kt::Dispatch> g_definitions;

void BM_FillAndShow_ResultWindow(benchmark::State& state) {
    auto& backend = kt::qt::QtBackend::install();
    kt::scancore::ModuleSettings settings;
    settings.fieldDefinitions = g_definitions;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<kt::recognition::FrmResult>(settings);
        window->load();
        window->InitDataTomsfField(
            kt::scancore::objectOf(g_definitions->call("selectNodes", {kt::Variant("/props/prop")})));
        window->form().show();
        backend.processEvents();
        backend.widgetOf(window->form())->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        window->form().hide();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FillAndShow_ResultWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FillAndShow_QTableWidget(benchmark::State& state) {
    kt::qt::QtBackend::install();
    const char* headers[] = {"", "名称", "类型", "长度", "原值", "OCR结果"};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* table = new QTableWidget;
        table->resize(769, 298);
        table->setColumnCount(6);
        table->setRowCount(kFields);
        QStringList titles;
        for (const char* h : headers) titles << QString::fromUtf8(h);
        table->setHorizontalHeaderLabels(titles);
        table->setColumnHidden(0, true);
        for (int c = 1; c < 6; ++c) table->setColumnWidth(c, 133);
        const auto& rows = fields();
        for (int r = 0; r < kFields; ++r)
            for (int c = 0; c < 6; ++c)
                table->setItem(r, c, new QTableWidgetItem(QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
        table->show();
        QCoreApplication::processEvents();
        table->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        delete table;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FillAndShow_QTableWidget)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The application lives from before the first benchmark to after the last: both
// the grid and the table are shown by Qt.
std::unique_ptr<QApplication> g_app;
std::unique_ptr<kt::test::TempRoot> g_root;

const bool kRegistered = kt::bench::addHooks({
    {},
    [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_grid";
        static char* argv[] = {name, nullptr};
        g_app = std::make_unique<QApplication>(argc, argv);
        // The result window creates its components by ProgID.
        g_root = std::make_unique<kt::test::TempRoot>();
        for (const char* f : {"ktgrid.so", "kttabctl.so", "ktjocr.so", "ktimgedit.so", "ktimaging.so", "ktmsxml.dll"})
            kt::test::registerServerFile(kt::test::serverFile(f));
        std::string xml = "<props>";
        for (const auto& row : fields()) {
            const char* type = row[2] == "字符型" ? "1" : row[2] == "数值型" ? "2" : "3";
            xml += "<prop><id/><name>" + row[1] + "</name><type>" + type + "</type><len>" + row[3] + "</len><value>" +
                   row[4] + "</value></prop>";
        }
        g_definitions = kt::createObject("MSXML2.DOMDocument");
        g_definitions->call("loadXML", {kt::Variant(xml + "</props>")});
    },
    {},
    [] {
        g_definitions = nullptr;
        g_root.reset();
        g_app.reset();
    },
});

const bool kRatios = kt::bench::addRatio("1,000 fields filled and shown vs QTableWidget", "BM_FillAndShow_FlexGrid",
                                         "BM_FillAndShow_QTableWidget", "<= 2");
const bool kWindowRatio = kt::bench::addRatio("result window with 1,000 fields shown vs QTableWidget",
                                              "BM_FillAndShow_ResultWindow", "BM_FillAndShow_QTableWidget", "<= 2");

}  // namespace
