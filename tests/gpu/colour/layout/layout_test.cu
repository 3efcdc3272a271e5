// Pixel layout kernels on the cpu back-end: launch guards, the moves between
// layouts, the YCoCg transform, and crop and pad windows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpu/colour/layout.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/common/geometry.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
const float kInf = std::numeric_limits<float>::infinity();

// ---- Launch guards -------------------------------------------------------------

// A kernel over width x height with its buffers: each input holds inStride
// floats a pixel, each output outStride, of which the first outWritten are
// written. The crop and pad kernels run with zero offsets over equal sizes.
struct GuardCase {
  std::string name;
  int inputs, inStride, outputs, outStride, outWritten;
  std::function<cudaError_t(const std::vector<float*>& in, const std::vector<float*>& out, int w, int h)> launch;
};

std::vector<GuardCase> guardCases() {
  using In = const std::vector<float*>&;
  const auto grid = [](int w, int h) { return qv::pixelGrid(w, h); };
  const dim3 block = qv::pixelBlock();
  return {
      {"RGB_RGBA_Kernel", 1, 3, 1, 4, 4,
       [=](In i, In o, int w, int h) { return qv::launch(RGB_RGBA_Kernel, grid(w, h), block, i[0], o[0], w, h); }},
      {"RGBA_RGB_Kernel", 1, 4, 1, 3, 3,
       [=](In i, In o, int w, int h) { return qv::launch(RGBA_RGB_Kernel, grid(w, h), block, i[0], o[0], w, h); }},
      {"CopyY", 1, 4, 1, 4, 1,
       [=](In i, In o, int w, int h) { return qv::launch(CopyY, grid(w, h), block, i[0], o[0], w, h, 4); }},
      {"CopyRGBAKernel", 1, 4, 1, 4, 4,
       [=](In i, In o, int w, int h) { return qv::launch(CopyRGBAKernel, grid(w, h), block, i[0], o[0], w, h); }},
      {"CopyRGBKernel", 1, 3, 1, 3, 3,
       [=](In i, In o, int w, int h) { return qv::launch(CopyRGBKernel, grid(w, h), block, i[0], o[0], w, h); }},
      {"src_RGBA_Kernel", 1, 4, 4, 1, 1,
       [=](In i, In o, int w, int h) {
         return qv::launch(src_RGBA_Kernel, grid(w, h), block, w, h, i[0], o[0], o[1], o[2], o[3]);
       }},
      {"src_RGBA_Kernel_RGB", 1, 4, 3, 1, 1,
       [=](In i, In o, int w, int h) {
         return qv::launch(src_RGBA_Kernel_RGB, grid(w, h), block, w, h, i[0], o[0], o[1], o[2], 4);
       }},
      {"src_RGB_Kernel", 1, 3, 3, 1, 1,
       [=](In i, In o, int w, int h) {
         return qv::launch(src_RGB_Kernel, grid(w, h), block, w, h, i[0], o[0], o[1], o[2]);
       }},
      {"RGBA_src_Kernel", 4, 1, 1, 4, 4,
       [=](In i, In o, int w, int h) {
         return qv::launch(RGBA_src_Kernel, grid(w, h), block, w, h, o[0], i[0], i[1], i[2], i[3]);
       }},
      {"RGB_src_Kernel", 3, 1, 1, 3, 3,
       [=](In i, In o, int w, int h) {
         return qv::launch(RGB_src_Kernel, grid(w, h), block, w, h, o[0], i[0], i[1], i[2]);
       }},
      {"Y_RGBA_src_Kernel", 4, 1, 1, 4, 4,
       [=](In i, In o, int w, int h) {
         return qv::launch(Y_RGBA_src_Kernel, grid(w, h), block, w, h, o[0], i[0], i[1], i[2], i[3]);
       }},
      {"Y_RGB_src_Kernel", 3, 1, 1, 3, 3,
       [=](In i, In o, int w, int h) {
         return qv::launch(Y_RGB_src_Kernel, grid(w, h), block, w, h, o[0], i[0], i[1], i[2]);
       }},
      {"CropKernelRGBA", 1, 4, 1, 4, 4,
       [=](In i, In o, int w, int h) {
         return qv::launch(CropKernelRGBA, grid(w, h), block, i[0], w, o[0], w, h, 0, 0, 4, 0);
       }},
      {"CropKernelRGB", 1, 3, 1, 3, 3,
       [=](In i, In o, int w, int h) {
         return qv::launch(CropKernelRGB, grid(w, h), block, i[0], w, o[0], w, h, 0, 0, 3, 0);
       }},
      {"Pad2DArrayRGBA", 1, 4, 1, 4, 4,
       [=](In i, In o, int w, int h) {
         return qv::launch(Pad2DArrayRGBA, grid(w, h), block, i[0], o[0], h, w, w, 4, 0, 0);
       }},
      {"Pad2DArrayRGB", 1, 3, 1, 3, 3,
       [=](In i, In o, int w, int h) {
         return qv::launch(Pad2DArrayRGB, grid(w, h), block, i[0], o[0], h, w, w, 3, 0, 0);
       }},
  };
}

