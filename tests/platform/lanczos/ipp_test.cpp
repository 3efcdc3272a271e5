// The Lanczos layer: IPP's Lanczos-3 resize (replicated edges, weights not
// widened on downscale, pixel centres aligned) checked against a direct sum
// in double precision and against Pillow; tiles, row steps, allocation,
// statuses and the fault plan that the resize tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "lanczos/control.h"
#include "lanczos/ipp.h"
#include "lanczos_reference.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An interleaved float image whose rows may carry `pad` floats of padding.
struct Image {
  int width;
  int height;
  int channels;
  int stride;  // floats per row
  std::vector<float> pixels;

  Image(int w, int h, int c, int pad = 0, float fill = 0.0f)
      : width(w), height(h), channels(c), stride(w * c + pad), pixels(static_cast<std::size_t>(stride) * h, fill) {}
  float& at(int x, int y, int k) { return pixels[static_cast<std::size_t>(y) * stride + x * channels + k]; }
  const float& at(int x, int y, int k) const { return pixels[static_cast<std::size_t>(y) * stride + x * channels + k]; }
  int step() const { return stride * static_cast<int>(sizeof(float)); }
  bool sameRow(const Image& other, int y) const {
    return std::memcmp(&at(0, y, 0), &other.at(0, y, 0), sizeof(float) * width * channels) == 0;
  }
};

using Fill = std::function<float(int x, int y, int k)>;

void fill(Image& image, const Fill& f) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int k = 0; k < image.channels; ++k) image.at(x, y, k) = f(x, y, k);
}

// Deterministic noise in [0, 1).
float noise(int x, int y, int k, unsigned seed) {
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 48) ^ (static_cast<std::uint64_t>(y) << 32) ^
                    (static_cast<std::uint64_t>(x) << 8) ^ static_cast<std::uint64_t>(k);
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<float>(z >> 40) / static_cast<float>(1 << 24);
}

Fill randomFill(unsigned seed) {
  return [seed](int x, int y, int k) { return noise(x, y, k, seed); };
}

std::vector<Ipp8u> makeSpec(int sw, int sh, int dw, int dh) {
  int specSize = 0;
  int initSize = 0;
  EXPECT_EQ(ippiResizeGetSize_32f({sw, sh}, {dw, dh}, ippLanczos, 0, &specSize, &initSize), ippStsNoErr);
  std::vector<Ipp8u> spec(static_cast<std::size_t>(specSize));
  std::vector<Ipp8u> init(static_cast<std::size_t>(initSize) + 1);
  EXPECT_EQ(ippiResizeLanczosInit_32f({sw, sh}, {dw, dh}, 3, reinterpret_cast<IppiResizeSpec_32f*>(spec.data()),
                                      init.data()),
            ippStsNoErr);
  return spec;
}

const IppiResizeSpec_32f* specOf(const std::vector<Ipp8u>& spec) {
  return reinterpret_cast<const IppiResizeSpec_32f*>(spec.data());
}

// One destination tile, the source pointer placed at the region that
// ippiResizeGetSrcRoi_32f names, as a tiled caller does.
IppStatus resizeTile(const Image& src, Image& dst, const std::vector<Ipp8u>& spec, int x, int y, int w, int h) {
  IppiPoint srcOffset{-1, -1};
  IppiSize srcSize{0, 0};
  EXPECT_EQ(ippiResizeGetSrcRoi_32f(specOf(spec), {x, y}, {w, h}, &srcOffset, &srcSize), ippStsNoErr);
  int bufferSize = 0;
  EXPECT_EQ(ippiResizeGetBufferSize_32f(specOf(spec), {w, h}, static_cast<Ipp32u>(src.channels), &bufferSize),
            ippStsNoErr);
  std::vector<Ipp8u> buffer(static_cast<std::size_t>(bufferSize));
  const float* from = &src.at(srcOffset.x, srcOffset.y, 0);
  float* to = &dst.at(x, y, 0);
  const auto call = src.channels == 4 ? ippiResizeLanczos_32f_C4R : ippiResizeLanczos_32f_C3R;
  return call(from, src.step(), to, dst.step(), {x, y}, {w, h}, ippBorderRepl, nullptr, specOf(spec), buffer.data());
}

