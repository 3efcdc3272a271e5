// Texture objects of the cpu back-end sample as CUDA's: texels at their
// centres, linear filtering with 8-bit fixed-point weights, the address modes
// for element and normalised coordinates, tex1Dfetch over linear memory, and
// arrays filled through a pitched copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "support.h"

namespace {

using qv::test::DeviceArray;
using qv::test::DeviceTest;

__global__ void sample2D(cudaTextureObject_t tex, const float2* at, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = tex2D<float>(tex, at[i].x, at[i].y);
}

__global__ void sample1D(cudaTextureObject_t tex, const float* at, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = tex1D<float>(tex, at[i]);
}

__global__ void fetchFloat(cudaTextureObject_t tex, const int* at, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = tex1Dfetch<float>(tex, at[i]);
}

__global__ void fetchInt(cudaTextureObject_t tex, int at, int* out) { *out = tex1Dfetch<int>(tex, at); }

__global__ void sampleFloat4(cudaTextureObject_t tex, float x, float y, float4* out) { *out = tex2D<float4>(tex, x, y); }

// Each point read twice: through the direct reads (qv::textureRead2D,
// qv::textureFetch) and through tex2D / tex1Dfetch.
__global__ void readBoth2D(cudaTextureObject_t tex, const float2* at, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  out[2 * i] = qv::textureRead2D<float>(tex, at[i].x, at[i].y);
  out[2 * i + 1] = tex2D<float>(tex, at[i].x, at[i].y);
}

__global__ void fetchBoth(cudaTextureObject_t tex, const int* at, float* out, int n) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  out[2 * i] = qv::textureFetch<float>(tex, at[i]);
  out[2 * i + 1] = tex1Dfetch<float>(tex, at[i]);
}

// A CUDA array of one float channel with a texture object on it; released on
// every path.
class ArrayTexture {
 public:
  ArrayTexture(const std::vector<float>& texels, int width, int height, const cudaTextureDesc& desc) {
    const cudaChannelFormatDesc format = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    EXPECT_EQ(cudaMallocArray(&array_, &format, width, height, 0), cudaSuccess);
    const std::size_t rowBytes = width * sizeof(float);
    EXPECT_EQ(cudaMemcpy2DToArray(array_, 0, 0, texels.data(), rowBytes, rowBytes, height > 0 ? height : 1,
                                  cudaMemcpyDefault),
              cudaSuccess);
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array_;
    EXPECT_EQ(cudaCreateTextureObject(&texture_, &resource, &desc, nullptr), cudaSuccess);
  }
  ~ArrayTexture() {
    cudaDestroyTextureObject(texture_);
    cudaFreeArray(array_);
  }
  ArrayTexture(const ArrayTexture&) = delete;
  ArrayTexture& operator=(const ArrayTexture&) = delete;
  cudaTextureObject_t get() const { return texture_; }

 private:
  cudaArray_t array_ = nullptr;
  cudaTextureObject_t texture_ = 0;
};

cudaTextureDesc textureDesc(cudaTextureAddressMode mode, cudaTextureFilterMode filter, bool normalised) {
  cudaTextureDesc d{};
  d.addressMode[0] = d.addressMode[1] = d.addressMode[2] = mode;
  d.filterMode = filter;
  d.readMode = cudaReadModeElementType;
  d.normalizedCoords = normalised ? 1 : 0;
  for (float& b : d.borderColor) b = 9.0f;
  return d;
}

std::vector<float> sampleAt(cudaTextureObject_t tex, const std::vector<float2>& at) {
  const int n = static_cast<int>(at.size());
  DeviceArray<float2> dat(n);
  DeviceArray<float> out(n);
  dat.upload(at);
  EXPECT_EQ(qv::launch(sample2D, dim3(1), dim3(64), tex, dat.get(), out.get(), n), cudaSuccess);
  return out.download();
}

// The 4 x 3 texture T(x, y) = 256 x + 1000 y: a filtered value shows its
// weights directly (a weight of k/256 between columns gives k).
struct SampleCase {
  const char* what;
  cudaTextureAddressMode mode;
  cudaTextureFilterMode filter;
  bool normalised;
  float x, y;
  float expected;
};