// Every buffer has room for the whole 64 x 64 grid of a 33 x 33 launch, so a
// thread that ignored the bounds test would write inside it and be seen.
constexpr int kRoomPixels = 64 * 64 + 64;

TEST(LayoutLaunchGuards, KernelsWriteTheirImageExactlyAndEmptyImagesNothing) {
  struct Size { int w, h; };
  for (const GuardCase& c : guardCases()) {
    for (Size size : {Size{33, 33}, Size{0, 9}, Size{9, 0}, Size{1, 40}}) {
      SCOPED_TRACE(c.name + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
      std::vector<std::unique_ptr<DeviceBuffer>> in, out;
      std::vector<float*> inPtrs, outPtrs;
      for (int k = 0; k < c.inputs; ++k) {
        std::vector<float> values(kRoomPixels * c.inStride);
        for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5f + 0.001f * static_cast<float>(i + k);
        in.push_back(std::make_unique<DeviceBuffer>(values));
        inPtrs.push_back(in.back()->get());
      }
      for (int k = 0; k < c.outputs; ++k) {
        out.push_back(std::make_unique<DeviceBuffer>(kRoomPixels * c.outStride));
        outPtrs.push_back(out.back()->get());
      }
      const cudaError_t status = c.launch(inPtrs, outPtrs, size.w, size.h);
      const int pixels = size.w * size.h;
      if (pixels == 0) {
        EXPECT_NE(status, cudaSuccess);
        cudaGetLastError();
      } else {
        EXPECT_EQ(status, cudaSuccess);
      }
      for (int k = 0; k < c.outputs; ++k) {
        const std::vector<float> values = out[k]->read();
        int wrong = 0;
        for (size_t i = 0; i < values.size(); ++i) {
          const int pixel = static_cast<int>(i) / c.outStride, channel = static_cast<int>(i) % c.outStride;
          const bool written = pixel < pixels && channel < c.outWritten;
          wrong += written == std::isnan(values[i]);
        }
        EXPECT_EQ(wrong, 0) << "output " << k;
      }
    }
  }
}

TEST(LayoutLaunchGuards, InPlaceYCoCgTouchesOnlyItsImage) {
  const int w = 33, h = 33;
  std::vector<float> plane(kRoomPixels, kNaN);
  std::fill(plane.begin(), plane.begin() + w * h, 1.0f);
  DeviceBuffer p0(plane), p1(plane), p2(plane);
  ASSERT_EQ(qv::launch(RGB_RGB_Kernel_Y, qv::pixelGrid(w, h), qv::pixelBlock(), w, h, p0.get(), p1.get(), p2.get()),
            cudaSuccess);
  const std::vector<float> y = p0.read(), co = p1.read(), cg = p2.read();
  for (int i = 0; i < kRoomPixels; ++i) {
    if (i < w * h) {
      ASSERT_EQ(y[i], 1.0f) << i;
      ASSERT_EQ(co[i], 0.0f) << i;
      ASSERT_EQ(cg[i], 0.0f) << i;
    } else {
      ASSERT_TRUE(std::isnan(y[i]) && std::isnan(co[i]) && std::isnan(cg[i])) << i;
    }
  }
  EXPECT_NE(qv::launch(RGB_RGB_Kernel_Y, qv::pixelGrid(0, h), qv::pixelBlock(), 0, h, p0.get(), p1.get(), p2.get()),
            cudaSuccess);
  cudaGetLastError();
  EXPECT_EQ(p1.read()[0], 0.0f);
}

// ---- Moves between layouts ---------------------------------------------------

// Values that must pass bit for bit: specials, signed zero, out of range.
std::vector<float> awkwardValues(size_t count) {
  const float specials[] = {kNaN, kInf, -kInf, -0.0f, 0.0f, -3.5f, 7.25f, FLT_MIN, FLT_MAX, 0.18f, 1.0f};
  std::vector<float> values(count);
  for (size_t i = 0; i < count; ++i) {
    values[i] = specials[i % 11];
    if (std::isfinite(values[i]) && values[i] != 0.0f) values[i] += 0.01f * static_cast<float>(i);  // all distinct
  }
  return values;
}

void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  int wrong = 0;
  for (size_t i = 0; i < actual.size(); ++i) wrong += !sameBits(actual[i], expected[i]);
  EXPECT_EQ(wrong, 0) << what;
}

