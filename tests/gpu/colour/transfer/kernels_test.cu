// The transfer kernels on the cpu back-end: each kernel against the host
// maths of the form it carries, its layout (in place, in/out, crop window,
// planes, YCoCg planes), alpha, the identity options, and the bounds of the
// launch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/colour/soft_clip.h"
#include "gpu/colour/transfer.h"
#include "gpu/colour/transfer_launch.h"
#include "published_curves.h"
#include "tests/gpu/device_buffer.h"

namespace {

using namespace qv::colour;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

constexpr int kW = 37, kH = 5, kN = kW * kH;  // one partial block column
constexpr int kGuard = 8;                      // sentinel floats after every image

// Code values in (0, 1) and a few awkward ones; alpha a recognisable ramp.
std::vector<float> rgbaImage(int channels, float lo = 0.02f, float hi = 0.98f) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(kN * channels + kGuard, 1234.5f);
  for (int i = 0; i < kN; ++i) {
    for (int k = 0; k < 3; ++k) v[i * channels + k] = u(rng);
    if (channels == 4) v[i * channels + 3] = 0.001f * i;
  }
  return v;
}

float3 pixel(const std::vector<float>& v, int i, int channels) {
  return make_float3(v[i * channels], v[i * channels + 1], v[i * channels + 2]);
}

void expectPixel(const std::vector<float>& got, int i, int channels, float3 want, const std::string& what) {
  EXPECT_NEAR(got[i * channels], want.x, 1e-6f * std::max(1.0f, std::fabs(want.x))) << what << " pixel " << i;
  EXPECT_NEAR(got[i * channels + 1], want.y, 1e-6f * std::max(1.0f, std::fabs(want.y))) << what << " pixel " << i;
  EXPECT_NEAR(got[i * channels + 2], want.z, 1e-6f * std::max(1.0f, std::fabs(want.z))) << what << " pixel " << i;
}

void expectGuardUntouched(const std::vector<float>& v, std::size_t imageFloats) {
  for (std::size_t i = imageFloats; i < v.size(); ++i) EXPECT_EQ(v[i], 1234.5f) << "float " << i << " past the image";
}

// ---------------------------------------------------------------------------
// Interleaved kernels against their forms.

struct InterleavedCase {
  std::string name;
  int channels;
  bool inPlace;
  bool copiesAlpha;
  std::function<cudaError_t(const float* src, float* dst, int curve)> launch;
  std::function<float3(float3, int curve)> expected;
};
void PrintTo(const InterleavedCase& c, std::ostream* os) { *os << c.name; }

constexpr float kHc = 0.6f, kHr = 3.0f, kSf = 0.8f, kSr = -0.5f;

template <unsigned Form>
std::function<float3(float3, int)> decodeWith() {
  return [](float3 c, int curve) { return transferToLinear<Form>(c, curve); };
}
template <unsigned Form>
std::function<float3(float3, int)> clipDecodeWith() {
  return [](float3 c, int curve) { return transferToLinear<Form>(softClip(c, kHc, kHr, kSf, kSr), curve); };
}
template <unsigned Form>
std::function<float3(float3, int)> encodeWith() {
  return [](float3 c, int curve) { return transferToLog<Form>(c, curve); };
}

