// The picture save path for a photo-like 4.5 MB PNG and a 12 MP camera JPEG: how long a save
// holds the main loop (at most 2 ms), the whole save, its stages, and strict base64 decoding
// against OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "image_fixtures.h"
#include "ui/image.h"
#include "ui/photo_album.h"
#include "ui/photo_album_files.h"
#include "webshell/command_delegate.h"

namespace {

namespace fs = std::filesystem;

void appendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A photo as a camera or an editor would hand it over: 2400 x 1600 RGB, smooth shapes with a
// little sensor noise, written at libpng's default settings (about 4.5 MB).
// Smooth shapes with a little sensor noise, as a camera sees a scene.
std::vector<uint8_t> photoPixels(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 1.4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = x / double(width), fy = y / double(height);
      const double base[3] = {
          120 + 80 * std::sin(fx * 6.1 + fy * 2.3) + 30 * std::sin(fx * 37 + fy * 11),
          110 + 70 * std::cos(fx * 3.7 - fy * 5.2) + 25 * std::sin(fy * 41 - fx * 7),
          100 + 60 * std::sin(fx * 2.2 * fy * 9 + 1) + 20 * std::cos(fx * 53 + fy * 29)};
      for (int c = 0; c < 3; ++c) {
        const double v = base[c] + noise(random);
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(v < 0     ? 0
                                                                                 : v > 255 ? 255
                                                                                           : v);
      }
    }
  }
  return rgb;
}

// A photo as an editor would hand it over: 2400 x 1600 RGB at libpng's default settings (about
// 4.5 MB).
const std::vector<uint8_t>& photoPng() {
  static const std::vector<uint8_t> png = [] {
    const int width = 2400, height = 1600;
    const std::vector<uint8_t> rgb = photoPixels(width, height);
    std::vector<uint8_t> out;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    png_set_write_fn(write, &out, appendToVector, nullptr);
    png_set_IHDR(write, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    for (int y = 0; y < height; ++y) png_write_row(write, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    return out;
  }();
  return png;
}

// A photo as a phone camera takes it: 4000 x 3000 (12 MP), at the test fixtures' JPEG quality.
const std::vector<uint8_t>& cameraJpeg() {
  static const std::vector<uint8_t> jpeg =
      image_fixtures::makeJpeg(4000, 3000, 3, photoPixels(4000, 3000));
  return jpeg;
}

const std::vector<uint8_t>& picture(int which) {
  return which == 0 ? photoPng() : cameraJpeg();
}

const std::string& photoBase64() {
  static const std::string text = foundation::base64Encode(photoPng());
  return text;
}

const std::string& pictureBase64(int which) {
  static const std::string jpegText = foundation::base64Encode(cameraJpeg());
  return which == 0 ? photoBase64() : jpegText;
}

class TempAlbum {
 public:
  TempAlbum() {
    std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ui::setSavedPhotosAlbumDirectory(path_);
  }
  ~TempAlbum() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void empty() {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove(entry.path());
  }

 private:
  fs::path path_;
};

// CPU time of the calling thread: on a busy machine the wall time a task takes also counts the
// time other programs had the core.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class CountingDelegate : public webshell::CommandDelegate {
 public:
  void sendPluginResult(const webshell::PluginResult& result, const std::string&) override {
    ++answers;
    answeredAt = std::chrono::steady_clock::now();
    answeredAtCpu = threadCpuSeconds();
    foundation::RunLoop::main().stop();
    failed = failed || result.status != webshell::CommandStatus::Ok;
  }
  void fireDocumentEvent(const std::string&, const nlohmann::json&) override {}
  int answers = 0;
  bool failed = false;
  std::chrono::steady_clock::time_point answeredAt;
  double answeredAtCpu = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole action as a page call runs it: base64 decode, picture decode, PNG encode, the write
// and sync into the album, and the answer once the album reports. Argument 0: the 4.5 MB PNG,
// 1: the 12 MP JPEG. The main loop is held twice: by the action itself (before the worker takes
// over) and by the report (the answer, and whatever the task then gives back). "main_loop_ms"
// is the longer of the two, on average; "main_loop_max_ms" the longest seen; "main_loop_cpu_ms"
// and "main_loop_cpu_max_ms" the same in the main thread's CPU time. Floor: 2 ms.
void BM_SaveWhole(benchmark::State& state) {
  const std::string& text = pictureBase64(static_cast<int>(state.range(0)));
  foundation::LogCapture quiet;  // one "IMAGE SAVED!" per save
  TempAlbum album;
  CountingDelegate delegate;
  auto plugin = std::make_shared<PhotoAlbumSaver>();
  plugin->attach({}, &delegate);
  double holdSeconds = 0, longestHold = 0, holdCpu = 0, longestHoldCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The page's message becomes a fresh command each time; the action takes its text.
    const webshell::InvokedCommand command("c", "PhotoAlbumSaver", "saveImageDataToLibrary",
                                           nlohmann::json::array({text}));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = threadCpuSeconds();
    plugin->execute(command);
    const double action = secondsSince(start), actionCpu = threadCpuSeconds() - startCpu;
    foundation::RunLoop::main().run();  // until the answer stops it, once its task has ended
    const double report = secondsSince(delegate.answeredAt),
                 reportCpu = threadCpuSeconds() - delegate.answeredAtCpu;
    holdSeconds += std::max(action, report);
    longestHold = std::max({longestHold, action, report});
    holdCpu += std::max(actionCpu, reportCpu);
    longestHoldCpu = std::max({longestHoldCpu, actionCpu, reportCpu});
    state.PauseTiming();
    foundation::RunLoop::main().reset();
    album.empty();
    quiet.clear();
    state.ResumeTiming();
  }
  if (delegate.failed) state.SkipWithError("a save failed");
  state.counters["picture_bytes"] =
      static_cast<double>(picture(static_cast<int>(state.range(0))).size());
  state.counters["main_loop_ms"] = 1000 * holdSeconds / static_cast<double>(state.iterations());
  state.counters["main_loop_max_ms"] = 1000 * longestHold;
  state.counters["main_loop_cpu_ms"] = 1000 * holdCpu / static_cast<double>(state.iterations());
  state.counters["main_loop_cpu_max_ms"] = 1000 * longestHoldCpu;
  state.counters["main_loop_floor_ms"] = 2;
}
BENCHMARK(BM_SaveWhole)
    ->ArgName("jpeg")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

void BM_SaveStageDecode(benchmark::State& state) {
  const auto& bytes = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ui::Image::fromData(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SaveStageDecode)->ArgName("jpeg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveStageEncode(benchmark::State& state) {
  const auto image = ui::Image::fromData(picture(static_cast<int>(state.range(0))));
  size_t encoded = 0;
  for (auto _ : state) {
    auto png = image->pngData();
    encoded = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image->pixels().size()));
  state.counters["png_bytes"] = static_cast<double>(encoded);
}
BENCHMARK(BM_SaveStageEncode)->ArgName("jpeg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveStageWriteAndSync(benchmark::State& state) {
  const auto png = *ui::Image::fromData(photoPng())->pngData();
  TempAlbum album;
  for (auto _ : state) {
    if (auto error = ui::album_files::writePictureFile(png, album.path()))
      state.SkipWithError(error->description().c_str());
    state.PauseTiming();
    album.empty();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_SaveStageWriteAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64Decode_Foundation(benchmark::State& state) {
  const std::string& text = photoBase64();
  for (auto _ : state) {
    auto bytes = foundation::base64Decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode_Foundation)->Unit(benchmark::kMicrosecond);

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
  const std::string& text = photoBase64();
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