TEST_F(DeviceTest, TextureSamplingFollowsCudasRules) {
  const int w = 4, h = 3;
  std::vector<float> texels(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) texels[y * w + x] = 256.0f * x + 1000.0f * y;
  const auto Clamp = cudaAddressModeClamp, Border = cudaAddressModeBorder, Wrap = cudaAddressModeWrap,
             Mirror = cudaAddressModeMirror;
  const auto Point = cudaFilterModePoint, Linear = cudaFilterModeLinear;
  const SampleCase cases[] = {
      {"texel centre", Clamp, Point, false, 0.5f, 0.5f, 0.0f},
      {"last texel centre", Clamp, Point, false, 3.5f, 2.5f, 2768.0f},
      {"integer coordinates read the texel they start", Clamp, Point, false, 2.0f, 1.0f, 1512.0f},
      {"just below a texel edge", Clamp, Point, false, 1.99f, 0.5f, 256.0f},
      {"clamped left", Clamp, Point, false, -3.0f, 0.5f, 0.0f},
      {"clamped beyond both far edges", Clamp, Point, false, 10.0f, 10.0f, 2768.0f},
      {"border left", Border, Point, false, -0.5f, 0.5f, 9.0f},
      {"border right", Border, Point, false, 4.0f, 0.5f, 9.0f},
      {"border inside", Border, Point, false, 3.9f, 2.9f, 2768.0f},
      {"wrap clamps element coordinates", Wrap, Point, false, 5.5f, 0.5f, 768.0f},
      {"mirror clamps element coordinates", Mirror, Point, false, -1.0f, 1.5f, 1000.0f},
      {"linear at a centre is the texel", Clamp, Linear, false, 1.5f, 0.5f, 256.0f},
      {"linear weight in 8-bit fixed point (0.8 -> 205/256)", Clamp, Linear, false, 1.3f, 0.5f, 205.0f},
      {"bilinear between four texels", Clamp, Linear, false, 2.0f, 1.0f, 884.0f},
      {"bilinear with both weights quantised", Clamp, Linear, false, 1.3f, 1.25f, 955.0f},
      {"linear clamped beyond the left edge", Clamp, Linear, false, 0.2f, 1.5f, 1000.0f},
      {"linear clamped at the right edge", Clamp, Linear, false, 3.9f, 0.5f, 768.0f},
      {"linear blends in the border colour", Border, Linear, false, 3.9f, 0.5f, 465.5859375f},
      {"normalised centre", Clamp, Point, true, 0.625f, 0.5f, 1512.0f},
      {"normalised clamp", Clamp, Point, true, 1.5f, 0.5f, 1768.0f},
      {"normalised wrap right", Wrap, Point, true, 1.125f, 0.5f, 1000.0f},
      {"normalised wrap left", Wrap, Point, true, -0.125f, 0.5f, 1768.0f},
      {"normalised mirror right", Mirror, Point, true, 1.125f, 0.5f, 1768.0f},
      {"normalised mirror left", Mirror, Point, true, -0.125f, 0.5f, 1000.0f},
      {"normalised border", Border, Point, true, 1.1f, 0.5f, 9.0f},
  };
  for (const SampleCase& c : cases) {
    ArrayTexture tex(texels, w, h, textureDesc(c.mode, c.filter, c.normalised));
    EXPECT_EQ(sampleAt(tex.get(), {float2{c.x, c.y}})[0], c.expected) << c.what;
  }
}