TEST(LayoutMoves, WideningSetsAlphaToZeroAndNarrowingGivesTheImageBack) {
  const int w = 7, h = 5;
  const std::vector<float> rgb = awkwardValues(w * h * 3);
  DeviceBuffer src(rgb), rgba(w * h * 4), back(w * h * 3);
  ASSERT_EQ(qv::launch(RGB_RGBA_Kernel, qv::pixelGrid(w, h), qv::pixelBlock(), src.get(), rgba.get(), w, h), cudaSuccess);
  ASSERT_EQ(qv::launch(RGBA_RGB_Kernel, qv::pixelGrid(w, h), qv::pixelBlock(), rgba.get(), back.get(), w, h), cudaSuccess);
  const std::vector<float> wide = rgba.read();
  for (int p = 0; p < w * h; ++p) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(wide[p * 4 + k], rgb[p * 3 + k])) << p;
    ASSERT_TRUE(sameBits(wide[p * 4 + 3], 0.0f)) << "alpha of pixel " << p << " is " << wide[p * 4 + 3];
  }
  expectSameBits(back.read(), rgb, "narrowed");
}

TEST(LayoutMoves, SplitThenMergeIsTheIdentityWithAlphaCarried) {
  const int w = 35, h = 3, n = w * h;
  const dim3 grid = qv::pixelGrid(w, h), block = qv::pixelBlock();
  const std::vector<float> rgba = awkwardValues(n * 4);
  DeviceBuffer src(rgba), r(n), g(n), b(n), a(n), merged(n * 4);
  ASSERT_EQ(qv::launch(src_RGBA_Kernel, grid, block, w, h, src.get(), r.get(), g.get(), b.get(), a.get()), cudaSuccess);
  ASSERT_EQ(qv::launch(RGBA_src_Kernel, grid, block, w, h, merged.get(), r.get(), g.get(), b.get(), a.get()), cudaSuccess);
  expectSameBits(merged.read(), rgba, "RGBA split and merge");
  std::vector<float> alpha(n);
  for (int p = 0; p < n; ++p) alpha[p] = rgba[p * 4 + 3];
  expectSameBits(a.read(), alpha, "alpha plane");

  // Three-channel images, and the first three floats of wider pixels.
  const std::vector<float> rgb = awkwardValues(n * 3);
  DeviceBuffer src3(rgb), merged3(n * 3);
  ASSERT_EQ(qv::launch(src_RGB_Kernel, grid, block, w, h, src3.get(), r.get(), g.get(), b.get()), cudaSuccess);
  ASSERT_EQ(qv::launch(RGB_src_Kernel, grid, block, w, h, merged3.get(), r.get(), g.get(), b.get()), cudaSuccess);
  expectSameBits(merged3.read(), rgb, "RGB split and merge");
  for (int channels : {3, 4}) {
    const DeviceBuffer& from = channels == 3 ? src3 : src;
    const std::vector<float>& pixels = channels == 3 ? rgb : rgba;
    ASSERT_EQ(qv::launch(src_RGBA_Kernel_RGB, grid, block, w, h, from.get(), r.get(), g.get(), b.get(), channels),
              cudaSuccess);
    const std::vector<float> planes[3] = {r.read(), g.read(), b.read()};
    for (int p = 0; p < n; ++p)
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(planes[k][p], pixels[p * channels + k])) << channels << " " << p;
  }
}

