// Cost of taking one page message off the wire: parsing (with the nesting guard) and routing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "null_bridge.h"
#include "webshell/bridge.h"

namespace {

using bench_support::NullBridge;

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

// A 20 MB message that is mostly one long string (a picture's base64), read into values: the
// bridge's reader (simdjson) beside nlohmann's own parser with the same nesting guard.
std::string pictureMessage() {
  std::string base64;
  base64.reserve(20'000'000);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t seed = 12345;
  while (base64.size() < 20'000'000) {
    seed = seed * 1103515245u + 12345u;
    base64 += alphabet[(seed >> 16) & 63];
  }
  return R"({"type":"exec","service":"PhotoAlbumSaver","action":"saveImageDataToLibrary","args":[")" + base64 +
         R"("],"callbackId":"c"})";
}

// Reads the picture message with `read` (a parse of the bridge) on every iteration.
template <class Read>
void parsePictures(benchmark::State& state, Read read) {
  std::string text = pictureMessage();
  for (auto _ : state) {
    auto parsed = read(text);
    if (!parsed.error.empty()) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed.message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// As a transport reads a message it does not own (copied once into a padded buffer).
void BM_ParsePictureMessage(benchmark::State& state) {
  parsePictures(state, [](const std::string& text) { return webshell::BridgeRouter::parse(text); });
}
BENCHMARK(BM_ParsePictureMessage)->Unit(benchmark::kMillisecond);

// As the stdio transport reads a long line: from its own buffer, without a padded copy.
void BM_ParsePictureMessageInPlace(benchmark::State& state) {
  parsePictures(state, [](std::string& text) { return webshell::BridgeRouter::parseInPlace(text); });
}
BENCHMARK(BM_ParsePictureMessageInPlace)->Unit(benchmark::kMillisecond);

void BM_ParsePictureMessageNlohmann(benchmark::State& state) {
  const std::string text = pictureMessage();
  for (auto _ : state) {
    auto message = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > 512) throw std::length_error("too deep");
      return true;
    });
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParsePictureMessageNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