std::vector<InterleavedCase> interleavedCases() {
  constexpr unsigned kInPlaceDecode = kDecode46 | kPLogLinIdentity | kPqSaturateInput;
  constexpr unsigned kCropDecode = kDecode46 | kPLogLinIdentity;
  constexpr unsigned kInPlaceEncode = kEncode46 | kPLogLinIdentity | kPqSaturateResult;
  constexpr unsigned kInOutEncode = kEncode46 | kPqSaturateResult;
  return {
      {"To_Linear_Kernel_RGBA", 4, true, false,
       [](const float*, float* d, int c) { return qv::colour::To_Linear_Kernel_RGBA(d, kW, kH, 4, c); }, decodeWith<kInPlaceDecode>()},
      {"To_Linear_Kernel_RGBA_in_out", 4, false, true,
       [](const float* s, float* d, int c) { return qv::colour::To_Linear_Kernel_RGBA_in_out(s, d, kW, kH, 4, c); },
       decodeWith<kDecode46>()},
      {"To_Linear_Kernel_RGB_in_out", 3, false, false,
       [](const float* s, float* d, int c) { return qv::colour::To_Linear_Kernel_RGB_in_out(s, d, kW, kH, 3, c); },
       decodeWith<kDecode46>()},
      {"CropKernelRGBA_To_Linear_Kernel", 4, false, true,
       [](const float* s, float* d, int c) { return qv::colour::CropKernelRGBA_To_Linear_Kernel(s, kW, d, kW, kH, 0, 0, 4, c); },
       decodeWith<kCropDecode>()},
      {"CropKernelRGB_To_Linear_Kernel", 3, false, false,
       [](const float* s, float* d, int c) { return qv::colour::CropKernelRGB_To_Linear_Kernel(s, kW, d, kW, kH, 0, 0, 3, c); },
       decodeWith<kCropDecode>()},
      {"Softclips_CropKernelRGBA_To_Linear_Kernel", 4, false, true,
       [](const float* s, float* d, int c) {
         return qv::colour::Softclips_CropKernelRGBA_To_Linear_Kernel(s, kW, d, kW, kH, 0, 0, 4, c, kHc, kHr, kSf, kSr);
       },
       clipDecodeWith<kDecode46>()},
      {"Softclips_CropKernelRGB_To_Linear_Kernel", 3, false, false,
       [](const float* s, float* d, int c) {
         return qv::colour::Softclips_CropKernelRGB_To_Linear_Kernel(s, kW, d, kW, kH, 0, 0, 3, c, kHc, kHr, kSf, kSr);
       },
       clipDecodeWith<kDecode46>()},
      {"Softclips_To_Linear_Kernel_RGBA_in_out", 4, false, true,
       [](const float* s, float* d, int c) {
         return qv::colour::Softclips_To_Linear_Kernel_RGBA_in_out(s, d, kW, kH, 4, c, kHc, kHr, kSf, kSr);
       },
       clipDecodeWith<kDecode46>()},
      {"Softclips_To_Linear_Kernel_RGB_in_out", 3, false, false,
       [](const float* s, float* d, int c) {
         return qv::colour::Softclips_To_Linear_Kernel_RGB_in_out(s, d, kW, kH, 3, c, kHc, kHr, kSf, kSr);
       },
       clipDecodeWith<kDecode46>()},
      {"To_Log_Kernel", 4, true, false, [](const float*, float* d, int c) { return qv::colour::To_Log_Kernel(d, kW, kH, 4, c); },
       encodeWith<kInPlaceEncode>()},
      {"To_Log_Kernel_RGB", 3, true, false,
       [](const float*, float* d, int c) { return qv::colour::To_Log_Kernel_RGB(d, kW, kH, 3, c); }, encodeWith<kInPlaceEncode>()},
      {"To_Log_Kernel_in_out", 4, false, true,
       [](const float* s, float* d, int c) { return qv::colour::To_Log_Kernel_in_out(s, d, kW, kH, 4, c); },
       encodeWith<kInOutEncode>()},
      {"To_Log_Kernel_RGB_in_out", 3, false, false,
       [](const float* s, float* d, int c) { return qv::colour::To_Log_Kernel_RGB_in_out(s, d, kW, kH, 3, c); },
       encodeWith<kInOutEncode>()},
      {"Clip_min_max", 4, true, false, [](const float*, float* d, int c) { return qv::colour::Clip_min_max(d, kW, kH, 4, c); },
       [](float3 v, int c) { return make_float3(clipMinMax(v.x, c), clipMinMax(v.y, c), clipMinMax(v.z, c)); }},
  };
}

class InterleavedKernel : public ::testing::TestWithParam<InterleavedCase> {};