TEST(LayoutMoves, CopyYMovesOneFloatBetweenChannelsOfAPixel) {
  const int w = 9, h = 4, n = w * h;
  std::vector<float> pixels(n * 4);
  for (int i = 0; i < n * 4; ++i) pixels[i] = static_cast<float>(i);
  DeviceBuffer buffer(pixels);
  // Fourth float into the third, as most launches do, then back the other way.
  ASSERT_EQ(qv::launch(CopyY, qv::pixelGrid(w, h), qv::pixelBlock(), buffer.get() + 3, buffer.get() + 2, w, h, 4),
            cudaSuccess);
  std::vector<float> expected = pixels;
  for (int p = 0; p < n; ++p) expected[p * 4 + 2] = pixels[p * 4 + 3];
  expectSameBits(buffer.read(), expected, "third from fourth");

  buffer.write(pixels);
  ASSERT_EQ(qv::launch(CopyY, qv::pixelGrid(w, h), qv::pixelBlock(), buffer.get() + 2, buffer.get() + 3, w, h, 4),
            cudaSuccess);
  expected = pixels;
  for (int p = 0; p < n; ++p) expected[p * 4 + 3] = pixels[p * 4 + 2];
  expectSameBits(buffer.read(), expected, "fourth from third");
}

// ---- YCoCg ------------------------------------------------------------------------

TEST(LayoutYCoCg, PrimariesGiveTheExactWeights) {
  struct Case { float r, g, b, y, co, cg; };
  const Case cases[] = {{1, 0, 0, 0.25f, 0.5f, -0.25f},
                        {0, 1, 0, 0.5f, 0.0f, 0.5f},
                        {0, 0, 1, 0.25f, -0.5f, -0.25f},
                        {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
                        {2, -1, 4, 1.0f, -1.0f, -2.0f}};
  const int n = 5;
  std::vector<float> r(n), g(n), b(n);
  for (int i = 0; i < n; ++i) r[i] = cases[i].r, g[i] = cases[i].g, b[i] = cases[i].b;
  DeviceBuffer p0(r), p1(g), p2(b);
  ASSERT_EQ(qv::launch(RGB_RGB_Kernel_Y, qv::pixelGrid(n, 1), qv::pixelBlock(), n, 1, p0.get(), p1.get(), p2.get()),
            cudaSuccess);
  const std::vector<float> y = p0.read(), co = p1.read(), cg = p2.read();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(y[i], cases[i].y) << i;
    EXPECT_EQ(co[i], cases[i].co) << i;
    EXPECT_EQ(cg[i], cases[i].cg) << i;
  }
}

TEST(LayoutYCoCg, ForwardThenInverseReturnsRgbWithinRounding) {
  const int w = 40, h = 30, n = w * h;
  const dim3 grid = qv::pixelGrid(w, h), block = qv::pixelBlock();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> value(-2.0f, 50.0f);
  std::vector<float> r(n), g(n), b(n), alpha(n);
  for (int i = 0; i < n; ++i) {
    r[i] = value(rng), g[i] = value(rng), b[i] = value(rng), alpha[i] = value(rng);
    if (i % 7 == 0) r[i] *= 1e-4f;  // widely different magnitudes in one pixel
  }
  DeviceBuffer p0(r), p1(g), p2(b), a(alpha), rgb(n * 3), rgba(n * 4);
  ASSERT_EQ(qv::launch(RGB_RGB_Kernel_Y, grid, block, w, h, p0.get(), p1.get(), p2.get()), cudaSuccess);
  ASSERT_EQ(qv::launch(Y_RGB_src_Kernel, grid, block, w, h, rgb.get(), p0.get(), p1.get(), p2.get()), cudaSuccess);
  ASSERT_EQ(qv::launch(Y_RGBA_src_Kernel, grid, block, w, h, rgba.get(), p0.get(), p1.get(), p2.get(), a.get()),
            cudaSuccess);
  const std::vector<float> three = rgb.read(), four = rgba.read();
  for (int i = 0; i < n; ++i) {
    const float original[3] = {r[i], g[i], b[i]};
    const float scale = std::max({std::fabs(r[i]), std::fabs(g[i]), std::fabs(b[i])});
    for (int k = 0; k < 3; ++k) {
      ASSERT_NEAR(three[i * 3 + k], original[k], 4.0f * FLT_EPSILON * scale) << i << " " << k;
      ASSERT_TRUE(sameBits(four[i * 4 + k], three[i * 3 + k])) << i << " " << k;
    }
    ASSERT_TRUE(sameBits(four[i * 4 + 3], alpha[i])) << i;
  }
}

