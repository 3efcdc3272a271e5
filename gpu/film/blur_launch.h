#pragma once
// Launch side of the recursive Gaussian and transpose kernels (blur.cu): the
// launch functions and the kernels themselves. The maths they run is in blur.h.
#include "device/compat.h"

namespace qv::film {

// Two-dimensional blur of one channel. `src` points at the channel to read
// in an image width x height of `channels` floats a pixel, `dst` at the
// channel to write in an image of the same shape (it may be src itself);
// `scratch` is a plane of width * height floats. Four launches on the
// default stream: columns into scratch, transpose into dst, columns of the
// transposed image into scratch, transpose back. The other channels of dst
// are not touched. Returns the first failing launch status (and launches
// nothing after it).
cudaError_t launchGaussianBlur(const float* src, float* dst, float* scratch, int width, int height, int channels,
                               float sigma);

// The first three launches of that blur for `planes` neighbouring channels
// at once (src and dst point at the first; planes 1 or more): scratch (planes
// x width x height floats) then holds the blur of channel c, transposed, as
// plane c, an image height wide. The caller's own transpose back finishes it.
cudaError_t launchGaussianBlurTransposed(const float* src, float* dst, float* scratch, int width, int height,
                                         int channels, int planes, float sigma);

}  // namespace qv::film

// ---- Kernels (blur.cu) ----
// One thread a column: the image is lineCount pixels wide and lineLength
// tall; column x is read at src[(i * lineCount + x) * srcStride] (pass
// src + channel to pick a channel) and written as a plane at
// dst[i * lineCount + x]. Launch over qv::lineGrid(lineCount), qv::lineBlock();
// a grid c high takes channels src + 0 to src + c - 1 into c planes.
__global__ void iir_guassian(const float* src, float* dst, int lineCount, int lineLength, float sigma,
                             int srcStride);

// Transpose of a plane width x height through a shared 32 x 33 tile: element
// (x, y) goes to dst[(x * height + y) * dstStride]. Launch with exactly
// 32 x 32 blocks over qv::pixelGrid(width, height); a grid c deep takes c
// planes (width x height apart) into channels dst + 0 to dst + c - 1.
__global__ void u_d_l_r(const float* src, float* dst, int width, int height, int dstStride);

// The column pass of a blur that needs no transpose: the first `planes`
// channels (1 to 4, at most `channels`) of an interleaved image width x
// height of `channels` floats a pixel (pass src + j to start at channel j),
// filtered down the columns into dst, `planes` floats a pixel
// (dst[(y * width + x) * planes + k]); dst must not overlap src. A thread
// takes a run of qv::film::gaussianColumnPixels(planes) neighbouring
// columns (fewer at the right edge) and filters all their channels side by
// side; launch qv::runBlock() blocks over qv::runGrid(number of runs). The
// row pass that completes the blur belongs to the kernel that uses it
// (halation_blur_rows, pitch_blur_rows, film_diffuse_rows):
// qv::film::gaussianRowRun.
__global__ void iir_gaussian_columns(const float* src, float* dst, int width, int height, int channels, int planes,
                                     float sigma);

namespace qv::film {

// The launch of iir_gaussian_columns over a whole image.
cudaError_t launchGaussianColumns(const float* src, float* dst, int width, int height, int channels, int planes,
                                  float sigma);

}  // namespace qv::film
