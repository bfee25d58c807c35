// The path of one page message from its text to the handler: reading (simdjson, with the bounds
// on nesting and value count), the values moved into a page call, and routing. Every size from
// 1 KB to 30 MB should go at 300 MB/s or more, beside the floor of a bare simdjson parse of the
// same text with a reused parser. The reader and its buffers are reused from message to message,
// as a transport's thread reuses them.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <string>

#include "null_bridge.h"
#include "webshell/bridge.h"
#include "webshell/invoked_command.h"

namespace {

using bench_support::NullBridge;

// The exec route as the web-view controller takes it: the arguments move into the call.
void routeCalls() {
  webshell::setBridge(std::make_shared<NullBridge>());
  webshell::BridgeRouter::shared().setHandler("exec", [](nlohmann::json& message) {
    webshell::InvokedCommand command(
        message["callbackId"].get<std::string>(), message["service"].get<std::string>(),
        message["action"].get<std::string>(), std::move(message["args"]));
    benchmark::DoNotOptimize(command.argumentAtIndex(0));
  });
}

// A call carrying a picture as base64 text, `bytes` long in all.
std::string pictureCall(size_t bytes) {
  const std::string head =
      R"({"type":"exec","service":"PhotoAlbumSaver","action":"saveImageDataToLibrary","args":[")";
  const std::string tail = R"("],"callbackId":"PhotoAlbumSaver-1-7"})";
  std::string text = head;
  text.reserve(bytes + simdjson::SIMDJSON_PADDING);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t seed = 12345;
  while (text.size() + tail.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    text += alphabet[(seed >> 16) & 63];
  }
  return text + tail;
}

// A call carrying a design: an object of short texts and numbers, `bytes` long in all.
std::string designCall(size_t bytes) {
  std::string design = "{";
  for (int i = 0; design.size() + 80 < bytes; ++i) {
    if (i) design += ',';
    design += "\"layer" + std::to_string(i) + "\":{\"x\":" + std::to_string(i * 3) +
              ",\"y\":12.5,\"text\":\"Hello\"}";
  }
  design += "}";
  return R"({"type":"exec","service":"SendCommand","action":"send","args":["setDesign",)" + design +
         R"(],"callbackId":"SendCommand-1-9"})";
}

void reportBytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// A message the transport does not own: read from the reader's own padded copy.
void BM_DispatchPictureCall(benchmark::State& state) {
  routeCalls();
  const std::string text = pictureCall(static_cast<size_t>(state.range(0)));
  for (auto _ : state) webshell::BridgeRouter::shared().dispatchText(text);
  reportBytes(state, text);
}

// A message in a buffer the transport owns, with room after it: read where it lies.
void BM_DispatchPictureCallInPlace(benchmark::State& state) {
  routeCalls();
  std::string text = pictureCall(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    webshell::BridgeRouter::shared().dispatchParsed(webshell::BridgeRouter::parseInPlace(text));
  reportBytes(state, text);
}

// Many small values: the cost of making nlohmann values shows here (512 KB: about 60000 values).
void BM_DispatchDesignCall(benchmark::State& state) {
  routeCalls();
  const std::string text = designCall(static_cast<size_t>(state.range(0)));
  for (auto _ : state) webshell::BridgeRouter::shared().dispatchText(text);
  reportBytes(state, text);
}

// The floor: simdjson alone, with one reused parser, reading the same text where it lies.
void BM_SimdjsonFloor(benchmark::State& state) {
  std::string text = pictureCall(static_cast<size_t>(state.range(0)));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), false).get(root)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(root);
  }
  reportBytes(state, text);
}

// 30 MB of "[]," (ten million values): refused for its count, not built into a tree.
void BM_RefuseTooManyValues(benchmark::State& state) {
  routeCalls();
  std::string text = R"({"type":"exec","service":"S","action":"a","callbackId":"c","args":[[])";
  while (text.size() < 30'000'000) text += ",[]";
  text += "]}";
  for (auto _ : state) webshell::BridgeRouter::shared().dispatchText(text);
  reportBytes(state, text);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t bytes :
       {1'000, 16'000, 64'000, 256'000, 1'000'000, 4'000'000, 16'000'000, 30'000'000})
    b->Arg(bytes);
}

BENCHMARK(BM_DispatchPictureCall)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchPictureCallInPlace)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimdjsonFloor)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchDesignCall)
    ->Arg(1'000)
    ->Arg(64'000)
    ->Arg(512'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseTooManyValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