// Every option of the 49, on inputs that also reach beyond the code range.
TEST_P(InterleavedKernel, EveryOptionMatchesItsFormAndKeepsAlpha) {
  const InterleavedCase& k = GetParam();
  const std::vector<float> in = rgbaImage(k.channels, -0.1f, 1.3f);
  for (int curve = 0; curve < 49; ++curve) {
    DeviceBuffer src(in), dst(in.size(), 1234.5f);
    ASSERT_EQ(k.launch(src.get(), k.inPlace ? src.get() : dst.get(), curve), cudaSuccess);
    const std::vector<float> out = k.inPlace ? src.read() : dst.read();
    for (int i = 0; i < kN; ++i) {
      const float3 want = k.expected(pixel(in, i, k.channels), curve);
      const float3 got = pixel(out, i, k.channels);
      for (auto [g, w] : {std::pair{got.x, want.x}, {got.y, want.y}, {got.z, want.z}}) {
        if (std::isnan(w)) {
          EXPECT_TRUE(std::isnan(g)) << k.name << " curve " << curve << " pixel " << i;
        } else {
          EXPECT_NEAR(g, w, 1e-6f * std::max(1.0f, std::fabs(w))) << k.name << " curve " << curve << " pixel " << i;
        }
      }
      if (k.channels == 4) {
        EXPECT_TRUE(sameBits(out[i * 4 + 3], in[i * 4 + 3])) << k.name << " alpha of pixel " << i;
      }
    }
    expectGuardUntouched(out, static_cast<std::size_t>(kN) * k.channels);
  }
}

INSTANTIATE_TEST_SUITE_P(Transfer, InterleavedKernel, ::testing::ValuesIn(interleavedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(TransferKernels, InPlaceIdentityOptionsLeaveTheImageBitIdentical) {
  std::vector<float> in = rgbaImage(4);
  const float awkward[] = {kNaN, -std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, 700.0f, -3.0f};
  for (int i = 0; i < 6; ++i) in[i * 4 + i % 3] = awkward[i];
  for (int curve : {0, 3, 4, 5, 30}) {
    DeviceBuffer image(in);
    ASSERT_EQ(qv::colour::To_Linear_Kernel_RGBA(image.get(), kW, kH, 4, curve), cudaSuccess);
    ASSERT_EQ(qv::colour::To_Log_Kernel(image.get(), kW, kH, 4, curve), cudaSuccess);
    const std::vector<float> out = image.read();
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(sameBits(out[i], in[i])) << "curve " << curve << " float " << i;
  }
  // with a separate output index 3 is PLogLin
  DeviceBuffer src(in), dst(in.size());
  ASSERT_EQ(qv::colour::To_Log_Kernel_in_out(src.get(), dst.get(), kW, kH, 4, 3), cudaSuccess);
  const std::vector<float> out = dst.read();
  EXPECT_NEAR(out[10 * 4], transferToLog<kEncode46>(pixel(in, 10, 4), 3).x, 1e-7f);
  EXPECT_NE(out[10 * 4], in[10 * 4]);
}

TEST(TransferKernels, NeutralSoftClipEqualsThePlainDecodeExceptPlogLinInTheCrop) {
  const std::vector<float> in = rgbaImage(4);
  for (int curve : {1, 2, 3, 11, 15, 47}) {
    DeviceBuffer src(in), plain(in.size()), clipped(in.size());
    ASSERT_EQ(qv::colour::CropKernelRGBA_To_Linear_Kernel(src.get(), kW, plain.get(), kW, kH, 0, 0, 4, curve), cudaSuccess);
    ASSERT_EQ(qv::colour::Softclips_CropKernelRGBA_To_Linear_Kernel(src.get(), kW, clipped.get(), kW, kH, 0, 0, 4, curve, 1.0f,
                                                        1.0f, 0.0f, 0.0f),
              cudaSuccess);
    const std::vector<float> a = plain.read(), b = clipped.read();
    for (int i = 0; i < kN * 4; ++i) {
      if (curve == 3 && i % 4 != 3) {
        EXPECT_EQ(a[i], in[i]);  // the plain crop kernel takes PLogLin as an identity
        EXPECT_NEAR(b[i], transferToLinear<kDecode46>(make_float3(in[i], in[i], in[i]), 3).x, 1e-6f);
      } else {
        EXPECT_NEAR(a[i], b[i], 2e-6f * std::max(1.0f, std::fabs(a[i]))) << "curve " << curve << " float " << i;
      }
    }
  }
}

TEST(TransferKernels, CropKernelsReadTheirWindow) {
  // a 50 x 9 source whose pixels hold their own coordinates as codes
  const int sw = 50, sh = 9, w = 7, h = 3, ox = 41, oy = 6;
  std::vector<float> src(sw * sh * 4);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      float* p = &src[(y * sw + x) * 4];
      p[0] = x / 100.0f;
      p[1] = y / 100.0f;
      p[2] = 0.5f;
      p[3] = static_cast<float>(y * sw + x);
    }
  DeviceBuffer s(src), d(w * h * 4);
  ASSERT_EQ(qv::colour::CropKernelRGBA_To_Linear_Kernel(s.get(), sw, d.get(), w, h, ox, oy, 4, 0), cudaSuccess);
  const std::vector<float> out = d.read();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = &out[(y * w + x) * 4];
      EXPECT_EQ(p[0], (x + ox) / 100.0f);
      EXPECT_EQ(p[1], (y + oy) / 100.0f);
      EXPECT_EQ(p[3], static_cast<float>((y + oy) * sw + x + ox));
    }
}