Image resizeWhole(const Image& src, int dw, int dh, int dstPad = 0) {
  Image dst(dw, dh, src.channels, dstPad, kNaN);
  const std::vector<Ipp8u> spec = makeSpec(src.width, src.height, dw, dh);
  EXPECT_EQ(resizeTile(src, dst, spec, 0, 0, dw, dh), ippStsNoErr);
  return dst;
}

// ---- the oracle ---------------------------------------------------------------

double oracle(const Image& src, int dw, int dh, int x, int y, int k) {
  double value = 0.0;
  for (const auto& ty : qv::test::lanczosTaps(y, src.height, dh))
    for (const auto& tx : qv::test::lanczosTaps(x, src.width, dw)) value += ty.weight * tx.weight * src.at(tx.index, ty.index, k);
  return value;
}

struct OracleCase {
  const char* name;
  int sw, sh, dw, dh, channels;
  Fill fill;
};

TEST(LanczosLayer, AgreesWithADirectSumInDoublePrecision) {
  const Fill checkerboard = [](int x, int y, int k) { return static_cast<float>((x + y + k) & 1); };
  const Fill brightLastColumn = [](int x, int, int k) { return x == 31 || x == 19 ? 1.0f : 0.05f * (k + 1); };
  const OracleCase cases[] = {
      {"checkerboard 4:1 down", 64, 48, 16, 12, 4, checkerboard},
      {"checkerboard 4:1 down, 3 channels", 48, 64, 12, 16, 3, checkerboard},
      {"random 2:1 up", 20, 12, 40, 24, 4, randomFill(1)},
      {"random up, odd ratios", 13, 9, 40, 31, 3, randomFill(2)},
      {"random up, large ratios", 7, 5, 61, 43, 4, randomFill(3)},
      {"random up, near 1", 50, 20, 53, 21, 4, randomFill(4)},
      {"random down in x, up in y", 37, 23, 20, 50, 3, randomFill(5)},
      {"bright last column, down", 32, 16, 16, 8, 4, brightLastColumn},
      {"bright last column, up", 20, 10, 47, 23, 4, brightLastColumn},
      {"source narrower than the taps", 3, 2, 8, 5, 4, randomFill(6)},
      {"single pixel", 1, 1, 3, 4, 3, randomFill(7)},
      {"small source, down", 5, 7, 2, 3, 4, randomFill(8)},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image src(c.sw, c.sh, c.channels);
    fill(src, c.fill);
    const Image dst = resizeWhole(src, c.dw, c.dh);
    double worst = 0.0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        for (int k = 0; k < c.channels; ++k)
          worst = std::max(worst, std::fabs(dst.at(x, y, k) - oracle(src, c.dw, c.dh, x, y, k)));
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(LanczosLayer, GivesTheSameResultWhateverTheTiling) {
  struct Case {
    int sw, sh, dw, dh, channels;
  } const cases[] = {{61, 47, 23, 19, 4}, {17, 13, 41, 37, 3}, {40, 9, 25, 30, 4}, {5, 4, 9, 11, 3}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " C" << c.channels);
    Image src(c.sw, c.sh, c.channels);
    fill(src, randomFill(c.sw));
    const Image whole = resizeWhole(src, c.dw, c.dh);
    const std::vector<Ipp8u> spec = makeSpec(c.sw, c.sh, c.dw, c.dh);
    // Irregular cuts, one-pixel tiles included.
    auto cuts = [&rng](int n) {
      std::vector<int> at{0, n};
      for (int i = 1; i < n; ++i)
        if (rng() % 3 == 0) at.push_back(i);
      std::sort(at.begin(), at.end());
      return at;
    };
    const std::vector<int> xs = cuts(c.dw);
    const std::vector<int> ys = cuts(c.dh);
    Image tiled(c.dw, c.dh, c.channels, 0, kNaN);
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const int x = xs[i], y = ys[j], w = xs[i + 1] - x, h = ys[j + 1] - y;
        // The tile may read only its source region: everything else is NaN.
        IppiPoint offset{0, 0};
        IppiSize size{0, 0};
        ASSERT_EQ(ippiResizeGetSrcRoi_32f(specOf(spec), {x, y}, {w, h}, &offset, &size), ippStsNoErr);
        Image fenced(c.sw, c.sh, c.channels, 0, kNaN);
        for (int sy = offset.y; sy < offset.y + size.height; ++sy)
          for (int sx = offset.x; sx < offset.x + size.width; ++sx)
            for (int k = 0; k < c.channels; ++k) fenced.at(sx, sy, k) = src.at(sx, sy, k);
        ASSERT_EQ(resizeTile(fenced, tiled, spec, x, y, w, h), ippStsNoErr);
      }
    }
    for (int y = 0; y < c.dh; ++y) EXPECT_TRUE(tiled.sameRow(whole, y)) << "row " << y;
  }
}

