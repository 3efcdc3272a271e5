// Launch side of the development kernels and the development loop.
#include "gpu/film/develop_launch.h"

#include <cmath>

#include "gpu/common/geometry.h"
#include "gpu/common/helper_size.h"
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/develop.h"
#include "gpu/film/negative_launch.h"
#include "gpu/film/print_launch.h"

namespace qv::film {

cudaError_t film_lab_init(float* frame, float* layerExposure, float* alphaPlane, float* layerSilver,
                          float* layerHalide, float* developerPlane, float labDevelop, float silverRed,
                          float silverGreen, float silverBlue, int width, int height, int channels, int inputGamut) {
  return qv::launch(::film_lab_init, rowKernelGrid(width, height), rowKernelBlock(), frame, layerExposure, alphaPlane,
                    layerSilver, layerHalide, developerPlane, labDevelop, silverRed, silverGreen, silverBlue, width,
                    height, channels, inputGamut);
}

cudaError_t film_lab_init_RGB(float* frame, float* layerExposure, float* layerSilver, float* layerHalide,
                              float* developerPlane, float labDevelop, float silverRed, float silverGreen,
                              float silverBlue, int width, int height, int channels, int inputGamut) {
  return qv::launch(::film_lab_init_RGB, rowKernelGrid(width, height), rowKernelBlock(), frame, layerExposure,
                    layerSilver, layerHalide, developerPlane, labDevelop, silverRed, silverGreen, silverBlue, width,
                    height, channels, inputGamut);
}

cudaError_t film_lab_init_pfe(float* frame, int width, int height, int channels, int inputGamut) {
  return launchPixels(::film_lab_init_pfe, width, height, frame, width, height, channels, inputGamut);
}

cudaError_t develop_cuda(float* layerSilver, const float* layerExposure, float* layerHalide, float* developerPlane,
                         float rate, float developerUse, float halideUse, int width, int height) {
  return launchPixels(::develop_cuda, width, height, layerSilver, layerExposure, layerHalide, developerPlane, rate,
                      developerUse, halideUse, width, height);
}

cudaError_t developer_to_layer(float* developerPlane, float keep, float add, int count) {
  return qv::launch(::developer_to_layer, lineGrid(count), lineBlock(), developerPlane, keep, add, count);
}

cudaError_t reservoir_developer_concentration_init_two(float* developerPlane, int width, int height, float value) {
  return launchPixels(::reservoir_developer_concentration_init_two, width, height, developerPlane, width, height,
                      value);
}

cudaError_t film_lab_diffuse_reset_pfe(const float* source, float* first, float* second, int width, int height) {
  return launchPixels(::film_lab_diffuse_reset_pfe, width, height, source, first, second, width, height);
}

cudaError_t pitch_sharp_film_lab(float* a, const float* b, int width, int height, float gain) {
  return launchPixels(::pitch_sharp_film_lab, width, height, a, b, width, height, gain);
}

cudaError_t pitch_accumulate_film_lab_pfe(const float* a, const float* b, float* output, int width, int height) {
  return launchPixels(::pitch_accumulate_film_lab_pfe, width, height, a, b, output, width, height);
}

DevelopmentValues developmentValues(const RenderSettings& s, int pixels) {
  DevelopmentValues v{};
  const float n = static_cast<float>(pixels);
  v.areaScale = s.filmAreaScale * 1000.0f / 864.0f;
  const float side = std::sqrt(n / s.filmAreaScale);
  v.area = side * side;
  v.pullPush = s.labPullPush / 12.0f;
  v.rate = v.pullPush * 1e-05f;
  const int agitate = s.labAgitate < 1 ? 1 : (s.labAgitate > 12 ? 12 : s.labAgitate);
  const float period = std::floor(12.0f / static_cast<float>(agitate));
  v.period = static_cast<int>(period);
  v.offset = static_cast<int>(std::floor(period * 0.5f));
  v.keep = std::pow(s.labReplenish, v.pullPush / 20.0f);
  v.fresh = 1.0f - v.keep;
  v.mixFactor = 1.0f / (0.1f * n / v.area + v.areaScale);
  v.lossFactor = 0.1f / (v.area * v.areaScale);
  v.diffusion = s.labDiffuseLoMidActive || s.labDiffuseMidHiActive;
  if (v.diffusion) {
    const float base = std::sqrt(v.pullPush * v.area * 0.04f) * 0.45261669f;
    v.sigmaSpectrum = base * s.labSpectrumBand;
    v.sigmaLoMid = base * s.labDiffuseLoMid;
  }
  return v;
}

DevelopmentBuffers::DevelopmentBuffers(int pixels, bool withAlpha, bool withDiffusion) {
  const std::size_t n = pixels > 0 ? static_cast<std::size_t>(pixels) : 0;
  const std::size_t lengths[6] = {withAlpha ? n : 0, 3 * n, 3 * n, 3 * n, n + kDevelopmentStateFloats,
                                  withDiffusion ? n : 0};
  std::size_t total = 0;
  for (std::size_t length : lengths) total += length;
  memory_ = DeviceMemory<float>(total);
  float* next = memory_.get();
  float* planes[6] = {};
  for (int i = 0; i < 6; ++i) {
    if (lengths[i] == 0 && (i == 0 || i == 5)) continue;
    planes[i] = next;
    next += lengths[i];
  }
  planes_ = DevelopmentPlanes{planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]};
}

namespace {

dim3 developmentGrid(int count) {
  const int blocks = blocksFor(count, kRoundBlock);
  return dim3(static_cast<unsigned>(blocks < kRoundBlocksMax ? blocks : kRoundBlocksMax), 1, 1);
}

}  // namespace

