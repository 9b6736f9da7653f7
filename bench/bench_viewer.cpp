// The viewer's two speed targets, on the headless screen:
// - start-up to the first painted main window in a folder of 1,000 pictures (under 300 ms);
// - selecting a 24-megapixel JPEG and painting the preview, against a plain full-size
//   libjpeg-turbo decode of the same file (at most 1.2 times).

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ImageAdapter.h"
#include "app/Programme.h"
#include "app/Units.h"
#include "bench/BenchSupport.h"
#include "platform/framework/FileCtrl.h"
#include "platform/framework/ScrollBox.h"
#include "platform/screen/HeadlessScreen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 1000;
constexpr int kJpegWidth = 6000, kJpegHeight = 4000;

fs::path MakeFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("corvatel-bench-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A folder of every listed kind: the samples again and again under numbered names.
const fs::path& PictureFolder() {
  static const fs::path folder = [] {
    fs::path f = MakeFolder("folder");
    const fs::path samples = fs::path(CORVATEL_SOURCE_DIR) / "samples";
    const char* kinds[] = {"bmp", "emf", "jpg", "tga", "wmf"};
    for (int i = 0; i < kPictures; ++i) {
      const char* kind = kinds[i % 5];
      char name[32];
      std::snprintf(name, sizeof name, "p%04d.%s", i, kind);
      fs::copy_file(samples / (std::string("sample.") + kind), f / name);
    }
    return f;
  }();
  return folder;
}

void BM_StartToFirstPaint(benchmark::State& state) {
  const fs::path previous = fs::current_path();
  fs::current_path(PictureFolder());
  for (auto _ : state) {
    HeadlessScreen screen;
    StartProgram();
    PrincipalForm->Show();
    screen.ProcessMessages();
    benchmark::DoNotOptimize(screen.WindowPixel(PrincipalForm->Handle(), 300, 200));
    state.PauseTiming();
    StopProgram();
    state.ResumeTiming();
  }
  fs::current_path(previous);
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> file = bench::MakeJpeg(kJpegWidth, kJpegHeight);
  return file;
}

// The selection step on the JPEG, then the paint of the preview it asks for.
void BM_SelectJpegAndPaint(benchmark::State& state) {
  const fs::path previous = fs::current_path();
  const fs::path folder = MakeFolder("jpeg");
  WriteFile(folder / "big.jpg", Jpeg());
  fs::current_path(folder);
  {
    HeadlessScreen screen;
    StartProgram();
    PrincipalForm->Show();
    screen.ProcessMessages();
    for (auto _ : state) {
      PrincipalForm->FileListBox1Click(nullptr);
      screen.ProcessMessages();
      benchmark::DoNotOptimize(screen.ClientPixel(PrincipalForm->ScrollBox1->Handle(), 170, 130));
    }
    StopProgram();
  }
  fs::current_path(previous);
  fs::remove_all(folder);
}
BENCHMARK(BM_SelectJpegAndPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_JpegDecode(benchmark::State& state) { bench::RunJpegDecode(state, Jpeg()); }
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A reference of a fixed 300 ms, so the start-up prints its ratio like the others.
void BM_StartBudget(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.300);
}
BENCHMARK(BM_StartBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("start-up in a folder of %d pictures; a %d x %d JPEG of %zu bytes selected\n", kPictures,
              kJpegWidth, kJpegHeight, Jpeg().size());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_StartToFirstPaint", "BM_StartBudget", "< 1");
  reporter.PrintRatio("BM_SelectJpegAndPaint", "BM_JpegDecode", "<= 1.2");
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(PictureFolder(), ec);
  return 0;
}