TEST(LanczosLayer, HonoursRowStepsAndLeavesPaddingAlone) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    Image packed(29, 17, channels);
    fill(packed, randomFill(9));
    Image padded(29, 17, channels, 5, kNaN);
    fill(padded, randomFill(9));
    for (const auto& [dw, dh] : {std::pair{13, 8}, std::pair{45, 31}}) {
      const Image expected = resizeWhole(packed, dw, dh);
      const Image result = resizeWhole(padded, dw, dh, 7);
      for (int y = 0; y < dh; ++y) {
        EXPECT_TRUE(result.sameRow(expected, y)) << "row " << y;
        for (int i = dw * channels; i < result.stride; ++i)
          EXPECT_TRUE(std::isnan(result.pixels[static_cast<std::size_t>(y) * result.stride + i]));
      }
    }
  }
}

// ---- Pillow -------------------------------------------------------------------

class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : m_path(testing::TempDir() + "quorvelin_" + std::to_string(getpid()) + "_" + name) {}
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Pillow's LANCZOS on each channel of a packed image (single-precision
// planes, double-precision sums); false when it could not run.
bool pillowResize(const Image& src, int dw, int dh, Image& out) {
  const TempFile in("pillow_in.raw");
  const TempFile result("pillow_out.raw");
  {
    std::ofstream file(in.path(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(src.pixels.data()),
               static_cast<std::streamsize>(src.pixels.size() * sizeof(float)));
  }
  const std::string command = std::string("'") + QUORVELIN_PIL_PYTHON + "' '" + QUORVELIN_PILLOW_SCRIPT + "' '" +
                              in.path() + "' " + std::to_string(src.width) + " " + std::to_string(src.height) + " " +
                              std::to_string(src.channels) + " " + std::to_string(dw) + " " + std::to_string(dh) +
                              " '" + result.path() + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream file(result.path(), std::ios::binary);
  file.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size() * sizeof(float)));
  return static_cast<bool>(file);
}

// Pillow drops the taps beyond the edge where this layer replicates the edge
// pixel, so only outputs whose six taps all lie inside the image compare.
bool interior(int d, int src, int dst) {
  const int first = static_cast<int>(std::floor((d + 0.5) * src / dst - 0.5)) - 2;
  return first >= 0 && first + 5 <= src - 1;
}

