// The touch window's cost per event: its marker work against the base window's delivery alone,
// and the timed sweep over a growing number of markers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/run_loop.h"
#include "shell/ZUTapspotWindow.h"
#include "ui/screen.h"
#include "ui/table_view.h"
#include "ui/touch.h"
#include "ui/window.h"

namespace {

constexpr int kLiveMarkers = 10;
const ui::Rect kScreen = ui::makeRect(0, 0, 390, 844);

// A window with a full-screen content view holding a web-view-like leaf, as the app has. Inside a
// table view without recognisers, the touches' markers are flagged for the timed sweep.
template <class WindowClass>
std::shared_ptr<WindowClass> makeWindow(std::shared_ptr<ui::View>& leaf, bool inTable = false) {
  auto window = std::make_shared<WindowClass>(kScreen);
  std::shared_ptr<ui::View> content =
      inTable ? std::make_shared<ui::TableView>(kScreen) : std::make_shared<ui::View>(kScreen);
  leaf = std::make_shared<ui::View>(kScreen);
  content->addSubview(leaf);
  window->addSubview(content);
  window->makeKeyAndVisible();
  return window;
}

std::vector<std::shared_ptr<ui::Touch>> makeTouches(int count, ui::TouchPhase phase,
                                                    double timestamp,
                                                    const std::shared_ptr<ui::Window>& window,
                                                    const std::shared_ptr<ui::View>& leaf) {
  std::vector<std::shared_ptr<ui::Touch>> touches;
  for (int i = 0; i < count; ++i) {
    auto touch =
        std::make_shared<ui::Touch>(static_cast<uint64_t>(1000 + i), phase,
                                    ui::Point{20.0 + 3 * i, 100.0 + 7 * i}, timestamp, window);
    touch->setView(leaf);
    touches.push_back(touch);
  }
  return touches;
}

// An active touch window whose touches each carry a live marker stamped `timestamp`.
struct MarkedWindow {
  std::shared_ptr<ZUTapspotWindow> window;
  std::vector<std::shared_ptr<ui::Touch>> touches;
};
MarkedWindow markedWindow(int markers, double timestamp, bool inTable) {
  foundation::RunLoop::main().reset();
  std::shared_ptr<ui::View> leaf;
  MarkedWindow marked{makeWindow<ZUTapspotWindow>(leaf, inTable), {}};
  marked.window->setAlwaysShowTouches(true);
  marked.touches = makeTouches(markers, ui::TouchPhase::Began, timestamp, marked.window, leaf);
  marked.window->sendEvent(ui::Event(ui::EventType::Touches, timestamp, marked.touches));
  return marked;
}

void setPerItemCounter(benchmark::State& state, const char* name, int items) {
  state.counters[name] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BaseWindowSendEvent(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::shared_ptr<ui::View> leaf;
  auto window = makeWindow<ui::Window>(leaf);
  const ui::Event event(ui::EventType::Touches, 1.0,
                        makeTouches(count, ui::TouchPhase::Moved, 1.0, window, leaf));
  for (auto _ : state) window->sendEvent(event);
  setPerItemCounter(state, "per_touch", count);
}
BENCHMARK(BM_BaseWindowSendEvent)->Arg(1)->Arg(10);

// Moving touches over live markers: every touch looks up and refreshes its marker.
void BM_TapspotWindowSendEvent(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto marked = markedWindow(kLiveMarkers, 1.0, false);
  std::vector<std::shared_ptr<ui::Touch>> moving(marked.touches.begin(),
                                                 marked.touches.begin() + count);
  for (auto& touch : moving)
    touch->update(ui::TouchPhase::Moved, touch->locationInView(nullptr), 1.0);
  const ui::Event event(ui::EventType::Touches, 1.0, moving);
  for (auto _ : state) marked.window->sendEvent(event);
  setPerItemCounter(state, "per_touch", count);
  foundation::RunLoop::main().reset();
}
BENCHMARK(BM_TapspotWindowSendEvent)->Arg(1)->Arg(10);

// One event that carries many touches, all beginning, on a window without markers: each touch
// looks its marker up by tag and gets a new one, so the cost must grow linearly with the touches.
void BM_OneEventOfManyBeganTouches(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    foundation::RunLoop::main().reset();
    std::shared_ptr<ui::View> leaf;
    auto window = makeWindow<ZUTapspotWindow>(leaf);
    window->setAlwaysShowTouches(true);
    const ui::Event event(ui::EventType::Touches, 1.0,
                          makeTouches(count, ui::TouchPhase::Began, 1.0, window, leaf));
    state.ResumeTiming();
    window->sendEvent(event);
    state.PauseTiming();
    window.reset();  // the markers go with the window, outside the timing
    state.ResumeTiming();
  }
  setPerItemCounter(state, "per_touch", count);
  state.SetComplexityN(count);
  foundation::RunLoop::main().reset();
}
BENCHMARK(BM_OneEventOfManyBeganTouches)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(30000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One sweep over flagged markers that are still young: each is looked at, none goes.
void BM_Sweep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto marked = markedWindow(count, foundation::RunLoop::main().now() + 3600, true);
  int64_t sweeps = 0;
  for (auto _ : state) {
    marked.window->removeInactiveTapspots();
    // Each sweep arms the next one; drop them now and then so that they do not pile up.
    if (++sweeps % 4096 == 0) {
      state.PauseTiming();
      foundation::RunLoop::main().reset();
      state.ResumeTiming();
    }
  }
  setPerItemCounter(state, "per_marker", count);
  state.SetComplexityN(count);
  foundation::RunLoop::main().reset();
}
BENCHMARK(BM_Sweep)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