// ---------------------------------------------------------------------------
// Planar kernels.

struct Planes {
  DeviceBuffer r{kN + kGuard, 1234.5f}, g{kN + kGuard, 1234.5f}, b{kN + kGuard, 1234.5f}, a{kN + kGuard, 1234.5f};
};

TEST(TransferKernels, ToLogPlanesEncodeEachChannelIntoItsPlane) {
  const std::vector<float> in = rgbaImage(4, 0.001f, 2.0f);
  for (int curve : {0, 13, 14, 9, 42, 47}) {
    DeviceBuffer src(in);
    Planes p;
    ASSERT_EQ(qv::colour::To_Log_RGBA_Kernel(src.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, curve), cudaSuccess);
    const auto r = p.r.read(), g = p.g.read(), b = p.b.read(), a = p.a.read();
    for (int i = 0; i < kN; ++i) {
      const float3 want = transferToLog<kEncode49>(pixel(in, i, 4), curve);
      EXPECT_EQ(r[i], want.x) << curve;
      EXPECT_EQ(g[i], want.y) << curve;
      EXPECT_EQ(b[i], want.z) << curve;
      EXPECT_EQ(a[i], in[i * 4 + 3]);
      if (curve == 0) EXPECT_EQ(r[i], in[i * 4]);
      if (curve == 14) EXPECT_NEAR(g[i], published::tlogEncode(in[i * 4 + 1]), 2e-6f);  // its own channel
    }
    for (const auto* plane : {&r, &g, &b, &a}) expectGuardUntouched(*plane, kN);
  }
}