TEST(LanczosLayer, MatchesPillowOnUpscaleInteriorsAndNotOnDownscale) {
  if (std::string(QUORVELIN_PIL_PYTHON).empty()) GTEST_SKIP() << "no python3 with Pillow and numpy";
  struct Case {
    int sw, sh, dw, dh, channels;
  } const upscales[] = {{23, 17, 61, 43, 4}, {40, 30, 97, 71, 3}, {16, 16, 32, 32, 4}};
  for (const Case& c : upscales) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    Image src(c.sw, c.sh, c.channels);
    fill(src, randomFill(c.dw));
    Image pillow(c.dw, c.dh, c.channels);
    ASSERT_TRUE(pillowResize(src, c.dw, c.dh, pillow));
    const Image ours = resizeWhole(src, c.dw, c.dh);
    double worst = 0.0;
    int compared = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        if (interior(x, c.sw, c.dw) && interior(y, c.sh, c.dh)) {
          ++compared;
          for (int k = 0; k < c.channels; ++k) worst = std::max(worst, double(std::fabs(ours.at(x, y, k) - pillow.at(x, y, k))));
        }
    EXPECT_GT(compared, c.dw * c.dh / 3);
    EXPECT_LT(worst, 2e-5);
  }

  // Downscaling, Pillow widens the kernel by the scale (an antialiasing
  // filter); this layer keeps it at six taps, as IPP does.
  Image src(64, 48, 4);
  fill(src, randomFill(12));
  Image pillow(16, 12, 4);
  ASSERT_TRUE(pillowResize(src, 16, 12, pillow));
  const Image ours = resizeWhole(src, 16, 12);
  double largest = 0.0;
  for (std::size_t i = 0; i < ours.pixels.size(); ++i) largest = std::max(largest, double(std::fabs(ours.pixels[i] - pillow.pixels[i])));
  EXPECT_GT(largest, 0.05);
}

// ---- allocation, copy, statuses -----------------------------------------------------

TEST(LanczosLayer, AllocatesAlignedBlocksAndPaddedRows) {
  const long long before = qv::lanczos::liveBlocks();
  for (int width : {1, 3, 16, 33, 1000}) {
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << width << " pixels, C" << channels);
      int step = -1;
      Ipp32f* image = channels == 4 ? ippiMalloc_32f_C4(width, 7, &step) : ippiMalloc_32f_C3(width, 7, &step);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image) % 64, 0u);
      EXPECT_EQ(step % 64, 0);
      EXPECT_GE(step, width * channels * 4);
      EXPECT_LT(step, width * channels * 4 + 64);
      std::memset(image, 0, static_cast<std::size_t>(step) * 7);  // every row is there
      ippiFree(image);
    }
  }
  for (int len : {1, 63, 100000}) {
    Ipp8u* block = ippsMalloc_8u(len);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    block[len - 1] = 1;
    ippsFree(block);
  }
  int step = 123;
  EXPECT_EQ(ippsMalloc_8u(0), nullptr);
  EXPECT_EQ(ippsMalloc_8u(-5), nullptr);
  EXPECT_EQ(ippiMalloc_32f_C4(0, 5, &step), nullptr);
  EXPECT_EQ(ippiMalloc_32f_C3(5, -1, &step), nullptr);
  ippsFree(nullptr);
  ippiFree(nullptr);
  EXPECT_EQ(qv::lanczos::liveBlocks(), before);
}

TEST(LanczosLayer, CopiesARegionBetweenRowSteps) {
  for (int channels : {3, 4}) {
    Image src(9, 6, channels, 3);
    fill(src, randomFill(13));
    Image dst(7, 5, channels, 2, kNaN);
    const auto copy = channels == 4 ? ippiCopy_32f_C4R : ippiCopy_32f_C3R;
    ASSERT_EQ(copy(&src.at(1, 1, 0), src.step(), dst.pixels.data(), dst.step(), {6, 4}), ippStsNoErr);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        for (int k = 0; k < channels; ++k) {
          if (x < 6 && y < 4) {
            EXPECT_EQ(dst.at(x, y, k), src.at(x + 1, y + 1, k));
          } else {
            EXPECT_TRUE(std::isnan(dst.at(x, y, k)));
          }
        }
  }
}

