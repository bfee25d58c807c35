// The scene observer runs at the end of every turn that ran anything, so each page call pays for
// it: a turn in which nothing on screen changed, beside the cost of building the scene's JSON (what
// every turn paid before the observer compared plain values).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/run_loop.h"
#include "null_bridge.h"
#include "ui/application.h"
#include "ui/image.h"
#include "ui/image_view.h"
#include "ui/window.h"
#include "webshell/bridge.h"
#include "webshell/scene.h"

namespace {

using bench_support::NullBridge;

// An overlay window above the status bar with `markers` touch markers, and a banner contributor.
struct Screen {
  std::shared_ptr<ui::Window> overlay = std::make_shared<ui::Window>(ui::makeRect(0, 0, 390, 844));
  explicit Screen(int markers) {
    webshell::setBridge(std::make_shared<NullBridge>());
    webshell::Scene::shared().reset();
    webshell::Scene::shared().addContributor(
        [](nlohmann::json& scene) { scene["banner"] = nullptr; });
    overlay->setWindowLevel(ui::kWindowLevelStatusBar);
    overlay->setHidden(false);
    auto image =
        std::make_shared<ui::Image>(40, 40, 1.0, std::vector<uint8_t>(40 * 40 * 4), 40 * 4);
    for (int i = 0; i < markers; ++i) {
      auto marker = std::make_shared<ui::ImageView>(image);
      marker->setTag(i);
      marker->setCenter({10.0 * i, 20.0 * i});
      overlay->addSubview(marker);
    }
  }
  ~Screen() {
    overlay->setHidden(true);
    webshell::Scene::shared().reset();
    ui::Application::shared().reset();
  }
};

void BM_SceneTurnWithoutChange(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  webshell::Scene::shared().publishIfChanged();  // the first publishes
  for (auto _ : state) webshell::Scene::shared().publishIfChanged();
}
BENCHMARK(BM_SceneTurnWithoutChange)->Arg(0)->Arg(3);

// The reference: building the scene message as JSON and comparing it with the last one.
void BM_SceneSnapshotAndCompare(benchmark::State& state) {
  Screen screen(static_cast<int>(state.range(0)));
  const auto last = webshell::Scene::shared().snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(webshell::Scene::shared().snapshot() == last);
}
BENCHMARK(BM_SceneSnapshotAndCompare)->Arg(0)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