// The direct reads give the fetches' own values, bit for bit, for every
// kind of texture (those they read as arrays and those they hand on) and
// every kind of coordinate: inside, on edges, past each side, infinite and
// NaN; and for texture object 0.
TEST_F(DeviceTest, DirectReadsGiveWhatTheFetchesGive) {
  const int w = 5, h = 3;
  std::vector<float> texels(w * h);
  for (int k = 0; k < w * h; ++k) texels[k] = 1.5f * k - 4.0f;
  texels[7] = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float coordinates[] = {-inf, -1e20f, -1.0f, -0.5f, -0.0f, 0.0f, 0.49f, 1.0f, 2.5f, 4.99f, 5.0f, 7.0f, 1e20f, inf, nan};
  std::vector<float2> at;
  for (float x : coordinates)
    for (float y : coordinates) at.push_back(float2{x, y});
  const int n = static_cast<int>(at.size());
  DeviceArray<float2> dat(n);
  dat.upload(at);
  const auto expectBoth = [&](cudaTextureObject_t tex, const std::string& what) {
    DeviceArray<float> out(2 * n);
    ASSERT_EQ(qv::launch(readBoth2D, dim3((n + 63) / 64), dim3(64), tex, dat.get(), out.get(), n), cudaSuccess);
    const std::vector<float> v = out.download();
    for (int i = 0; i < n; ++i) {
      std::uint32_t direct, fetched;
      std::memcpy(&direct, &v[2 * i], 4);
      std::memcpy(&fetched, &v[2 * i + 1], 4);
      EXPECT_EQ(direct, fetched) << what << " at (" << at[i].x << ", " << at[i].y << ")";
    }
  };
  for (const auto mode : {cudaAddressModeClamp, cudaAddressModeWrap, cudaAddressModeMirror, cudaAddressModeBorder})
    for (const auto filter : {cudaFilterModePoint, cudaFilterModeLinear})
      for (const bool normalised : {false, true}) {
        ArrayTexture tex(texels, w, h, textureDesc(mode, filter, normalised));
        expectBoth(tex.get(), "mode " + std::to_string(mode) + " filter " + std::to_string(filter) +
                                  (normalised ? " normalised" : ""));
      }
  ArrayTexture row(texels, w, 0, textureDesc(cudaAddressModeClamp, cudaFilterModePoint, false));
  expectBoth(row.get(), "1-D array");
  expectBoth(0, "texture object 0");

  // Linear memory, read with tex1Dfetch, and an array texture read so.
  // The texture covers 9 of the table's 64 floats: reads past its end stay
  // inside the allocation.
  std::vector<float> tableValues = texels;
  tableValues.resize(64, 0.0f);
  DeviceArray<float> table(tableValues.size());
  table.upload(tableValues);
  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeLinear;
  resource.res.linear.devPtr = table.get();
  resource.res.linear.desc = cudaCreateChannelDesc<float>();
  resource.res.linear.sizeInBytes = 9 * sizeof(float);
  const cudaTextureDesc desc{};
  cudaTextureObject_t linear = 0;
  ASSERT_EQ(cudaCreateTextureObject(&linear, &resource, &desc, nullptr), cudaSuccess);
  ArrayTexture array(texels, w, h, textureDesc(cudaAddressModeClamp, cudaFilterModePoint, false));
  const std::vector<int> indices = {std::numeric_limits<int>::min(), -1, 0, 3, 7, 8, 9, 10, 63, 64,
                                    std::numeric_limits<int>::max()};
  DeviceArray<int> dindices(indices.size());
  dindices.upload(indices);
  const int m = static_cast<int>(indices.size());
  for (const cudaTextureObject_t tex : {linear, array.get(), cudaTextureObject_t(0)}) {
    DeviceArray<float> out(2 * m);
    ASSERT_EQ(qv::launch(fetchBoth, dim3(1), dim3(32), tex, dindices.get(), out.get(), m), cudaSuccess);
    const std::vector<float> v = out.download();
    for (int i = 0; i < m; ++i) {
      std::uint32_t direct, fetched;
      std::memcpy(&direct, &v[2 * i], 4);
      std::memcpy(&fetched, &v[2 * i + 1], 4);
      EXPECT_EQ(direct, fetched) << "fetch " << indices[i] << (tex == linear ? " from linear memory" : "");
    }
  }
  EXPECT_EQ(cudaDestroyTextureObject(linear), cudaSuccess);
}

TEST_F(DeviceTest, OneDimensionalArrayFiltersAlongXOnly) {
  const std::vector<float> texels = {0.0f, 256.0f, 512.0f};
  ArrayTexture tex(texels, 3, 0, textureDesc(cudaAddressModeBorder, cudaFilterModeLinear, false));
  const std::vector<float> at = {0.5f, 1.3f, 2.5f, 3.0f, -1.0f};
  const std::vector<float> expected = {0.0f, 205.0f, 512.0f, 512.0f * 0.5f + 9.0f * 0.5f, 9.0f};
  DeviceArray<float> dat(at.size()), out(at.size());
  dat.upload(at);
  ASSERT_EQ(qv::launch(sample1D, dim3(1), dim3(32), tex.get(), dat.get(), out.get(), 5), cudaSuccess);
  EXPECT_EQ(out.download(), expected);
}

