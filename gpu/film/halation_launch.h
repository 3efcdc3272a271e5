#pragma once
// Launch side of the halation kernels (halation.cu) and the halation launch
// helper.
//
// Each kernel launch function has the name and parameter list of its kernel,
// runs it on the current device's default stream over width x height and
// returns the launch status: FrequencySharpenHalation in 32 x 32 blocks,
// halation_init and halation_linear a row at a time (qv::rowKernelGrid,
// qv::rowKernelBlock: rows of threads, and on the cpu back-end a thread a
// row), so that a block reads and writes its pixels in one run of memory,
// which a CPU streams far faster than 32 short rows.
//
// launch_halation: the whole stage on `image` (interleaved, `channels`
// floats a pixel, at the size the selector picks: 1 the frame, any other
// value the target), in place; `second`, of the same shape, is worked in
// and receives the result at the end (its fourth floats are never
// written). 10 launches: halation_init, four scales (sigma 1.6, 3.2, 6.4,
// 12.8 x halationBreadth; weights 0.5, 0.25, 0.125, 0.0625) each blurring
// the three channels together, down the columns into the scratch planes
// (iir_gaussian_columns) and along the rows with the scale taken as each
// sample is finished (halation_blur_rows, which keeps the weight's share of
// the image as FrequencySharpenHalation does; its causal pass in `second`),
// halation_linear.
// Its two work buffers (three scratch planes for the column passes,
// the reference copy of the converted frame) are owners that free on every path; when one cannot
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
// The row pass of a scale's blur, and the scale: one thread a row of
// `blurred` (the column pass's result, 3 floats a pixel), filtered along the
// row with the causal pass kept in channels 0 to 2 of `causal` (interleaved
// like the image), each finished sample v taken into the image's same
// channel as halationScale(image, v, weight). qv::runBlock() blocks over
// qv::runGrid(height).
__global__ void halation_blur_rows(const float* blurred, float* causal, float* image, int width, int height,
                                   float sigma, float weight, int channels);
__global__ void halation_linear(float* image, float* second, const float* __restrict__ copy, int width, int height,
                                float cyanRed, float magentaGreen, float yellowBlue, float blendR, float blendG,
                                float blendB, float saturation, int inputGamut, int channels);
