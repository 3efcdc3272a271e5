// Launch side of the luma range kernels: each launch function runs its
// kernel over the 32 x 32 pixel grid of its width and height.
#include "gpu/colour/luma_range.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/common/geometry.h"

namespace qv::colour {
// clang-format off
cudaError_t RGBA_rec709_compress(float* image, float* out, int width, int height) { return launchPixels(::RGBA_rec709_compress, width, height, image, out, width, height); }
cudaError_t RGBA_ACES_AP0_compress(float* image, float* out, int width, int height) { return launchPixels(::RGBA_ACES_AP0_compress, width, height, image, out, width, height); }
cudaError_t RGBA_ACES_AP1_compress(float* image, float* out, int width, int height) { return launchPixels(::RGBA_ACES_AP1_compress, width, height, image, out, width, height); }
cudaError_t RGBA_rec2020_compress(float* image, float* out, int width, int height) { return launchPixels(::RGBA_rec2020_compress, width, height, image, out, width, height); }
cudaError_t RGB_rec709_compress(float* image, float* out, int width, int height) { return launchPixels(::RGB_rec709_compress, width, height, image, out, width, height); }
cudaError_t RGB_ACES_AP0_compress(float* image, float* out, int width, int height) { return launchPixels(::RGB_ACES_AP0_compress, width, height, image, out, width, height); }
cudaError_t RGB_ACES_AP1_compress(float* image, float* out, int width, int height) { return launchPixels(::RGB_ACES_AP1_compress, width, height, image, out, width, height); }
cudaError_t RGB_rec2020_compress(float* image, float* out, int width, int height) { return launchPixels(::RGB_rec2020_compress, width, height, image, out, width, height); }

cudaError_t RGBA_rec709_expand_sRGB(const float* src, float* dst, int width, int height) { return launchPixels(::RGBA_rec709_expand_sRGB, width, height, src, dst, width, height); }
cudaError_t RGBA_ACES_AP0_expand_sRGB(const float* src, float* dst, int width, int height) { return launchPixels(::RGBA_ACES_AP0_expand_sRGB, width, height, src, dst, width, height); }
cudaError_t RGBA_ACES_AP1_expand_sRGB(const float* src, float* dst, int width, int height) { return launchPixels(::RGBA_ACES_AP1_expand_sRGB, width, height, src, dst, width, height); }
cudaError_t RGBA_rec2020_expand_sRGB(const float* src, float* dst, int width, int height) { return launchPixels(::RGBA_rec2020_expand_sRGB, width, height, src, dst, width, height); }

cudaError_t CropKernelRGBA_compress_rec709(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { return launchPixels(::CropKernelRGBA_compress_rec709, width, height, src, srcWidth, dst, width, height, offsetX, offsetY); }
cudaError_t CropKernelRGBA_compress_ACES_AP0(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { return launchPixels(::CropKernelRGBA_compress_ACES_AP0, width, height, src, srcWidth, dst, width, height, offsetX, offsetY); }
cudaError_t CropKernelRGBA_compress_ACES_AP1(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { return launchPixels(::CropKernelRGBA_compress_ACES_AP1, width, height, src, srcWidth, dst, width, height, offsetX, offsetY); }
cudaError_t CropKernelRGBA_compress_rec2020(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY) { return launchPixels(::CropKernelRGBA_compress_rec2020, width, height, src, srcWidth, dst, width, height, offsetX, offsetY); }
cudaError_t CropKernelRGBA_compress_rec709_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { return launchPixels(::CropKernelRGBA_compress_rec709_lin_gam, width, height, src, srcWidth, dst, width, height, offsetX, offsetY, gain); }
cudaError_t CropKernelRGBA_compress_ACES_AP0_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { return launchPixels(::CropKernelRGBA_compress_ACES_AP0_lin_gam, width, height, src, srcWidth, dst, width, height, offsetX, offsetY, gain); }
cudaError_t CropKernelRGBA_compress_ACES_AP1_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { return launchPixels(::CropKernelRGBA_compress_ACES_AP1_lin_gam, width, height, src, srcWidth, dst, width, height, offsetX, offsetY, gain); }
cudaError_t CropKernelRGBA_compress_rec2020_lin_gam(const float* src, int srcWidth, float* dst, int width, int height, int offsetX, int offsetY, float gain) { return launchPixels(::CropKernelRGBA_compress_rec2020_lin_gam, width, height, src, srcWidth, dst, width, height, offsetX, offsetY, gain); }

cudaError_t Lin_rec709_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { return launchPixels(::Lin_rec709_compress_RGBA, width, height, src, outR, outG, outB, outA, width, height, channels); }
cudaError_t Lin_ACES_AP0_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { return launchPixels(::Lin_ACES_AP0_compress_RGBA, width, height, src, outR, outG, outB, outA, width, height, channels); }
cudaError_t Lin_ACES_AP1_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { return launchPixels(::Lin_ACES_AP1_compress_RGBA, width, height, src, outR, outG, outB, outA, width, height, channels); }
cudaError_t Lin_rec2020_compress_RGBA(const float* src, float* outR, float* outG, float* outB, float* outA, int width, int height, int channels) { return launchPixels(::Lin_rec2020_compress_RGBA, width, height, src, outR, outG, outB, outA, width, height, channels); }
cudaError_t Lin_rec709_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { return launchPixels(::Lin_rec709_compress_RGB, width, height, src, outR, outG, outB, width, height, channels); }
cudaError_t Lin_ACES_AP0_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { return launchPixels(::Lin_ACES_AP0_compress_RGB, width, height, src, outR, outG, outB, width, height, channels); }
cudaError_t Lin_ACES_AP1_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { return launchPixels(::Lin_ACES_AP1_compress_RGB, width, height, src, outR, outG, outB, width, height, channels); }
cudaError_t Lin_rec2020_compress_RGB(const float* src, float* outR, float* outG, float* outB, int width, int height, int channels) { return launchPixels(::Lin_rec2020_compress_RGB, width, height, src, outR, outG, outB, width, height, channels); }

cudaError_t RGBA_expand_src(float* dst, const float* inR, const float* inG, const float* inB, const float* inA, int width, int height, int channels, int inputGamut) { return launchPixels(::RGBA_expand_src, width, height, dst, inR, inG, inB, inA, width, height, channels, inputGamut); }
cudaError_t RGB_expand_src(float* dst, const float* inR, const float* inG, const float* inB, int width, int height, int channels, int inputGamut) { return launchPixels(::RGB_expand_src, width, height, dst, inR, inG, inB, width, height, channels, inputGamut); }
cudaError_t Y_RGBA_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, const float* inA, int width, int height, int channels, int inputGamut) { return launchPixels(::Y_RGBA_expand_src, width, height, dst, inY, inCo, inCg, inA, width, height, channels, inputGamut); }
cudaError_t Y_RGB_expand_src(float* dst, const float* inY, const float* inCo, const float* inCg, int width, int height, int channels, int inputGamut) { return launchPixels(::Y_RGB_expand_src, width, height, dst, inY, inCo, inCg, width, height, channels, inputGamut); }
// clang-format on

}  // namespace qv::colour
