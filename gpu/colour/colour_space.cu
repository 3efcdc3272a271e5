// Colour-space conversion kernels: whole frames between the input option's
// own encoding (the `InputGamut` option index, 0 to 48), normalised CIE
// L*a*b*, and linear light in the option's gamut, luma range compressed into
// planes for the grain stage or interleaved. The per-pixel maths is in
// gpu/colour/colour_space.h (curves, matrix set and luma rows); each kernel
// here is index, bounds test, load, one conversion, store.
//
// Layouts: interleaved pixels start at i = (y * width + x) * channels, planes
// are indexed p = y * width + x. The kernels that enter L*a*b* write 0 into
// the first float of the pixel in the accumulator (the sharpening bands add
// into it) and touch no other float of it. The fourth float: in-place kernels
// leave it, the RGBA plane kernels copy it to or from the A plane, the RGB
// kernels neither read nor write it. A kernel reads or writes the fourth
// float only when the pixel has one (channels of 4 or more): at a stride of 3
// it would be the next pixel's red, and past the end at the last pixel.
//
// Literal sets of the L*a*b* inverse (gpu/colour/cie.h): the exact one in
// LAB_Colorspace_RGBA, LAB_Linear_Colorspace and LAB_XYZ_compress_RGBA, the
// decimal one in the other kernels that leave L*a*b*.
#include "gpu/colour/colour_space.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/layout.h"
#include "gpu/colour/pixel.h"
#include "gpu/colour/soft_clip.h"
#include "gpu/common/geometry.h"

namespace {

using namespace qv;
using namespace qv::colour;

constexpr LabLiterals kExact = LabLiterals::Exact;
constexpr LabLiterals kDecimal = LabLiterals::Decimal;

// The soft clip of the code values where a kernel applies one: the four
// controls in the order of softClip.
struct Clip {
  float hc, hr, sf, sr;
};
__device__ __forceinline__ Clip noClip() { return Clip{1.0f, 1.0f, 0.0f, 0.0f}; }  // neutral; never applied
template <bool Clipped>
__device__ __forceinline__ float3 clipped(float3 c, Clip k) {
  if constexpr (Clipped) return softClip(c, k.hc, k.hr, k.sf, k.sr);
  return c;
}

// The pixel of this thread, or false outside the image.
__device__ __forceinline__ bool pixelOf(int width, int height, int& p) {
  const int x = threadX(), y = threadY();
  if (x >= width || y >= height) return false;
  p = y * width + x;
  return true;
}

// What a kernel does on leaving L*a*b*.
enum class LabExit { Code, Linear, Compressed };

template <LabExit E, LabLiterals L>
__device__ __forceinline__ float3 leaveLab(float3 lab, int index) {
  if constexpr (E == LabExit::Code) return labToCode(lab, index, L);
  if constexpr (E == LabExit::Linear) return labToLinear(lab, index, L);
  return labToCompressed(lab, index, L);
}

// Code values (or linear values) to L*a*b* in place; the accumulator cleared.
template <bool Linear, bool Clipped>
__device__ __forceinline__ void enterLab(float* frame, float* acc, int width, int height, int channels, int index,
                                         Clip clip) {
  int p;
  if (!pixelOf(width, height, p)) return;
  const int i = p * channels;
  const float3 c = clipped<Clipped>(loadRGB(frame + i), clip);
  storeRGB(frame + i, Linear ? linearToLab(c, index) : codeToLab(c, index));
  acc[i] = 0.0f;
}

template <LabExit E, LabLiterals L>
__device__ __forceinline__ void labInPlace(float* frame, int width, int height, int channels, int index) {
  int p;
  if (!pixelOf(width, height, p)) return;
  float* px = frame + p * channels;
  storeRGB(px, leaveLab<E, L>(loadRGB(px), index));
}

// L*a*b* to planes; A (when given) receives the fourth float.
template <LabExit E, LabLiterals L>
__device__ __forceinline__ void labToPlanes(const float* lab, float* R, float* G, float* B, float* A, int width,
                                            int height, int channels, int index) {
  int p;
  if (!pixelOf(width, height, p)) return;
  const int i = p * channels;
  storePlanes(R, G, B, p, leaveLab<E, L>(loadRGB(lab + i), index));
  if (A != nullptr && channels >= 4) A[p] = lab[i + 3];
}

// L*a*b* to an interleaved image of the same layout, the fourth float copied.
template <LabExit E, LabLiterals L>
__device__ __forceinline__ void labToInterleaved(const float* lab, float* out, int width, int height, int channels,
                                                 int index) {
  int p;
  if (!pixelOf(width, height, p)) return;
  const int i = p * channels;
  storeRGB(out + i, leaveLab<E, L>(loadRGB(lab + i), index));
  if (channels >= 4) out[i + 3] = lab[i + 3];
}

// Code values (Linear: linear values) to compressed planes.
template <bool Linear, bool Clipped>
__device__ __forceinline__ void compressToPlanes(const float* in, float* R, float* G, float* B, float* A, int width,
                                                 int height, int channels, int index, Clip clip) {
  int p;
  if (!pixelOf(width, height, p)) return;
  const int i = p * channels;
  const float3 c = clipped<Clipped>(loadRGB(in + i), clip);
  storePlanes(R, G, B, p, Linear ? compressLinear(c, index) : codeToCompressed(c, index));
  if (A != nullptr && channels >= 4) A[p] = in[i + 3];
}

// Compressed planes (R, G, B or Y, Co, Cg) to code values, interleaved.
template <bool YCoCg>
__device__ __forceinline__ void expandFromPlanes(float* out, const float* P0, const float* P1, const float* P2,
                                                 const float* A, int width, int height, int channels, int index) {
  int p;
  if (!pixelOf(width, height, p)) return;
  const int i = p * channels;
  float3 c = loadPlanes(P0, P1, P2, p);
  if (YCoCg) c = yCoCgToRgb(c.x, c.y, c.z);
  storeRGB(out + i, expandToCode(c, index));
  if (A != nullptr && channels >= 4) out[i + 3] = A[p];
}

}  // namespace