TEST_F(DeviceTest, FetchFromLinearMemoryGivesZeroPastItsEnd) {
  DeviceArray<float> table(64);
  std::vector<float> values(64, 77.0f);
  for (int i = 0; i < 5; ++i) values[i] = 10.0f * (i + 1);
  table.upload(values);
  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeLinear;
  resource.res.linear.devPtr = table.get();
  resource.res.linear.desc = cudaCreateChannelDesc<float>();
  resource.res.linear.sizeInBytes = 5 * sizeof(float);  // the texture covers 5 of the 64 floats
  cudaTextureDesc desc{};                               // all zero, as the pipelines use it
  cudaTextureObject_t tex = 0;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &resource, &desc, nullptr), cudaSuccess);
  const std::vector<int> at = {0, 4, 5, 6, 100, -1};
  const std::vector<float> expected = {10.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  DeviceArray<int> dat(at.size());
  DeviceArray<float> out(at.size());
  dat.upload(at);
  ASSERT_EQ(qv::launch(fetchFloat, dim3(1), dim3(32), tex, dat.get(), out.get(), static_cast<int>(at.size())),
            cudaSuccess);
  EXPECT_EQ(out.download(), expected);
  EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
}

TEST_F(DeviceTest, TextureObjectZeroLeftByAFailedCreationReadsZeros) {
  EXPECT_EQ(sampleAt(0, {float2{0.5f, 0.5f}, float2{3.0f, 7.0f}}), (std::vector<float>{0.0f, 0.0f}));
  DeviceArray<int> at(1);
  DeviceArray<float> out(1);
  at.upload({0});
  ASSERT_EQ(qv::launch(fetchFloat, dim3(1), dim3(1), cudaTextureObject_t(0), at.get(), out.get(), 1), cudaSuccess);
  EXPECT_EQ(out.download()[0], 0.0f);
}

