// The CPU Lanczos resize against its peers on float RGBA frames:
//  - quorvelin: ResizeTBB through the whole calling order (create, init,
//    resize, delete), Lanczos-3;
//  - opencv: cv::resize with INTER_LANCZOS4;
//  - vips: vips_reduce with VIPS_KERNEL_LANCZOS3 downward; vips_reduce only
//    shrinks, so upward it is vips_resize, which enlarges through vips_affine
//    with the bicubic interpolator;
//  - copy: memcpy of the source and of the destination image, the memory
//    bandwidth floor.
// 3840x2160 -> 1920x1080 and back up, with 1 thread and with all threads, in
// real time, repeated; read the medians. Each peer's taps per axis are
// measured at start-up (the source pixels that reach one output pixel) and
// printed in the context with whether the kernel is widened.
//
// QUORVELIN_BENCH_SMOKE=1: small frames and one thread, for the CI smoke run.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "lanczos/ipp.h"
#include "pipelines/Resize.h"
#include "parallel/parallel.h"

namespace {

// Four interleaved floats per pixel, 16 bytes. The C4 allocation, CV_32FC4 and the four bands
// given to vips all depend on this value, so it cannot change alone.
constexpr int kChannels = 4;

// Only the exact text "1" turns the smoke run on; an unset variable, "0" or "true" leaves the full
// sizes.
bool smokeRun() {
  const char* value = std::getenv("QUORVELIN_BENCH_SMOKE");
  return value && std::strcmp(value, "1") == 0;
}

// The pixels come from ippiMalloc_32f_C4, so they must go back through ippiFree and not through
// delete.
struct ImageDeleter {
  void operator()(Ipp32f* p) const { ippiFree(p); }
};

// A packed-or-padded RGBA float image from the Lanczos layer's allocator.
struct Image {
  int width = 0;
  int height = 0;
  // Distance between row starts in bytes, not floats, so row addresses are computed on byte
  // pointers. It must stay declared before pixels: members are initialised in declaration order,
  // and a later "= 0" would wipe the value the allocator wrote through &step.
  int step = 0;
  std::unique_ptr<Ipp32f, ImageDeleter> pixels;

  Image(int w, int h) : width(w), height(h), pixels(ippiMalloc_32f_C4(w, h, &step)) {
    if (!pixels) throw std::bad_alloc();
    // Clears the row padding too, and touches the memory once before anything is timed.
    std::memset(pixels.get(), 0, bytes());
  }
  std::size_t bytes() const { return static_cast<std::size_t>(step) * static_cast<std::size_t>(height); }
  Ipp32f* data() const { return pixels.get(); }
  // True when rows have no padding: a width of 48 needs a step of 48 * 4 * 4 = 768 bytes.
  bool packed() const { return step == width * kChannels * static_cast<int>(sizeof(float)); }
};

// The fixed seed gives the same picture on each run. Values are drawn row by row over the visible
// floats, so the picture does not depend on the step and the padding stays zero.
void fillRandom(Image& image, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (int y = 0; y < image.height; ++y) {
    float* row = reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(image.data()) + static_cast<std::size_t>(y) * image.step);
    for (int i = 0; i < image.width * kChannels; ++i) row[i] = value(rng);
  }
}

// ---- the peers ----------------------------------------------------------------

void quorvelinResize(const Image& src, Image& dst, unsigned threads) {
  // A new object per call, so its creation, init and destruction count in the measured time along
  // with the resize.
  auto resize = std::make_unique<ResizeTBB>();
  resize->m_numThreads = threads;
  resize->m_interpolation = ippLanczos;
  // Three lobes reach three pixels to each side, the nominal 6 taps that main passes to tapsText.
  resize->m_numLobes = 3;
  resize->m_srcWidth = src.width;
  resize->m_srcHeight = src.height;
  resize->m_dstWidth = dst.width;
  resize->m_dstHeight = dst.height;
  resize->m_srcSize = {src.width, src.height};
  resize->m_dstSize = {dst.width, dst.height};
  resize->m_channels = kChannels;
  resize->m_srcStep = src.step;
  resize->m_dstStep = dst.step;
  resize->init(src.data(), dst.data());
  resize->resize(src.data(), dst.data());
}

