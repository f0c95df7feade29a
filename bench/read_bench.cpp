// Reading a whole GIF file with ReadGIF and ReadImage next to giflib's
// DGifSlurp, on the same files in the same run. Each benchmark picture is
// written once by our writer and once by giflib; both readers read both
// files. bytes_per_second counts pixels decoded per second: compare the rows
// that share a picture and an encoder. Ratio/ runs both readers in turn and
// reports giflib's time over ours as `speedup`, the figure least moved by
// other load on the machine.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "agif.h"
#include "bench_images.h"

using namespace quendrel;

namespace {

using bench::Picture;

// A scratch directory for the files, removed at the end of the run.
struct ScratchDir {
  ScratchDir() {
    if (mkdtemp(path.data()) == nullptr) {
      std::abort();
    }
  }
  ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path = "/tmp/quendrel_read_bench_XXXXXX";
};

const std::string& Scratch() {
  static const ScratchDir dir;
  return dir.path;
}

std::string WriteOurs(const Picture& p, const char* name) {
  const std::string path = Scratch() + "/" + name + "_ours.gif";
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr || WriteGlobal(p.global, fp) != Status::kOk ||
      WriteImage(p.global, p.image, fp) != Status::kOk || EndGIF(fp) != 0) {
    std::abort();
  }
  return path;
}

std::string WriteGiflib(const Picture& p, const char* name) {
  const std::string path = Scratch() + "/" + name + "_giflib.gif";
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) {
    const RGBStruct& c = p.global->palette->color[i];
    colors[i] = {c.red, c.green, c.blue};
  }
  int bits = 1;
  while ((1 << bits) < p.colors) {
    ++bits;
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(1 << bits, colors);
  EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
  for (int y = 0; y < p.height; ++y) {
    EGifPutLine(gif,
                const_cast<GifByteType*>(p.rows.data()) + static_cast<std::size_t>(y) * p.width,
                p.width);
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) {
    std::abort();
  }
  GifFreeMapObject(map);
  return path;
}

struct Source {
  Picture& (*picture)();
  const char* name;
  bool ours;  // written by our writer, else by giflib
};

const std::string& FileOf(const Source& source) {
  // Each file is written once, on first use.
  static std::string files[3][2];
  const int index = source.picture == bench::Photo ? 0 : source.picture == bench::Flat ? 1 : 2;
  std::string& path = files[index][source.ours ? 0 : 1];
  if (path.empty()) {
    path = source.ours ? WriteOurs(source.picture(), source.name)
                       : WriteGiflib(source.picture(), source.name);
  }
  return path;
}

void Report(benchmark::State& state, const Picture& p) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * p.width * p.height);
}

void ReadOurs(const std::string& path) {
  GIFGlobalStruct* global = nullptr;
  std::FILE* fp = ReadGIF(&global, path.c_str());
  GIFImageStruct* image = ReadImage(global, fp);
  benchmark::DoNotOptimize(image->pixels[0][0]);
  DeallocateImage(image);
  std::fclose(fp);
  DeallocateGlobal(global);
}

bool ReadGiflib(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  const bool read = DGifSlurp(gif) == GIF_OK;
  if (read) {
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
  }
  DGifCloseFile(gif, &error);
  return read;
}

void Ours(benchmark::State& state, Source source) {
  const std::string& path = FileOf(source);
  for (auto _ : state) {
    ReadOurs(path);
  }
  Report(state, source.picture());
}

void Giflib(benchmark::State& state, Source source) {
  const std::string& path = FileOf(source);
  for (auto _ : state) {
    if (!ReadGiflib(path)) {
      state.SkipWithError("giflib cannot read the file");
      break;
    }
  }
  Report(state, source.picture());
}

// Both readers in turn within each iteration, each timed on the thread's
// processor clock. `speedup` is giflib's time over ours: 2 means ours reads
// twice as fast.
void Ratio(benchmark::State& state, Source source) {
  const std::string& path = FileOf(source);
  double ours_seconds = 0;
  double giflib_seconds = 0;
  for (auto _ : state) {
    const double t0 = bench::ThreadSeconds();
    ReadOurs(path);
    const double t1 = bench::ThreadSeconds();
    ReadGiflib(path);
    const double t2 = bench::ThreadSeconds();
    ours_seconds += t1 - t0;
    giflib_seconds += t2 - t1;
  }
  state.counters["speedup"] = giflib_seconds / ours_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<Picture& (*)(), const char*> pictures[] = {
      {bench::Photo, "photo_1165x859_256"},
      {bench::Flat, "flat_1024x1024_16"},
      {bench::Noise, "noise_512x512_256"},
  };
  for (const auto& [picture, name] : pictures) {
    for (bool ours : {true, false}) {
      const Source source{picture, name, ours};
      const std::string suffix =
          std::string(name) + (ours ? "/written_by_us" : "/written_by_giflib");
      benchmark::RegisterBenchmark(("ReadGIF/" + suffix).c_str(), Ours, source)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("DGifSlurp/" + suffix).c_str(), Giflib, source)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Ratio/" + suffix).c_str(), Ratio, source)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
