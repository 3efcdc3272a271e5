#pragma once
// The project's Lanczos layer: the part of Intel IPP's image API that the CPU
// resize and the resampling stage call, under IPP's names, types and meaning,
// implemented here.
//
// Resize semantics (IPP's Lanczos with 3 lobes):
//  - separable weights L(t) = sinc(t) sinc(t / 3) for |t| < 3, six taps per
//    axis, normalised to a sum of 1 and never widened on a downscale;
//  - destination pixel d samples the source at (d + 0.5) * S / D - 0.5
//    (pixel centres aligned), per axis;
//  - taps outside the image read the replicated edge pixel (ippBorderRepl);
//    taps inside the image always read the image, so a tile gives the same
//    pixels as the whole image, bit for bit, whatever the tiling;
//  - every channel is resampled, alpha included; row steps are in bytes and
//    may exceed the packed row.
// Departures, where IPP leaves a case undefined or reports it as an error:
// sources smaller than the six taps are resampled with the replicated edge
// as everywhere else; only the Lanczos kernel with 3 lobes, without
// antialiasing, and 3- or 4-channel images are provided; row steps must be
// multiples of 4 bytes.
//
// Allocations are 64-byte aligned; image rows are padded to multiples of 64
// bytes.
#include <cstdint>

typedef unsigned char Ipp8u;
typedef float Ipp32f;
typedef std::int32_t Ipp32s;
typedef std::uint32_t Ipp32u;

typedef int IppStatus;
enum : int {
  ippStsNotSupportedModeErr = -9999,
  ippStsBorderErr = -225,
  ippStsNumChannelsErr = -53,
  ippStsInterpolationErr = -22,
  ippStsStepErr = -14,
  ippStsContextMatchErr = -13,
  ippStsOutOfRangeErr = -11,
  ippStsNullPtrErr = -8,
  ippStsSizeErr = -6,
  ippStsBadArgErr = -5,
  ippStsNoMemErr = -4,
  ippStsNoErr = 0,
  ippStsNoOperation = 1,
  ippStsSizeWrn = 48,
};

typedef struct {
  int width;
  int height;
} IppiSize;

typedef struct {
  int x;
  int y;
} IppiPoint;

typedef enum {
  ippNearest = 1,
  ippLinear = 2,
  ippCubic = 6,
  ippSuper = 8,
  ippLanczos = 16,
} IppiInterpolationType;

typedef enum {
  ippBorderRepl = 1,
  ippBorderWrap = 2,
  ippBorderMirror = 3,
  ippBorderMirrorR = 4,
  ippBorderDefault = 5,
  ippBorderConst = 6,
  ippBorderTransp = 7,
  ippBorderInMem = 0x00F0,
} IppiBorderType;

// Opaque resize specification: the caller allocates the byte size that
// ippiResizeGetSize_32f reports and ippiResizeLanczosInit_32f fills it.
struct ResizeSpec_32f;
typedef struct ResizeSpec_32f IppiResizeSpec_32f;

// Byte sizes of the specification and of the initialisation buffer for a
// resize from srcSize to dstSize. A zero width or height gives
// ippStsNoOperation and sizes that still allocate.
IppStatus ippiResizeGetSize_32f(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                                Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize);

// Fills the specification: the tap positions and weights of both axes,
// computed once here and only read by the resize calls.
IppStatus ippiResizeLanczosInit_32f(IppiSize srcSize, IppiSize dstSize, Ipp32u numLobes, IppiResizeSpec_32f* pSpec,
                                    Ipp8u* pInitBuf);

// The source region that the destination tile (dstRoiOffset, dstRoiSize)
// reads, clipped to the source image.
IppStatus ippiResizeGetSrcRoi_32f(const IppiResizeSpec_32f* pSpec, IppiPoint dstRoiOffset, IppiSize dstRoiSize,
                                  IppiPoint* pSrcRoiOffset, IppiSize* pSrcRoiSize);

// Byte size of the work buffer for a tile of dstSize pixels.
IppStatus ippiResizeGetBufferSize_32f(const IppiResizeSpec_32f* pSpec, IppiSize dstSize, Ipp32u numChannels,
                                      int* pBufSize);

// Resizes one destination tile. pSrc points at the tile's source region (as
// ippiResizeGetSrcRoi_32f gives it), pDst at the tile; dstOffset places the
// tile in the whole destination. Border: ippBorderRepl; pBorderValue is not
// read.
IppStatus ippiResizeLanczos_32f_C3R(const Ipp32f* pSrc, Ipp32s srcStep, Ipp32f* pDst, Ipp32s dstStep,
                                    IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                    const Ipp32f* pBorderValue, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer);
IppStatus ippiResizeLanczos_32f_C4R(const Ipp32f* pSrc, Ipp32s srcStep, Ipp32f* pDst, Ipp32s dstStep,
                                    IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                    const Ipp32f* pBorderValue, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer);

// 64-byte aligned byte buffer; null when len < 1 or memory is short.
Ipp8u* ippsMalloc_8u(int len);
void ippsFree(void* ptr);

// 64-byte aligned image of widthPixels x heightPixels; *pStepBytes receives
// the row step, a multiple of 64. Null when a size is < 1 or memory is short.
Ipp32f* ippiMalloc_32f_C3(int widthPixels, int heightPixels, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C4(int widthPixels, int heightPixels, int* pStepBytes);
void ippiFree(void* ptr);

// Copies a region of roiSize pixels between two images with their own steps.
IppStatus ippiCopy_32f_C3R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize);