// ---- Crop and pad --------------------------------------------------------------------

TEST(LayoutWindows, OriginsAreRoundedAsSpecifiedAndClampedIntoTheFrame) {
  struct Case { int outer, inner; float field; int origin; };
  const Case cases[] = {
      {2, 1, 0.5f, 0},   {2, 1, 1.0f, 1},    {2, 1, 0.0f, 0},    {1920, 1280, 0.5f, 320}, {10, 4, 0.25f, 1},
      {10, 4, 0.3f, 2},  {10, 4, 1.5f, 6},   {10, 4, -0.5f, 0},  {10, 4, kNaN, 0},        {10, 4, kInf, 6},
      {10, 4, -kInf, 0}, {10, 10, 0.7f, 0},  {4, 10, 0.5f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(qv::colour::windowOrigin(c.outer, c.inner, c.field), c.origin)
        << c.outer << " " << c.inner << " " << c.field;
}

std::vector<float> numbered(int count) {
  std::vector<float> values(count);
  for (int i = 0; i < count; ++i) values[i] = static_cast<float>(i + 1);
  return values;
}

TEST(LayoutWindows, CropReadsTheWindowAtTheClampedOrigin) {
  const int sw = 6, sh = 5, w = 3, h = 2;
  const std::vector<float> image = numbered(sw * sh * 4);
  DeviceBuffer src(image), dst(w * h * 4);
  struct Case { float fx, fy; int ox, oy; };
  for (Case c : {Case{0.5f, 1.0f, 1, 3}, Case{0.0f, 0.0f, 0, 0}, Case{3.0f, -2.0f, 3, 0}}) {
    ASSERT_EQ(qv::colour::launchCropRGBA(src.get(), sw, sh, dst.get(), w, h, c.fx, c.fy, 4, 7), cudaSuccess);
    const std::vector<float> out = dst.read();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(out[(y * w + x) * 4 + k], image[((y + c.oy) * sw + x + c.ox) * 4 + k]) << c.fx << " " << c.fy;
  }
  // Equal sizes: a plain copy.
  DeviceBuffer whole(sw * sh * 4);
  ASSERT_EQ(qv::colour::launchCropRGBA(src.get(), sw, sh, whole.get(), sw, sh, 0.5f, 0.5f, 4, 0), cudaSuccess);
  expectSameBits(whole.read(), image, "crop of the whole image");
  // A window larger than the source is refused and nothing is written.
  DeviceBuffer big((sw + 1) * sh * 4);
  EXPECT_EQ(qv::colour::launchCropRGBA(src.get(), sw, sh, big.get(), sw + 1, sh, 0.5f, 0.5f, 4, 0), cudaErrorInvalidValue);
  for (float v : big.read()) ASSERT_TRUE(std::isnan(v));
}

TEST(LayoutWindows, PadOfOnePixelIntoTwoByTwoLandsAtTheOffsetWithAZeroBorder) {
  struct Case { float field; int x, y; };
  const Case cases[] = {{0.5f, 0, 0}, {1.0f, 1, 1}, {0.0f, 0, 0}, {2.0f, 1, 1}, {-1.0f, 0, 0}, {kNaN, 0, 0}};
  const std::vector<float> pixel = {0.25f, 0.5f, 0.75f, 1.0f};
  DeviceBuffer src(pixel);
  for (const Case& c : cases) {
    DeviceBuffer frame(2 * 2 * 4);  // NaN until the pad clears it
    ASSERT_EQ(qv::colour::launchPadRGBA(src.get(), frame.get(), 1, 1, 2, 2, c.field, c.field, 4), cudaSuccess);
    const std::vector<float> out = frame.read();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 4; ++k) {
          const float expected = (x == c.x && y == c.y) ? pixel[k] : 0.0f;
          ASSERT_TRUE(sameBits(out[(y * 2 + x) * 4 + k], expected)) << "field " << c.field << " pixel " << x << "," << y;
        }
  }
  // An image larger than the frame is refused and the frame left as it was.
  DeviceBuffer frame(2 * 2 * 4);
  EXPECT_EQ(qv::colour::launchPadRGBA(src.get(), frame.get(), 3, 1, 2, 2, 0.5f, 0.5f, 4), cudaErrorInvalidValue);
  for (float v : frame.read()) ASSERT_TRUE(std::isnan(v));
}

TEST(LayoutWindows, PadPlacesALargerImageAndLeavesTheBorderZero) {
  const int w = 3, h = 2, fw = 6, fh = 5, ox = 1, oy = 2;  // fields 0.5 and 0.7
  const std::vector<float> image = numbered(w * h * 4);
  DeviceBuffer src(image), frame(fw * fh * 4);
  ASSERT_EQ(qv::colour::launchPadRGBA(src.get(), frame.get(), w, h, fw, fh, 0.5f, 0.7f, 4), cudaSuccess);
  const std::vector<float> out = frame.read();
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const bool inside = x >= ox && x < ox + w && y >= oy && y < oy + h;
      for (int k = 0; k < 4; ++k) {
        const float expected = inside ? image[((y - oy) * w + x - ox) * 4 + k] : 0.0f;
        ASSERT_EQ(out[(y * fw + x) * 4 + k], expected) << x << "," << y << " channel " << k;
      }
    }
}

