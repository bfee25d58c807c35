// Cost of taking one page message off the wire: parsing (with the nesting guard) and routing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "webshell/bridge.h"

namespace {

class NullBridge : public webshell::Bridge {
 public:
  void start() override {}
  void send(const nlohmann::json&) override {}
  void stop() override {}
};

void routeTo(const char* type) {
  webshell::setBridge(std::make_shared<NullBridge>());
  webshell::BridgeRouter::shared().setHandler(type, [](const nlohmann::json& message) {
    benchmark::DoNotOptimize(message.size());
  });
}

void BM_DispatchExec(benchmark::State& state) {
  routeTo("exec");
  const std::string text =
      R"({"type":"exec","service":"SendCommand","action":"send","args":["setFavColors","#ff0000,#00ff00"],"callbackId":"SendCommand123"})";
  for (auto _ : state) webshell::BridgeRouter::shared().dispatchText(text);
}
BENCHMARK(BM_DispatchExec);

// A picture handed over as base64 text: the size the photo plug-in sees.
void BM_DispatchLargeArgument(benchmark::State& state) {
  routeTo("exec");
  const std::string text = R"({"type":"exec","service":"PhotoAlbumSaver","action":"save","args":[")" +
                           std::string(static_cast<size_t>(state.range(0)), 'A') + R"("],"callbackId":"c"})";
  for (auto _ : state) webshell::BridgeRouter::shared().dispatchText(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DispatchLargeArgument)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