TEST(TransferKernels, LogC4PlanesRoundTrip) {
  std::vector<float> in = rgbaImage(4, 0.0f, 469.8f);
  in[0] = 469.8f;
  in[1] = 0.0f;
  DeviceBuffer src(in), back(in.size(), 1234.5f);
  Planes p;
  ASSERT_EQ(qv::colour::Linear_to_RGBA_log(src.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4), cudaSuccess);
  const auto r = p.r.read(), g = p.g.read();
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_EQ(g[0], 0.092864126f);
  ASSERT_EQ(qv::colour::Log_RGBA_to_Linear_src_Kernel(back.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4),
            cudaSuccess);
  const auto out = back.read();
  EXPECT_NEAR(out[0], 469.8f, 469.8f * 2e-6f);
  for (int i = 0; i < kN * 4; ++i) EXPECT_NEAR(out[i], in[i], 2.5e-6f * std::fabs(in[i]) + 1e-8f) << i;
  expectGuardUntouched(out, kN * 4);

  // three planes, into three floats a pixel
  const std::vector<float> in3 = rgbaImage(3, 0.0f, 100.0f);
  DeviceBuffer src3(in3), back3(in3.size(), 1234.5f);
  Planes q;
  ASSERT_EQ(qv::colour::Linear_to_RGB_log(src3.get(), q.r.get(), q.g.get(), q.b.get(), kW, kH, 3), cudaSuccess);
  ASSERT_EQ(qv::colour::Log_RGB_to_Linear_src_Kernel(back3.get(), q.r.get(), q.g.get(), q.b.get(), kW, kH, 3), cudaSuccess);
  const auto out3 = back3.read();
  for (int i = 0; i < kN * 3; ++i) EXPECT_NEAR(out3[i], in3[i], 2.5e-6f * std::fabs(in3[i]) + 1e-8f) << i;
  expectGuardUntouched(out3, kN * 3);
  expectGuardUntouched(q.a.read(), 0);  // no alpha plane written
}

TEST(TransferKernels, SoftClipToLogPlanes) {
  const std::vector<float> in = rgbaImage(4, -0.5f, 20.0f);
  DeviceBuffer src(in);
  Planes p, q;
  ASSERT_EQ(qv::colour::Linear_soft_clip_to_Log_RGBA(src.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 4, kHc, kHr,
                                         kSf, kSr),
            cudaSuccess);
  ASSERT_EQ(qv::colour::Linear_soft_clip_to_Log_RGB(src.get(), q.r.get(), q.g.get(), q.b.get(), kW, kH, 4, kHc, kHr, kSf, kSr),
            cudaSuccess);
  const auto r = p.r.read(), b = p.b.read(), a = p.a.read(), r3 = q.r.read(), a3 = q.a.read();
  for (int i = 0; i < kN; ++i) {
    const float3 c = softClip(pixel(in, i, 4), kHc, kHr, kSf, kSr);
    EXPECT_EQ(r[i], logC4Encode(c.x));
    EXPECT_EQ(b[i], logC4Encode(c.z));
    EXPECT_EQ(a[i], in[i * 4 + 3]);
    EXPECT_EQ(r3[i], r[i]);
    EXPECT_EQ(a3[i], 1234.5f);
  }
}

TEST(TransferKernels, YCoCgPlanesDecodeToGreyWithoutChroma) {
  std::vector<float> y(kN), zero(kN, 0.0f), alpha(kN);
  for (int i = 0; i < kN; ++i) {
    y[i] = 0.1f + 0.9f * i / kN;
    alpha[i] = 0.5f * i;
  }
  DeviceBuffer Y(y), Co(zero), Cg(zero), A(alpha), dst(kN * 4 + kGuard, 1234.5f), dst3(kN * 3 + kGuard, 1234.5f);
  ASSERT_EQ(qv::colour::Y_Log_RGBA_to_Linear_src_Kernel(dst.get(), Y.get(), Co.get(), Cg.get(), A.get(), kW, kH, 4), cudaSuccess);
  ASSERT_EQ(qv::colour::Y_Log_RGB_to_Linear_src_Kernel(dst3.get(), Y.get(), Co.get(), Cg.get(), kW, kH, 3), cudaSuccess);
  const auto out = dst.read(), out3 = dst3.read();
  for (int i = 0; i < kN; ++i) {
    const float grey = logC4Decode(y[i]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(out[i * 4 + k], grey);
      EXPECT_EQ(out3[i * 3 + k], grey);
    }
    EXPECT_EQ(out[i * 4 + 3], alpha[i]);
  }
  expectGuardUntouched(out, kN * 4);
  expectGuardUntouched(out3, kN * 3);
  // with chroma: R = Y + Co - Cg, G = Y + Cg, B = Y - Co - Cg, each decoded
  std::vector<float> co(kN, 0.05f), cg(kN, -0.02f);
  DeviceBuffer Co2(co), Cg2(cg);
  ASSERT_EQ(qv::colour::Y_Log_RGBA_to_Linear_src_Kernel(dst.get(), Y.get(), Co2.get(), Cg2.get(), A.get(), kW, kH, 4), cudaSuccess);
  const auto chroma = dst.read();
  EXPECT_EQ(chroma[0], logC4Decode(y[0] + 0.05f + 0.02f));
  EXPECT_EQ(chroma[1], logC4Decode(y[0] - 0.02f));
  EXPECT_EQ(chroma[2], logC4Decode(y[0] - 0.05f + 0.02f));
}