void opencvResize(const Image& src, Image& dst) {
  // Both Mats are headers over the images' own memory; passing the step lets them skip row padding
  // without a copy.
  const cv::Mat from(src.height, src.width, CV_32FC4, src.data(), static_cast<std::size_t>(src.step));
  cv::Mat to(dst.height, dst.width, CV_32FC4, dst.data(), static_cast<std::size_t>(dst.step));
  cv::resize(from, to, to.size(), 0, 0, cv::INTER_LANCZOS4);
  // cv::resize keeps an output buffer whose size and type already match. Were it to allocate
  // another, the result would land there and dst would keep its old pixels, which measuredTaps
  // would then read.
  if (to.data != reinterpret_cast<uchar*>(dst.data())) throw std::runtime_error("cv::resize reallocated its output");
}

struct VipsUnref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsHandle = std::unique_ptr<VipsImage, VipsUnref>;

// The vips error buffer accumulates, so it is copied and then cleared; otherwise the next failure
// would repeat this text.
std::string vipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  return text;
}

// vips_reduce when the destination is smaller in both axes, else
// vips_resize; the result is written straight into dst.
void vipsResize(const Image& src, Image& dst) {
  // vips_image_new_from_memory takes no row step: padded rows would shift the picture, and bytes()
  // would not match the size it expects.
  if (!src.packed() || !dst.packed()) throw std::runtime_error("vips needs packed rows");
  VipsHandle in(vips_image_new_from_memory(src.data(), src.bytes(), src.width, src.height, kChannels, VIPS_FORMAT_FLOAT));
  if (!in) throw std::runtime_error(vipsError());
  VipsImage* result = nullptr;
  // Destination over source: 1920 / 3840 = 0.5. vips_reduce wants the shrink factor instead, hence
  // 1.0 / 0.5 = 2.0 below, while vips_resize takes the scale itself.
  const double hscale = static_cast<double>(dst.width) / src.width;
  const double vscale = static_cast<double>(dst.height) / src.height;
  int rc = 0;
  // Equal sizes also come here; a frame that grows in just one axis goes to vips_resize.
  if (dst.width <= src.width && dst.height <= src.height) {
    rc = vips_reduce(in.get(), &result, 1.0 / hscale, 1.0 / vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
  } else {
    rc = vips_resize(in.get(), &result, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
  }
  if (rc != 0) throw std::runtime_error(vipsError());
  VipsHandle out(result);
  // vips works out the output size from the scale factors, so it is checked before being written
  // into a target of fixed size.
  if (out->Xsize != dst.width || out->Ysize != dst.height) throw std::runtime_error("vips gave another size");
  VipsHandle target(vips_image_new_from_memory(dst.data(), dst.bytes(), dst.width, dst.height, kChannels, VIPS_FORMAT_FLOAT));
  // vips evaluates lazily: the calls above mostly build a pipeline, and the pixels are computed
  // during this write. Without it the benchmark would time almost nothing.
  if (!target || vips_image_write(out.get(), target.get()) != 0) throw std::runtime_error(vipsError());
}

// Source and destination each copied once, row bands spread over the threads.
void copyFloor(const Image& src, Image& dst, std::vector<Ipp8u>& srcCopy, std::vector<Ipp8u>& dstCopy,
               unsigned threads) {
  constexpr unsigned kBands = 64;
  const auto copyBands = [&](const Ipp8u* from, Ipp8u* to, std::size_t bytes) {
    // Rounded up so that 64 bands cover every byte. For 100 bytes a band is 2: band 49 copies
    // bytes 98 and 99, and from band 50 on both ends clamp to 100 and nothing is copied. Bands are
    // cut by bytes and may start inside a row.
    const std::size_t band = (bytes + kBands - 1) / kBands;
    qv::parallelSpans(threads, kBands, 1, [&](const qv::SpanRange& range) {
      for (unsigned b = range.begin(); b < range.end(); ++b) {
        const std::size_t begin = std::min(bytes, b * band);
        std::memcpy(to + begin, from + begin, std::min(bytes, begin + band) - begin);
      }
    });
  };
  // The two copies run one after the other, padding included; the vectors must hold at least
  // bytes() of their image, as Frames sizes them.
  copyBands(reinterpret_cast<const Ipp8u*>(src.data()), srcCopy.data(), src.bytes());
  copyBands(reinterpret_cast<const Ipp8u*>(dst.data()), dstCopy.data(), dst.bytes());
}

// ---- taps, measured ---------------------------------------------------------

using Resizer = std::function<void(const Image&, Image&)>;

// Number of source columns that reach the middle output pixel of a row: each
// column in turn is a bright vertical line on black, resized horizontally.
int measuredTaps(const Resizer& resize, int srcWidth, int dstWidth) {
  // The height is the same in source and destination, so only the horizontal kernel matters, and
  // row 4 of 8 is read, away from the top and bottom edges.
  constexpr int kHeight = 8;
  Image src(srcWidth, kHeight);
  Image dst(dstWidth, kHeight);
  // The middle pixel, for example 16 of 32, keeps the kernel clear of the left and right borders,
  // where edge handling would change the count.
  const int probe = dstWidth / 2;
  int taps = 0;
  for (int column = 0; column < srcWidth; ++column) {
    std::memset(src.data(), 0, src.bytes());
    for (int y = 0; y < kHeight; ++y) {
      float* row = reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(src.data()) + static_cast<std::size_t>(y) * src.step);
      std::fill(row + column * kChannels, row + (column + 1) * kChannels, 1.0f);
    }
    resize(src, dst);
    const float* row = reinterpret_cast<const float*>(reinterpret_cast<const Ipp8u*>(dst.data()) + (kHeight / 2) * dst.step);
    // The absolute value counts negative lobes too; the threshold drops rounding noise and columns
    // whose weight is practically zero.
    if (std::fabs(row[probe * kChannels]) > 1e-6f) ++taps;
  }
  return taps;
}

// nominal is the tap count of the kernel when not stretched. Shrinking 2:1 with an antialiasing
// Lanczos-3 reaches about 12 columns, more than 6, and prints "widened"; a count of 6 prints "not
// widened".
std::string tapsText(const Resizer& resize, int nominal, const char* kernel) {
  const int down = measuredTaps(resize, 64, 32);
  const int up = measuredTaps(resize, 32, 64);
  char text[256];
  std::snprintf(text, sizeof text, "%s; taps per axis: %d at 2:1 down (%s), %d at 1:2 up", kernel, down,
                down > nominal ? "widened" : "not widened", up);
  return text;
}

// Takes the first three fields of Linux's /proc/loadavg; where the file cannot be read they stay
// empty and the cpu count still prints.
std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " on " + std::to_string(std::thread::hardware_concurrency()) + " cpus";
}

