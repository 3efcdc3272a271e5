#pragma once
// Launch side of the halation kernels (halation.cu) and the halation launch
// helper.
//
// Each kernel launch function has the name and parameter list of its kernel,
// runs it on the current device's default stream in 32 x 32 blocks over
// width x height and returns the launch status.
//
// launch_halation: the whole stage on `image` (interleaved, `channels`
// floats a pixel, at the size the selector picks: 1 the frame, any other
// value the target), in place; `second`, of the same shape, receives the
// blurs and at the end the result too (its fourth floats are never
// written). 18 launches: halation_init, four scales (sigma 1.6, 3.2, 6.4,
// 12.8 x halationBreadth; weights 0.5, 0.25, 0.125, 0.0625) each blurring
// the three channels together and finishing with halation_blur_scale (the
// blur's transpose back, which keeps the weight's share of the image as
// FrequencySharpenHalation does), halation_linear.
// Its two work buffers (three scratch planes for the blur, the reference
// copy of the converted frame) are owners that free on every path; when one cannot
// be allocated it throws std::bad_alloc before any kernel runs and the
// image is left as it was.
#include "device/compat.h"
#include "gpu/common/RenderSettings.h"

namespace qv::film {

cudaError_t halation_init(float* image, float* copy, int width, int height, int channels, int inputGamut);
cudaError_t FrequencySharpenHalation(float* image, const float* blurred, int width, int height, float weight,
                                     int channels);
cudaError_t halation_linear(float* image, float* second, const float* copy, int width, int height, float cyanRed,
                            float magentaGreen, float yellowBlue, float blendR, float blendG, float blendB,
                            float saturation, int inputGamut, int channels);

void launch_halation(float* image, float* second, int sizeSelector, int channels, RenderSettings settings);

}  // namespace qv::film

// ---- Kernels (halation.cu) ----
__global__ void halation_init(float* image, float* copy, int width, int height, int channels, int inputGamut);
__global__ void FrequencySharpenHalation(float* image, const float* __restrict__ blurred, int width, int height,
                                         float weight, int channels);
// The last launch of a scale's blur: plane blockIdx.z (0 to 2) of the
// transposed blur (an image height wide) back into channel blockIdx.z of
// `second`, and that channel of the image scaled against it. 32 x 32 blocks
// over qv::pixelGrid(height, width), three deep.
__global__ void halation_blur_scale(const float* __restrict__ blurred, float* second, float* image, int width,
                                    int height, float weight, int channels);
__global__ void halation_linear(float* image, float* second, const float* __restrict__ copy, int width, int height,
                                float cyanRed, float magentaGreen, float yellowBlue, float blendR, float blendG,
                                float blendB, float saturation, int inputGamut, int channels);
