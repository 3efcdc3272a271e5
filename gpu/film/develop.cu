// Development kernels (maths in develop.h). Per-pixel kernels run one thread
// a pixel in 32 x 32 blocks and return at once outside width x height;
// developer_to_layer strides over its whole range, so any block count covers
// it. The frame is interleaved, `channels` floats a pixel; the kernels touch
// its first three floats and, where said, read the fourth.
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/film/develop.h"
#include "gpu/film/develop_launch.h"

namespace {

using qv::colour::loadRGB;
using qv::colour::storeRGB;

// Converts pixel i of the frame to AWG4 (the clamped input written back) and
// fills the development buffers of that pixel; alpha may be null.
__device__ __forceinline__ void initialisePixel(float* frame, float* exposure, float* alpha, float* silver,
                                                float* halide, float* developer, float labDevelop, float3 sensitivity,
                                                int i, int channels, int inputGamut) {
  float* pixel = frame + i * channels;
  const float3 input = loadRGB(pixel);
  const float3 awg4 = qv::film::filmInputToAWG4(input, inputGamut);
  storeRGB(pixel, qv::film::filmInputClamp(input, inputGamut));
  exposure[3 * i + 0] = qv::film::layerExposure(awg4.x, sensitivity.x);
  exposure[3 * i + 1] = qv::film::layerExposure(awg4.y, sensitivity.y);
  exposure[3 * i + 2] = qv::film::layerExposure(awg4.z, sensitivity.z);
  if (alpha != nullptr && channels == 4) alpha[i] = pixel[3];
  silver[3 * i + 0] = qv::film::kInitialSilver;
  silver[3 * i + 1] = qv::film::kInitialSilver;
  silver[3 * i + 2] = qv::film::kInitialSilver;
  halide[3 * i + 0] = sensitivity.x;
  halide[3 * i + 1] = sensitivity.y;
  halide[3 * i + 2] = sensitivity.z;
  developer[i] = labDevelop;
}

// The pixel index of this thread, or -1 outside the image.
__device__ __forceinline__ int pixelIndex(int width, int height) {
  const int x = qv::threadX(), y = qv::threadY();
  if (x >= width || y >= height) return -1;
  return y * width + x;
}

}  // namespace

__global__ void film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                              float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                              float silverGreen, float silverBlue, int width, int height, int channels,
                              int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  initialisePixel(frame, layerExposure, alphaPlane, layerSilver, layerHalide, developerPlane, labDevelop,
                  make_float3(silverRed, silverGreen, silverBlue), i, channels, inputGamut);
}

__global__ void film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                                  float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                                  float silverBlue, int width, int height, int channels, int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  initialisePixel(frame, layerExposure, nullptr, layerSilver, layerHalide, developerPlane, labDevelop,
                  make_float3(silverRed, silverGreen, silverBlue), i, channels, inputGamut);
}

// The frame converted in place to AWG4 linear clamped to [0, 469.8], the
// form in which the print stage takes it.
__global__ void film_lab_init_pfe(float* frame, int width, int height, int channels, int inputGamut) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  float* pixel = frame + i * channels;
  storeRGB(pixel, qv::film::filmInputToClampedAWG4(loadRGB(pixel), inputGamut));
}

__global__ void develop_cuda(float* layerSilver, const float* __restrict__ layerExposure, float* layerHalide,
                             float* developerPlane, float rate, float developerUse, float halideUse, int width,
                             int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  qv::film::DevelopPixel p;
  float exposure[3];
  p.developer = developerPlane[i];
  for (int c = 0; c < 3; ++c) {
    p.halide[c] = layerHalide[3 * i + c];
    p.silver[c] = layerSilver[3 * i + c];
    exposure[c] = layerExposure[3 * i + c];
  }
  const qv::film::DevelopPixel out = qv::film::developStep(p, exposure, rate, developerUse, halideUse);
  for (int c = 0; c < 3; ++c) {
    layerSilver[3 * i + c] = out.silver[c];
    layerHalide[3 * i + c] = out.halide[c];
  }
  developerPlane[i] = out.developer;
}

__global__ void developer_to_layer(float* developerPlane, float keep, float add, int count) {
  const int stride = static_cast<int>(gridDim.x * blockDim.x);
  for (int j = qv::threadX(); j < count; j += stride)
    developerPlane[j] = qv::film::developerExchange(developerPlane[j], keep, add);
}

__global__ void reservoir_developer_concentration_init_two(float* developerPlane, int width, int height,
                                                           float value) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  developerPlane[i] = value;
}

__global__ void film_lab_diffuse_reset_pfe(const float* __restrict__ source, float* first, float* second, int width,
                                           int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  const float code = qv::film::developerCode(source[i]);
  first[i] = code;
  second[i] = code;
}

__global__ void pitch_sharp_film_lab(float* a, const float* __restrict__ b, int width, int height, float gain) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  a[i] = qv::film::developerSharpen(a[i], b[i], gain);
}

__global__ void pitch_accumulate_film_lab_pfe(const float* __restrict__ a, const float* __restrict__ b,
                                              float* __restrict__ output, int width, int height) {
  const int i = pixelIndex(width, height);
  if (i < 0) return;
  output[i] = qv::film::developerFromCodes(a[i], b[i]);
}