// The k-th texture creation fails as an allocation does, once, on its own
// countdown: allocations neither count for it nor fail by it.
TEST_F(DeviceTest, TheKthTextureCreationFailsOnItsOwnCountdown) {
  const cudaChannelFormatDesc format = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
  cudaArray_t array = nullptr;
  qv::cpu::failTextureCreation(2);
  ASSERT_EQ(cudaMallocArray(&array, &format, 4, 4, 0), cudaSuccess);
  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeArray;
  resource.res.array.array = array;
  const cudaTextureDesc desc{};
  cudaTextureObject_t made[3] = {};
  for (int i = 0; i < 3; ++i) {
    const cudaError_t status = cudaCreateTextureObject(&made[i], &resource, &desc, nullptr);
    if (i == 1) {
      EXPECT_EQ(status, cudaErrorMemoryAllocation);
      EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    } else {
      EXPECT_EQ(status, cudaSuccess) << i;
    }
  }
  EXPECT_EQ(qv::cpu::counters(0).liveTextures, 2);
  for (const cudaTextureObject_t t : made) EXPECT_EQ(cudaDestroyTextureObject(t), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
  qv::cpu::failTextureCreation(0);
}

TEST_F(DeviceTest, IntegerTexelsReadExactlyOrAsNormalisedFloats) {
  // 32-bit integers come back exactly (never through a float).
  DeviceArray<int> ints(128);
  std::vector<int> values(128, 0);
  values[3] = 16777217;
  ints.upload(values);
  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeLinear;
  resource.res.linear.devPtr = ints.get();
  resource.res.linear.desc = cudaCreateChannelDesc<int>();
  resource.res.linear.sizeInBytes = ints.bytes();
  cudaTextureDesc desc{};
  cudaTextureObject_t tex = 0;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &resource, &desc, nullptr), cudaSuccess);
  DeviceArray<int> one(1);
  ASSERT_EQ(qv::launch(fetchInt, dim3(1), dim3(1), tex, 3, one.get()), cudaSuccess);
  EXPECT_EQ(one.download()[0], 16777217);
  EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);

  // 8-bit channels read as normalised floats map 255 to 1.
  const cudaChannelFormatDesc format = cudaCreateChannelDesc<uchar4>();
  cudaArray_t array = nullptr;
  ASSERT_EQ(cudaMallocArray(&array, &format, 1, 1, 0), cudaSuccess);
  const uchar4 texel{255, 0, 128, 51};
  ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, &texel, 4, 4, 1, cudaMemcpyHostToDevice), cudaSuccess);
  resource = cudaResourceDesc{};
  resource.resType = cudaResourceTypeArray;
  resource.res.array.array = array;
  desc.readMode = cudaReadModeNormalizedFloat;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &resource, &desc, nullptr), cudaSuccess);
  DeviceArray<float4> out(1);
  ASSERT_EQ(qv::launch(sampleFloat4, dim3(1), dim3(1), tex, 0.5f, 0.5f, out.get()), cudaSuccess);
  const float4 v = out.download()[0];
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 128.0f / 255.0f);
  EXPECT_EQ(v.w, 51.0f / 255.0f);
  EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(DeviceTest, ArrayFilledFromAPitchLargerThanItsRowsKeepsOnlyTheRows) {
  const int w = 4, h = 3;
  const std::size_t rowBytes = w * sizeof(float), pitchFloats = w + 8;
  // Source rows of 12 floats of which the first 4 are the image; the rest is
  // padding that must not reach the array.
  std::vector<float> source(pitchFloats * h, std::numeric_limits<float>::quiet_NaN());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) source[y * pitchFloats + x] = 10.0f * y + x;
  DeviceArray<float> pitched(source.size());
  pitched.upload(source);
  const cudaChannelFormatDesc format = cudaCreateChannelDesc<float>();
  cudaArray_t array = nullptr;
  ASSERT_EQ(cudaMallocArray(&array, &format, w, h, 0), cudaSuccess);
  ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, pitched.get(), pitchFloats * 4, rowBytes, h, cudaMemcpyDefault),
            cudaSuccess);
  // And a 2 x 2 block at column 1, row 1 (the offset across in bytes) from host rows.
  const float block[2][3] = {{-1.0f, -2.0f, 99.0f}, {-3.0f, -4.0f, 99.0f}};
  ASSERT_EQ(cudaMemcpy2DToArray(array, 1 * sizeof(float), 1, block, 3 * sizeof(float), 2 * sizeof(float), 2,
                                cudaMemcpyHostToDevice),
            cudaSuccess);
  cudaResourceDesc resource{};
  resource.resType = cudaResourceTypeArray;
  resource.res.array.array = array;
  const cudaTextureDesc desc{};
  cudaTextureObject_t tex = 0;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &resource, &desc, nullptr), cudaSuccess);
  std::vector<float2> at;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at.push_back(float2{x + 0.5f, y + 0.5f});
  const std::vector<float> expected = {0, 1, 2, 3, 10, -1, -2, 13, 20, -3, -4, 23};
  EXPECT_EQ(sampleAt(tex, at), expected);
  EXPECT_EQ(qv::cpu::counters(0).bytesDeviceToDevice, static_cast<long long>(rowBytes * h));
  EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(DeviceTest, InvalidArraysCopiesAndTexturesAreRefused) {
  const cudaChannelFormatDesc oneFloat = cudaCreateChannelDesc<float>();
  cudaArray_t array = nullptr;
  ASSERT_EQ(cudaMallocArray(&array, &oneFloat, 8, 2, 0), cudaSuccess);
  ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
  cudaArray_t elsewhere = nullptr;
  ASSERT_EQ(cudaMallocArray(&elsewhere, &oneFloat, 8, 2, 0), cudaSuccess);
  ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
  const cudaChannelFormatDesc oneInt = cudaCreateChannelDesc<int>();
  cudaArray_t intArray = nullptr;
  ASSERT_EQ(cudaMallocArray(&intArray, &oneInt, 8, 2, 0), cudaSuccess);
  DeviceArray<float> linear(64);
  cudaArray_t freed = nullptr;  // last: no later allocation may take its address
  ASSERT_EQ(cudaMallocArray(&freed, &oneFloat, 8, 2, 0), cudaSuccess);
  ASSERT_EQ(cudaFreeArray(freed), cudaSuccess);
  std::vector<float> host(64, 1.0f);
  const cudaTextureDesc plain{};
  cudaTextureDesc linearFilter{};
  linearFilter.filterMode = cudaFilterModeLinear;

  auto onArray = [](cudaArray_t a) {
    cudaResourceDesc r{};
    r.resType = cudaResourceTypeArray;
    r.res.array.array = a;
    return r;
  };
  auto onLinear = [](void* p, cudaChannelFormatDesc format, std::size_t bytes) {
    cudaResourceDesc r{};
    r.resType = cudaResourceTypeLinear;
    r.res.linear.devPtr = p;
    r.res.linear.desc = format;
    r.res.linear.sizeInBytes = bytes;
    return r;
  };
  struct Case {
    const char* what;
    std::function<cudaError_t()> call;
    cudaError_t expected;
  };
  cudaTextureObject_t tex = 0;
  const Case cases[] = {
      {"three channels", [&] {
         const cudaChannelFormatDesc rgb = cudaCreateChannelDesc(32, 32, 32, 0, cudaChannelFormatKindFloat);
         cudaArray_t a = nullptr;
         return cudaMallocArray(&a, &rgb, 4, 4, 0);
       }, cudaErrorInvalidValue},
      {"zero width", [&] {
         cudaArray_t a = nullptr;
         return cudaMallocArray(&a, &oneFloat, 0, 4, 0);
       }, cudaErrorInvalidValue},
      {"copy past the row end", [&] { return cudaMemcpy2DToArray(array, 4, 0, host.data(), 32, 32, 1, cudaMemcpyDefault); },
       cudaErrorInvalidValue},
      {"copy past the last row", [&] { return cudaMemcpy2DToArray(array, 0, 1, host.data(), 32, 32, 2, cudaMemcpyDefault); },
       cudaErrorInvalidValue},
      {"copy width above the pitch",
       [&] { return cudaMemcpy2DToArray(array, 0, 0, host.data(), 16, 32, 1, cudaMemcpyDefault); },
       cudaErrorInvalidPitchValue},
      {"copy into a freed array",
       [&] { return cudaMemcpy2DToArray(freed, 0, 0, host.data(), 32, 32, 1, cudaMemcpyDefault); },
       cudaErrorInvalidValue},
      {"texture on a freed array",
       [&] {
         const cudaResourceDesc r = onArray(freed);
         return cudaCreateTextureObject(&tex, &r, &plain, nullptr);
       },
       cudaErrorInvalidResourceHandle},
      {"texture on another device's array",
       [&] {
         const cudaResourceDesc r = onArray(elsewhere);
         return cudaCreateTextureObject(&tex, &r, &plain, nullptr);
       },
       cudaErrorInvalidResourceHandle},
      {"linear memory not aligned for textures",
       [&] {
         const cudaResourceDesc r = onLinear(linear.get() + 1, oneFloat, 16);
         return cudaCreateTextureObject(&tex, &r, &plain, nullptr);
       },
       cudaErrorInvalidValue},
      {"linear memory past its allocation",
       [&] {
         const cudaResourceDesc r = onLinear(linear.get(), oneFloat, 65 * 4);
         return cudaCreateTextureObject(&tex, &r, &plain, nullptr);
       },
       cudaErrorInvalidValue},
      {"linear texture over host memory",
       [&] {
         const cudaResourceDesc r = onLinear(host.data(), oneFloat, 16);
         return cudaCreateTextureObject(&tex, &r, &plain, nullptr);
       },
       cudaErrorInvalidValue},
      {"linear filtering of integer elements",
       [&] {
         const cudaResourceDesc r = onArray(intArray);
         return cudaCreateTextureObject(&tex, &r, &linearFilter, nullptr);
       },
       cudaErrorInvalidValue},
      {"destroying an unknown texture", [&] { return cudaDestroyTextureObject(12345); }, cudaErrorInvalidValue},
  };
  const int live = qv::cpu::liveAllocations();
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
  }
  EXPECT_EQ(qv::cpu::liveAllocations(), live) << "nothing was created";
  EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(elsewhere), cudaSuccess);
  EXPECT_EQ(cudaFreeArray(intArray), cudaSuccess);
}

}  // namespace