TEST(TransferKernels, ClipMinMaxForNLog) {
  std::vector<float> in(4 * 4, 0.5f);
  in[0] = -0.5f;
  in[1] = 2.0f;
  in[2] = kNaN;
  in[3] = -7.0f;  // alpha untouched
  DeviceBuffer image(in);
  ASSERT_EQ(qv::colour::Clip_min_max(image.get(), 2, 2, 4, 10), cudaSuccess);
  const auto out = image.read();
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], -7.0f);
  // the other rows: min with the upper limit first, so NaN takes the upper limit
  EXPECT_EQ(clipMinMax(kNaN, 0), 4.875f);
  EXPECT_EQ(clipMinMax(-9.0f, 4), -8.0f);
  EXPECT_EQ(clipMinMax(2.0f, 6), 1.4679964f);
  EXPECT_EQ(clipMinMax(-1.0f, 7), -0.249136f);
  EXPECT_EQ(clipMinMax(1.5f, 20), 1.125f);
  EXPECT_EQ(clipMinMax(1.5f, 33), 1.5f);
  EXPECT_EQ(clipMinMax(kNaN, 42), 0.0f);
  EXPECT_EQ(clipMinMax(9.0f, 44), 9.0f);
}

// ---------------------------------------------------------------------------
// Launch bounds.

TEST(TransferKernels, EmptyImagesLaunchNothing) {
  const std::vector<float> in = rgbaImage(4);
  DeviceBuffer src(in), dst(in.size(), 1234.5f);
  EXPECT_NE(qv::colour::To_Linear_Kernel_RGBA_in_out(src.get(), dst.get(), 0, kH, 4, 2), cudaSuccess);
  EXPECT_NE(qv::colour::To_Log_Kernel_in_out(src.get(), dst.get(), kW, 0, 4, 2), cudaSuccess);
  cudaGetLastError();
  for (float v : dst.read()) EXPECT_EQ(v, 1234.5f);
}

// An RGBA kernel given three floats a pixel reads and writes only the
// pixel's own three: the fourth float would be the next pixel's red, and
// one float past the image at the last pixel.
TEST(TransferKernels, RgbaKernelsStayInsideThreeFloatPixels) {
  const std::vector<float> in = rgbaImage(3);
  DeviceBuffer src(in), dst(in.size(), 1234.5f);
  ASSERT_EQ(qv::colour::To_Linear_Kernel_RGBA_in_out(src.get(), dst.get(), kW, kH, 3, 2), cudaSuccess);
  ASSERT_EQ(qv::colour::To_Log_Kernel_in_out(dst.get(), dst.get(), kW, kH, 3, 2), cudaSuccess);
  auto out = dst.read();
  expectGuardUntouched(out, kN * 3);
  for (int i = 0; i < kN; ++i) expectPixel(out, i, 3, transferToLog<kEncode46 | kPqSaturateResult>(
                                                            transferToLinear<kDecode46>(pixel(in, i, 3), 2), 2),
                                           "round trip");
  Planes p;
  ASSERT_EQ(qv::colour::To_Log_RGBA_Kernel(src.get(), p.r.get(), p.g.get(), p.b.get(), p.a.get(), kW, kH, 3, 2), cudaSuccess);
  for (float v : p.a.read()) EXPECT_EQ(v, 1234.5f);
}

}  // namespace