// clang-format off
__global__ void ColorSpace_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut) { enterLab<false, false>(frame, acc, width, height, channels, inputGamut, noClip()); }
__global__ void ColorSpace_LAB_softclips(float* frame, float* acc, int width, int height, int channels, int inputGamut, float hc, float hr, float sf, float sr) { enterLab<false, true>(frame, acc, width, height, channels, inputGamut, {hc, hr, sf, sr}); }
__global__ void ColorSpace_Linear_LAB(float* frame, float* acc, int width, int height, int channels, int inputGamut) { enterLab<true, false>(frame, acc, width, height, channels, inputGamut, noClip()); }

__global__ void LAB_Colorspace(float* frame, int width, int height, int channels, int inputGamut) { labInPlace<LabExit::Code, kDecimal>(frame, width, height, channels, inputGamut); }
__global__ void LAB_Colorspace_RGB(float* lab, float* R, float* G, float* B, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Code, kDecimal>(lab, R, G, B, nullptr, width, height, channels, inputGamut); }
__global__ void LAB_Colorspace_RGBA(float* lab, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Code, kExact>(lab, R, G, B, A, width, height, channels, inputGamut); }

__global__ void LAB_Linear_Colorspace(float* frame, int width, int height, int channels, int inputGamut) { labInPlace<LabExit::Linear, kExact>(frame, width, height, channels, inputGamut); }
__global__ void LAB_Linear_Colorspace_RGB_Kernel(float* lab, float* R, float* G, float* B, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Linear, kDecimal>(lab, R, G, B, nullptr, width, height, channels, inputGamut); }
__global__ void LAB_Linear_Colorspace_RGBA_Kernel(float* lab, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Linear, kDecimal>(lab, R, G, B, A, width, height, channels, inputGamut); }
__global__ void LAB_Linear_Colorspace_in_out(const float* lab, float* out, int width, int height, int channels, int inputGamut) { labToInterleaved<LabExit::Linear, kDecimal>(lab, out, width, height, channels, inputGamut); }

__global__ void LAB_XYZ_compress_RGB(const float* lab, float* R, float* G, float* B, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Compressed, kDecimal>(lab, R, G, B, nullptr, width, height, channels, inputGamut); }
__global__ void LAB_XYZ_compress_RGBA(const float* lab, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut) { labToPlanes<LabExit::Compressed, kExact>(lab, R, G, B, A, width, height, channels, inputGamut); }

__global__ void XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height, int channels, int inputGamut) { compressToPlanes<false, false>(in, R, G, B, nullptr, width, height, channels, inputGamut, noClip()); }
__global__ void XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut) { compressToPlanes<false, false>(in, R, G, B, A, width, height, channels, inputGamut, noClip()); }
__global__ void Softclips_XYZ_compress_RGB(const float* in, float* R, float* G, float* B, int width, int height, int channels, int inputGamut, float hc, float hr, float sf, float sr) { compressToPlanes<false, true>(in, R, G, B, nullptr, width, height, channels, inputGamut, {hc, hr, sf, sr}); }
__global__ void Softclips_XYZ_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut, float hc, float hr, float sf, float sr) { compressToPlanes<false, true>(in, R, G, B, A, width, height, channels, inputGamut, {hc, hr, sf, sr}); }
__global__ void RGB_compress_RGBA(const float* in, float* R, float* G, float* B, float* A, int width, int height, int channels, int inputGamut) { compressToPlanes<true, false>(in, R, G, B, A, width, height, channels, inputGamut, noClip()); }

__global__ void RGB_expand_RGB(float* out, const float* R, const float* G, const float* B, int width, int height, int channels, int inputGamut) { expandFromPlanes<false>(out, R, G, B, nullptr, width, height, channels, inputGamut); }
__global__ void RGB_expand_RGBA(float* out, const float* R, const float* G, const float* B, const float* A, int width, int height, int channels, int inputGamut) { expandFromPlanes<false>(out, R, G, B, A, width, height, channels, inputGamut); }
__global__ void Y_RGB_expand_RGB(float* out, const float* Y, const float* Co, const float* Cg, int width, int height, int channels, int inputGamut) { expandFromPlanes<true>(out, Y, Co, Cg, nullptr, width, height, channels, inputGamut); }
__global__ void Y_RGB_expand_RGBA(float* out, const float* Y, const float* Co, const float* Cg, const float* A, int width, int height, int channels, int inputGamut) { expandFromPlanes<true>(out, Y, Co, Cg, A, width, height, channels, inputGamut); }
// clang-format on