// ---- registration -----------------------------------------------------------

struct Direction {
  std::string name;
  int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Buffers shared by all the benchmarks of one direction. The copies are declared after the images
// because their sizes come from src.bytes() and dst.bytes().
struct Frames {
  Image src;
  Image dst;
  std::vector<Ipp8u> srcCopy;
  std::vector<Ipp8u> dstCopy;
  Frames(const Direction& d)
      : src(d.srcWidth, d.srcHeight), dst(d.dstWidth, d.dstHeight), srcCopy(src.bytes()), dstCopy(dst.bytes()) {
    fillRandom(src, 7);
  }
};

// Registration only stores the lambdas, which run later from main. They keep a reference to
// frames, so it must outlive the run; threads is captured by value because the loop variable is
// gone by then.
void registerDirection(const Direction& d, Frames& frames, const std::vector<unsigned>& threadCounts,
                       int repetitions) {
  // Chooses the label only; vipsResize picks its operation from the sizes itself, so the two
  // conditions must agree for the directions in main.
  const bool upward = d.dstWidth > d.srcWidth;
  for (unsigned threads : threadCounts) {
    const std::string suffix = "/threads:" + std::to_string(threads);
    const auto finish = [repetitions](benchmark::internal::Benchmark* b) {
      // Real time, because work done on worker threads would not show in the calling thread's
      // processor time.
      b->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
    };
    finish(benchmark::RegisterBenchmark((d.name + "/quorvelin" + suffix).c_str(), [&frames, threads](benchmark::State& state) {
      for (auto _ : state) quorvelinResize(frames.src, frames.dst, threads);
    }));
    finish(benchmark::RegisterBenchmark((d.name + "/opencv_lanczos4" + suffix).c_str(), [&frames, threads](benchmark::State& state) {
      // The OpenCV thread count is process-wide, so it is set when the benchmark runs, not at
      // registration, and -1 puts the default back afterwards.
      cv::setNumThreads(static_cast<int>(threads));
      for (auto _ : state) opencvResize(frames.src, frames.dst);
      cv::setNumThreads(-1);
    }));
    const std::string vipsName = upward ? "/vips_resize_bicubic" : "/vips_reduce_lanczos3";
    finish(benchmark::RegisterBenchmark((d.name + vipsName + suffix).c_str(), [&frames, threads](benchmark::State& state) {
      vips_concurrency_set(static_cast<int>(threads));
      // vipsResize reports failure by throwing; turning that into a skipped benchmark lets the
      // remaining ones run.
      try {
        for (auto _ : state) vipsResize(frames.src, frames.dst);
      } catch (const std::exception& e) {
        state.SkipWithError(e.what());
      }
    }));
    finish(benchmark::RegisterBenchmark((d.name + "/copy_src_and_dst" + suffix).c_str(), [&frames, threads](benchmark::State& state) {
      for (auto _ : state) copyFloor(frames.src, frames.dst, frames.srcCopy, frames.dstCopy, threads);
    }));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "vips: %s\n", vipsError().c_str());
    return 1;
  }
  vips_cache_set_max(0);  // every iteration computes its own result

