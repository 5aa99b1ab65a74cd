// KtOstrel signing benchmarks.
//
//   BM_PenMovePartialRepaint  one pen move of a 1,000-point stroke: the segment drawn
//                             into the surface's picture and the rectangle it covers
//                             painted to a window image, as the window repaints it
//   BM_PenMoveFullRepaint     the reference: the same move followed by a repaint of the
//                             whole surface (every stroke drawn again, all of it copied)
//   BM_ErasePass10000         one eraser pass over 10,000 own points (the square over
//                             ink; timed by hand, the store rebuilt between passes)
//   BM_ErasePass10000Miss     the same pass with the square over no ink (most moves)
//   BM_PlainRectLoop10000     the reference: a loop testing the same 10,000 points
//                             against the same square (every factor is 1 here)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "benchmain.h"

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/headlessbackend.h"
#include "platform/forms/input.h"
#include "platform/forms/softwarepainter.h"
#include "platform/forms/usercontrol.h"
#include "signctl/ostrel.h"
#include "signctl/signeraser.h"

namespace {

using kt::signctl::Ostrel;
namespace MouseButton = kt::forms::MouseButton;

constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kStrokePoints = 1000;

struct Surface {
    Surface() {
        kt::forms::app().setBackend(std::make_unique<kt::forms::HeadlessBackend>());
        form = kt::forms::Form::create("frmBench");
        form->setScaleMode(kt::forms::ScaleMode::Pixels);
        control = kt::Ref<Ostrel>(new Ostrel);
        form->adopt(control->userControl());
        control->userControl()->move(0, 0, kWidth, kHeight);
        form->show();
    }
    /// The i-th point of a signature-like path across the surface.
    static kt::forms::PointF pathPoint(int i) {
        const double t = double(i) / kStrokePoints;
        return {float(20 + t * 360), float(100 + 70 * std::sin(t * 40))};
    }
    /// Starts the stroke again, outside the timing, once it has all its points.
    void nextMove(benchmark::State& state) {
        if (move == 0 || move == kStrokePoints) {
            state.PauseTiming();
            if (move != 0) kt::forms::input::mouseUp(*control->userControl(), MouseButton::Left, 0, pathPoint(move));
            control->ClearAll();
            paintAll();
            kt::forms::input::mouseDown(*control->userControl(), MouseButton::Left, 0, pathPoint(0));
            move = 1;
            state.ResumeTiming();
        }
        kt::forms::input::mouseMove(*control->userControl(), 0, pathPoint(move++));
    }
    /// What the window does with a repaint request: paint the part asked for.
    void paintPart(const kt::forms::Rect& part) {
        if (part.isEmpty()) return;
        kt::forms::Image image(part.width, part.height);
        kt::forms::SoftwarePainter painter(image);
        painter.setDirtyRect(part);
        control->surface().paint(painter);
        benchmark::DoNotOptimize(image.data());
    }
    void paintAll() {
        kt::forms::SoftwarePainter painter(window);
        control->surface().paint(painter);
        benchmark::DoNotOptimize(window.data());
    }

    std::shared_ptr<kt::forms::Form> form;
    kt::Ref<Ostrel> control;
    kt::forms::Image window{kWidth, kHeight};
    int move = 0;
};

void BM_PenMovePartialRepaint(benchmark::State& state) {
    Surface s;
    for (auto _ : state) {
        s.nextMove(state);
        s.paintPart(s.control->surface().pendingRect());
    }
}
BENCHMARK(BM_PenMovePartialRepaint)->Unit(benchmark::kMicrosecond);

void BM_PenMoveFullRepaint(benchmark::State& state) {
    Surface s;
    for (auto _ : state) {
        s.nextMove(state);
        // The stroke so far is what a full repaint has to draw: commit it for the
        // paint and take it back, outside the timing.
        state.PauseTiming();
        const kt::signctl::CSignLine* live = s.control->surface().currentStroke();
        auto copy = std::make_unique<kt::signctl::CSignLine>(*live);
        s.control->store().lines.push_back(std::move(copy));
        state.ResumeTiming();
        s.control->surface().repaint();
        s.paintAll();
        state.PauseTiming();
        s.control->store().lines.pop_back();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PenMoveFullRepaint)->Unit(benchmark::kMicrosecond);

/// 100 strokes of 100 points over a 400 x 200 surface, frame 400 x 200: a page of
/// handwriting, each stroke a scribble of one-to-three-pixel steps in a cell of 40 x 20.
kt::signctl::SignStore tenThousandPoints() {
    kt::signctl::SignStore store;
    for (int l = 0; l < 100; ++l) {
        auto line = std::make_unique<kt::signctl::CSignLine>();
        line->ownerId = 1;
        line->fw = kWidth;
        line->fh = kHeight;
        const int cellX = (l % 10) * 40, cellY = (l / 10) * 20;
        for (int p = 0; p < 100; ++p) {
            const double t = p / 99.0;
            line->points.push_back({cellX + 2 + int(t * 36), cellY + 10 + int(8 * std::sin(t * 12 + l))});
        }
        store.lines.push_back(std::move(line));
    }
    return store;
}

const kt::forms::Rect kSquare{184, 84, 32, 32};

void BM_ErasePass10000(benchmark::State& state) {
    // Timed by hand around the pass alone: the store is made again for every pass.
    std::int64_t erased = 0, strokes = 0;
    kt::signctl::SignStore store;
    for (auto _ : state) {
        store = tenThousandPoints();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(kt::signctl::erasePass(store, 1, kSquare, kWidth, kHeight));
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        erased += std::int64_t(10000 - store.pointCount());
        strokes += std::int64_t(store.lines.size());
    }
    state.counters["erased"] = double(erased) / double(state.iterations());
    state.counters["strokes"] = double(strokes) / double(state.iterations());
}
BENCHMARK(BM_ErasePass10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// The common case of a move: nothing under the square.
void BM_ErasePass10000Miss(benchmark::State& state) {
    kt::signctl::SignStore store = tenThousandPoints();
    const kt::forms::Rect away{-100, -100, 32, 32};
    for (auto _ : state) benchmark::DoNotOptimize(kt::signctl::erasePass(store, 1, away, kWidth, kHeight));
}
BENCHMARK(BM_ErasePass10000Miss)->Unit(benchmark::kMicrosecond);

void BM_PlainRectLoop10000(benchmark::State& state) {
    const kt::signctl::SignStore store = tenThousandPoints();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& l : store.lines)
            for (const auto& p : l->points) hits += kSquare.contains({p.x, p.y}) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainRectLoop10000)->Unit(benchmark::kMicrosecond);

const bool kRatios =
    kt::bench::addRatio("pen move, partial vs full repaint", "BM_PenMovePartialRepaint", "BM_PenMoveFullRepaint",
                        "<= 0.05 (20x less)") &&
    kt::bench::addRatio("eraser pass vs plain loop, over ink", "BM_ErasePass10000", "BM_PlainRectLoop10000",
                        "<= 2") &&
    kt::bench::addRatio("eraser pass vs plain loop, over no ink", "BM_ErasePass10000Miss", "BM_PlainRectLoop10000",
                        "<= 2");

}  // namespace