void run_film_development(float* frame, float* second, int width, int height, int channels, RenderSettings settings,
                          const DevelopmentPlanes& p) {
  if (width <= 0 || height <= 0) return;
  const int n = width * height;
  const DevelopmentValues v = developmentValues(settings, n);
  const bool diffuse = p.diffusionScratch != nullptr;
  float* state = p.developer + n;
  const dim3 grid = developmentGrid(n), block(kRoundThreads, 1, 1);
  const int rowGroups = blocksFor(height, gaussianRowLines(1));

  if (p.alpha != nullptr) {
    film_lab_init(frame, p.exposure, p.alpha, p.silver, p.halide, p.developer, settings.labDevelop,
                  settings.labSilverRed, settings.labSilverGreen, settings.labSilverBlue, width, height, channels,
                  settings.inputGamut);
  } else {
    film_lab_init_RGB(frame, p.exposure, p.silver, p.halide, p.developer, settings.labDevelop, settings.labSilverRed,
                      settings.labSilverGreen, settings.labSilverBlue, width, height, channels, settings.inputGamut);
  }

  DevelopmentRound r{v.rate,       kDeveloperUse, kHalideUse,       v.keep, v.fresh, settings.labDevelop,
                     v.lossFactor, v.area,        v.areaScale,      v.mixFactor, 0,  false,
                     n};
  for (int round = 0; round < kDevelopmentRounds; ++round) {
    r.round = round;
    r.agitatedBefore = round > 0 && agitationRound(v, round - 1);
    if (!diffuse) {
      qv::launch(::film_develop_round, grid, block, p.silver, p.exposure, p.halide, p.developer, state, r);
      continue;
    }
    // The developer's codes in frame and second; the blur of frame into
    // second (down the columns into the scratch plane, then along the rows)
    // with frame sharpened against it; second blurred again for Low -> Mid;
    // back into the developer plane, exchanged with the bath.
    qv::launch(::film_develop_diffuse_reset, grid, block, p.silver, p.exposure, p.halide, p.developer, frame, second,
               state, r);
    launchGaussianColumns(frame, p.diffusionScratch, width, height, 1, 1, v.sigmaSpectrum);
    qv::launch(::film_diffuse_rows, runGrid(rowGroups), runBlock(), p.diffusionScratch, frame, second, width, height,
               v.sigmaSpectrum, settings.labDiffuseMidHi);
    if (settings.labDiffuseLoMidActive) {
      launchGaussianColumns(second, p.diffusionScratch, width, height, 1, 1, v.sigmaLoMid);
      qv::launch(::film_diffuse_rows, runGrid(rowGroups), runBlock(), p.diffusionScratch, static_cast<float*>(nullptr),
                 second, width, height, v.sigmaLoMid, 0.0f);
    }
    qv::launch(::film_develop_exchange, grid, block, frame, second, p.developer, state, r);
  }
  // An agitation in the last round leaves the plane filled with the bath.
  if (agitationRound(v, kDevelopmentRounds - 1)) {
    r.round = kDevelopmentRounds;
    r.agitatedBefore = true;
    qv::launch(::film_develop_settle, grid, block, p.developer, state, r);
  }
}

namespace {

// The negative output kernel, first match wins: the bleach bypass, an
// active corrector attribute, else the plain kernel.
void launchNegativeOutput(const DevelopmentPlanes& p, float* frame, float* second, int width, int height,
                          int channels, const RenderSettings& s) {
  if (s.lableachBypass)
    film_vozo_cuda_out_bleach(p.exposure, frame, second, p.alpha, p.silver, width, height, channels, s);
  else if (s.saturationActive || s.hueActive || s.chromaActive || s.vibranceActive)
    film_vozo_cuda_out_hue_chr_vib(p.exposure, frame, second, p.alpha, p.silver, width, height, channels, s);
  else
    film_vozo_cuda_out(p.exposure, frame, second, p.alpha, p.silver, width, height, channels, s);
}

// The print output kernel, first match wins: no print profile (display
// only), the print bleach bypass, an active print corrector attribute, else
// the plain kernel.
void launchPrintOutput(float* frame, float* second, int width, int height, int channels, const RenderSettings& s) {
  if (s.printProfile == 0)
    film_print_cuda_out_pfe_display(frame, second, width, height, channels, s);
  else if (s.printBleach)
    film_print_cuda_out_bleach_pfe(frame, second, width, height, channels, s);
  else if (s.printSaturationActive || s.printHueActive || s.printChromaActive || s.printVibranceActive)
    film_print_cuda_out_hue_chr_vib_pfe(frame, second, width, height, channels, s);
  else
    film_print_cuda_out_pfe(frame, second, width, height, channels, s);
}

}  // namespace

void launch_film_vozo_print(float* frame, float* second, int sizeSelector, int channels, RenderSettings settings) {
  const HelperSize size = helperSize(settings, sizeSelector);
  const int width = size.width, height = size.height;
  if (width <= 0 || height <= 0) return;
  if (!settings.vozoBypass) {
    // The work buffers live until the negative output kernel is launched.
    const DevelopmentBuffers buffers(width * height, true,
                                     settings.labDiffuseLoMidActive || settings.labDiffuseMidHiActive);
    const DevelopmentPlanes planes = buffers.planes();
    run_film_development(frame, second, width, height, channels, settings, planes);
    launchNegativeOutput(planes, frame, second, width, height, channels, settings);
  }
  if (settings.printBypass) return;
  if (settings.vozoBypass) film_lab_init_pfe(frame, width, height, channels, settings.inputGamut);
  launchPrintOutput(frame, second, width, height, channels, settings);
}

}  // namespace qv::film