  const bool smoke = smokeRun();
  // hardware_concurrency may return 0 when the count is unknown; at least one thread is used.
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<unsigned> threadCounts = smoke ? std::vector<unsigned>{1} : std::vector<unsigned>{1, all};
  const std::vector<Direction> directions =
      smoke ? std::vector<Direction>{{"down_96x54_to_48x27", 96, 54, 48, 27}, {"up_48x27_to_96x54", 48, 27, 96, 54}}
            : std::vector<Direction>{{"down_3840x2160_to_1920x1080", 3840, 2160, 1920, 1080},
                                     {"up_1920x1080_to_3840x2160", 1920, 1080, 3840, 2160}};

  // The taps are probed on one thread: 64 columns down and 32 up make 96 tiny resizes per peer.
  vips_concurrency_set(1);
  cv::setNumThreads(1);
  benchmark::AddCustomContext("quorvelin", tapsText([](const Image& s, Image& d) { quorvelinResize(s, d, 1); }, 6,
                                                    "ResizeTBB, Lanczos-3"));
  benchmark::AddCustomContext("opencv_lanczos4", tapsText(opencvResize, 8, "cv::resize INTER_LANCZOS4"));
  benchmark::AddCustomContext("vips_reduce_lanczos3 (down), vips_resize_bicubic (up)",
                              tapsText(vipsResize, 6, "vips_reduce VIPS_KERNEL_LANCZOS3 down, vips_resize up "
                                                      "(vips_affine, bicubic interpolator)"));
  benchmark::AddCustomContext("copy_src_and_dst", "memcpy of the source and of the destination: bandwidth floor");
  benchmark::AddCustomContext("load average at start", loadAverage());
  cv::setNumThreads(-1);

  // Held by pointer so that each Frames keeps its address when the vector grows; the registered
  // lambdas refer to it.
  std::vector<std::unique_ptr<Frames>> frames;
  for (const Direction& d : directions) {
    frames.push_back(std::make_unique<Frames>(d));
    registerDirection(d, *frames.back(), threadCounts, smoke ? 1 : 5);
  }

  // Removes the flags the library knows from argv; whatever is left is reported as unrecognised
  // and ends the program before any timing.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Goes to stderr, apart from the results on stdout; comparing it with the load at start shows
  // whether the machine was busy during the run.
  std::fprintf(stderr, "load average at end: %s\n", loadAverage().c_str());
  frames.clear();
  vips_shutdown();
  return 0;
}