TEST(LanczosLayer, ReportsWhatItCannotDo) {
  const std::vector<Ipp8u> spec = makeSpec(16, 16, 8, 8);
  std::vector<Ipp8u> other(spec.size(), 0);
  Image src(16, 16, 4);
  Image dst(8, 8, 4);
  std::vector<Ipp8u> buffer(1 << 16);
  int a = 0, b = 0;
  IppiPoint p{0, 0};
  IppiSize s{0, 0};
  const auto resize = [&](IppiPoint offset, IppiSize size, int srcStep, IppiBorderType border,
                          const std::vector<Ipp8u>& which) {
    return ippiResizeLanczos_32f_C4R(src.pixels.data(), srcStep, dst.pixels.data(), dst.step(), offset, size, border,
                                     nullptr, specOf(which), buffer.data());
  };
  struct Case {
    const char* name;
    std::function<IppStatus()> call;
    IppStatus expected;
  } const cases[] = {
      {"cubic", [&] { return ippiResizeGetSize_32f({4, 4}, {2, 2}, ippCubic, 0, &a, &b); }, ippStsInterpolationErr},
      {"antialiasing", [&] { return ippiResizeGetSize_32f({4, 4}, {2, 2}, ippLanczos, 1, &a, &b); },
       ippStsNotSupportedModeErr},
      {"negative size", [&] { return ippiResizeGetSize_32f({-4, 4}, {2, 2}, ippLanczos, 0, &a, &b); }, ippStsSizeErr},
      {"empty destination", [&] { return ippiResizeGetSize_32f({4, 4}, {0, 2}, ippLanczos, 0, &a, &b); },
       ippStsNoOperation},
      {"two lobes",
       [&] {
         std::vector<Ipp8u> s2(spec.size());
         return ippiResizeLanczosInit_32f({16, 16}, {8, 8}, 2, reinterpret_cast<IppiResizeSpec_32f*>(s2.data()), nullptr);
       },
       ippStsNotSupportedModeErr},
      {"uninitialised specification", [&] { return ippiResizeGetSrcRoi_32f(specOf(other), {0, 0}, {1, 1}, &p, &s); },
       ippStsContextMatchErr},
      {"two channels", [&] { return ippiResizeGetBufferSize_32f(specOf(spec), {8, 8}, 2, &a); }, ippStsNumChannelsErr},
      {"tile outside", [&] { return ippiResizeGetSrcRoi_32f(specOf(spec), {8, 0}, {1, 1}, &p, &s); },
       ippStsOutOfRangeErr},
      {"tile past the edge", [&] { return ippiResizeGetSrcRoi_32f(specOf(spec), {6, 6}, {4, 4}, &p, &s); },
       ippStsSizeWrn},
      {"null buffer",
       [&] {
         return ippiResizeLanczos_32f_C4R(src.pixels.data(), src.step(), dst.pixels.data(), dst.step(), {0, 0}, {8, 8},
                                          ippBorderRepl, nullptr, specOf(spec), nullptr);
       },
       ippStsNullPtrErr},
      {"constant border", [&] { return resize({0, 0}, {8, 8}, src.step(), ippBorderConst, spec); }, ippStsBorderErr},
      {"source step shorter than a row", [&] { return resize({0, 0}, {8, 8}, 100, ippBorderRepl, spec); },
       ippStsStepErr},
      {"source step not whole floats", [&] { return resize({0, 0}, {8, 8}, src.step() + 2, ippBorderRepl, spec); },
       ippStsStepErr},
      {"resize succeeds", [&] { return resize({0, 0}, {8, 8}, src.step(), ippBorderRepl, spec); }, ippStsNoErr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

TEST(LanczosLayer, FaultPlanFailsExactlyTheChosenCalls) {
  using qv::lanczos::Site;
  qv::lanczos::clearFaults();
  const long long before = qv::lanczos::liveBlocks();
  qv::lanczos::failAt(Site::Malloc, 2, 2);
  std::vector<bool> failed;
  for (int i = 0; i < 5; ++i) {
    Ipp8u* block = ippsMalloc_8u(16);
    failed.push_back(block == nullptr);
    ippsFree(block);
  }
  EXPECT_EQ(failed, (std::vector<bool>{false, true, true, false, false}));
  qv::lanczos::failAt(Site::Malloc, 1, -1);
  int step = 0;
  EXPECT_EQ(ippiMalloc_32f_C4(4, 4, &step), nullptr);
  EXPECT_EQ(ippsMalloc_8u(4), nullptr);
  EXPECT_EQ(qv::lanczos::calls(Site::Malloc), 7);
  qv::lanczos::clearFaults();
  Ipp8u* block = ippsMalloc_8u(4);
  EXPECT_NE(block, nullptr);
  ippsFree(block);
  EXPECT_EQ(qv::lanczos::liveBlocks(), before);
}

}  // namespace
