// The picture save path for a 4 MB picture, and strict base64 decoding against OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "ui/image.h"
#include "ui/photo_album.h"
#include "webshell/command_delegate.h"

namespace {

namespace fs = std::filesystem;

// Opaque noise does not compress, so a 1100 x 1100 picture makes a PNG of about 4 MB.
const std::string& pictureBase64() {
  static const std::string text = [] {
    const int side = 1100, stride = side * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * side);
    std::mt19937 random(7);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      uint32_t argb = 0xff000000u | (random() & 0x00ffffffu);
      std::memcpy(&pixels[i], &argb, 4);
    }
    ui::Image image(side, side, 1.0, std::move(pixels), stride);
    return foundation::base64Encode(*image.pngData());
  }();
  return text;
}

class TempAlbum {
 public:
  TempAlbum() {
    std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ui::setSavedPhotosAlbumDirectory(path_);
  }
  ~TempAlbum() { fs::remove_all(path_); }
  void empty() {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove(entry.path());
  }

 private:
  fs::path path_;
};

class CountingDelegate : public webshell::CommandDelegate {
 public:
  void sendPluginResult(const webshell::PluginResult& result, const std::string&) override {
    ++answers;
    foundation::RunLoop::main().stop();
    failed = failed || result.status != webshell::CommandStatus::Ok;
  }
  void fireDocumentEvent(const std::string&, const nlohmann::json&) override {}
  int answers = 0;
  bool failed = false;
};

// The whole action as a page call runs it: base64 decode, picture decode, PNG write into the
// album, and the answer once the album reports.
void BM_SaveImageDataToLibrary(benchmark::State& state) {
  const std::string& text = pictureBase64();
  foundation::LogCapture quiet;  // one "IMAGE SAVED!" per save
  TempAlbum album;
  CountingDelegate delegate;
  auto plugin = std::make_shared<PhotoAlbumSaver>();
  plugin->attach({}, &delegate);
  const webshell::InvokedCommand command("c", "PhotoAlbumSaver", "saveImageDataToLibrary",
                                         nlohmann::json::array({text}));
  for (auto _ : state) {
    plugin->execute(command);
    foundation::RunLoop::main().run();  // until the answer stops it
    state.PauseTiming();
    foundation::RunLoop::main().reset();
    album.empty();
    quiet.clear();
    state.ResumeTiming();
  }
  if (delegate.failed) state.SkipWithError("a save failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["base64_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SaveImageDataToLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The two picture steps of the save on their own, to show where its time goes.
void BM_PictureDecode(benchmark::State& state) {
  const auto bytes = *foundation::base64Decode(pictureBase64());
  for (auto _ : state) benchmark::DoNotOptimize(ui::Image::fromData(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PictureDecode)->Unit(benchmark::kMillisecond);

void BM_PngEncode(benchmark::State& state) {
  const auto image = ui::Image::fromData(*foundation::base64Decode(pictureBase64()));
  for (auto _ : state) benchmark::DoNotOptimize(image->pngData());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image->pixels().size()));
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode_Foundation(benchmark::State& state) {
  const std::string& text = pictureBase64();
  for (auto _ : state) {
    auto bytes = foundation::base64Decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode_Foundation)->Unit(benchmark::kMicrosecond);

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
  const std::string& text = pictureBase64();
  for (auto _ : state) {
    // Allocated per call, as the foundation decoder's result is.
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode_OpenSSL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