// The RGBA crop and pad take a pixel stride; with three floats a pixel they
// copy three, so a pixel never spills into its neighbour or past the image.
TEST(LayoutWindows, ThreeChannelWindowsCopyThreeFloatsAPixel) {
  const int sw = 5, sh = 4, w = 3, h = 3, ox = 2, oy = 1;
  const std::vector<float> image = numbered(sw * sh * 3);
  for (auto kernel : {CropKernelRGBA, CropKernelRGB}) {
    DeviceBuffer src(image), dst(w * h * 3 + 8);
    ASSERT_EQ(qv::launch(kernel, qv::pixelGrid(w, h), qv::pixelBlock(), src.get(), sw, dst.get(), w, h, ox, oy, 3, 0),
              cudaSuccess);
    const std::vector<float> out = dst.read();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(out[(y * w + x) * 3 + k], image[((y + oy) * sw + x + ox) * 3 + k]);
    for (int i = w * h * 3; i < w * h * 3 + 8; ++i) ASSERT_TRUE(std::isnan(out[i])) << "crop wrote past the image";
  }
  const std::vector<float> small = numbered(w * h * 3);
  for (auto kernel : {Pad2DArrayRGBA, Pad2DArrayRGB}) {
    DeviceBuffer src(small), frame(sw * sh * 3 + 8);
    ASSERT_EQ(qv::launch(kernel, qv::pixelGrid(w, h), qv::pixelBlock(), src.get(), frame.get(), h, w, sw, 3, ox, oy),
              cudaSuccess);
    const std::vector<float> out = frame.read();
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const bool inside = x >= ox && x < ox + w && y >= oy && y < oy + h;
        for (int k = 0; k < 3; ++k) {
          const float v = out[(y * sw + x) * 3 + k];
          if (inside) ASSERT_EQ(v, small[((y - oy) * w + x - ox) * 3 + k]);
          else ASSERT_TRUE(std::isnan(v)) << "pad wrote outside its window at " << x << "," << y;
        }
      }
    for (int i = sw * sh * 3; i < sw * sh * 3 + 8; ++i) ASSERT_TRUE(std::isnan(out[i]));
  }
}

}  // namespace
