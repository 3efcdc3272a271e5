// Lanczos-3 resize of 3- and 4-channel float images, tile by tile.
//
// The specification holds, per axis and per destination sample, the first
// source index of a window of taps and the window's normalised weights. Taps
// that fall outside the image are folded onto the edge pixel (a replicated
// border), so every window lies inside the image and a tile never needs a
// border of its own: inside the image a tile reads the same pixels as the
// whole image would, and its arithmetic per pixel is the same.
//
// A tile runs row by row: the vertical pass blends the window's source rows
// over the tile's source columns into one row of the work buffer (plain
// streams of floats), then the horizontal pass blends each destination
// pixel's window of that row (a 4-channel pixel is one 128-bit vector).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lanczos/ipp.h"

struct ResizeSpec_32f {};  // opaque to callers; the layout lives behind an aligned Header

namespace {

constexpr std::uint32_t kMagic = 0x33a7c5e1u;
constexpr int kLobes = 3;
constexpr int kMaxTaps = 2 * kLobes;
constexpr std::size_t kAlign = 64;
// Larger sizes would overflow the exact tap positions ((2d + 1) * S in 64 bits).
constexpr int kMaxSide = 1 << 29;

struct Axis {
  std::int32_t src;
  std::int32_t dst;
  std::int32_t taps;            // min(6, src)
  std::uint32_t startOffset;    // bytes from the header to std::int32_t start[dst]
  std::uint32_t weightOffset;   // bytes from the header to float weight[dst][taps]
};

struct Header {
  std::uint32_t magic;
  std::int32_t empty;  // a size is 0: nothing to resize
  Axis x;
  Axis y;
};

constexpr std::size_t roundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

template <class T>
T* alignUp(T* p) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((address + kAlign - 1) / kAlign * kAlign);
}

const Header* headerOf(const IppiResizeSpec_32f* spec) {
  return reinterpret_cast<const Header*>(alignUp(reinterpret_cast<const Ipp8u*>(spec)));
}

const std::int32_t* startsOf(const Header* h, const Axis& a) {
  return reinterpret_cast<const std::int32_t*>(reinterpret_cast<const Ipp8u*>(h) + a.startOffset);
}

const float* weightsOf(const Header* h, const Axis& a) {
  return reinterpret_cast<const float*>(reinterpret_cast<const Ipp8u*>(h) + a.weightOffset);
}

// Bytes of one axis's tables after the header.
std::size_t axisBytes(std::int64_t dst) {
  return roundUp(static_cast<std::size_t>(dst) * sizeof(std::int32_t)) +
         roundUp(static_cast<std::size_t>(dst) * kMaxTaps * sizeof(float));
}

bool validSide(int n) { return n >= 0 && n <= kMaxSide; }

// sinc(t) sinc(t / 3) for a t that is not an integer, |t| < 3.
double lanczos3(double t) {
  constexpr double kPi = 3.14159265358979323846;
  const double a = kPi * t;
  return kLobes * std::sin(a) * std::sin(a / kLobes) / (a * a);
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

// Fills one axis: destination sample d sits at source position
// pos = (d + 0.5) S / D - 0.5 = ((2d + 1) S - D) / 2D, kept as an exact
// fraction so that integer positions give exact weights of 0 and 1.
void buildAxis(Header* h, Axis& axis, std::uint32_t offset, int src, int dst) {
  axis.src = src;
  axis.dst = dst;
  axis.taps = std::min(kMaxTaps, src);
  axis.startOffset = offset;
  axis.weightOffset = offset + static_cast<std::uint32_t>(roundUp(static_cast<std::size_t>(dst) * sizeof(std::int32_t)));
  auto* starts = reinterpret_cast<std::int32_t*>(reinterpret_cast<Ipp8u*>(h) + axis.startOffset);
  auto* weights = reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(h) + axis.weightOffset);

  const std::int64_t den = 2 * static_cast<std::int64_t>(dst);
  for (int d = 0; d < dst; ++d) {
    const std::int64_t num = (2 * static_cast<std::int64_t>(d) + 1) * src - dst;
    const std::int64_t first = floorDiv(num, den) - (kLobes - 1);
    const std::int64_t start = std::clamp<std::int64_t>(first, 0, src - axis.taps);
    double folded[kMaxTaps] = {};
    double sum = 0.0;
    for (int k = 0; k < kMaxTaps; ++k) {
      const std::int64_t i = first + k;
      const std::int64_t tNum = num - den * i;  // t = pos - i = tNum / den, |t| <= 3
      double w = 0.0;
      if (tNum % den != 0) {
        w = lanczos3(static_cast<double>(tNum) / static_cast<double>(den));
      } else if (tNum == 0) {
        w = 1.0;
      }
      folded[std::clamp<std::int64_t>(i, 0, src - 1) - start] += w;
      sum += w;
    }
    starts[d] = static_cast<std::int32_t>(start);
    for (int k = 0; k < axis.taps; ++k) weights[static_cast<std::size_t>(d) * axis.taps + k] = static_cast<float>(folded[k] / sum);
  }
}

// Source columns (or rows) that destination samples [first, first + count) read.
void sourceSpan(const Header* h, const Axis& a, int first, int count, int* begin, int* size) {
  const std::int32_t* starts = startsOf(h, a);
  *begin = starts[first];
  *size = starts[first + count - 1] + a.taps - *begin;
}

// Upper bound of the source span of `count` destination samples anywhere on
// the axis: the window starts of samples count - 1 apart differ by at most
// floor((count - 1) S / D) + 1.
int spanBound(const Axis& a, int count) {
  const std::int64_t reach = static_cast<std::int64_t>(count - 1) * a.src / a.dst + 1 + a.taps;
  return static_cast<int>(std::min<std::int64_t>(reach, a.src));
}

// ---- the two passes ------------------------------------------------------

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
  Vec4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out[i] = sum_k w[k] * rows[k][i] for i < n, taps in order.
template <int Taps>
void verticalPass(const float* const* rows, const float* w, std::size_t n, float* __restrict out) {
  const float* r[Taps];
  float wk[Taps];
  for (int k = 0; k < Taps; ++k) {
    r[k] = rows[k];
    wk[k] = w[k];
  }
  for (std::size_t i = 0; i < n; ++i) {
    float acc = wk[0] * r[0][i];
    for (int k = 1; k < Taps; ++k) acc += wk[k] * r[k][i];
    out[i] = acc;
  }
}

// One destination row of the tile from the vertically blended row. The row
// starts at source column `origin`; a 3-channel pixel is blended as four
// lanes (the row has a float of slack) and stored as three.
template <int Channels, int Taps>
void horizontalPass(const float* row, int origin, const std::int32_t* starts, const float* weights, int count,
                    float* out) {
  for (int x = 0; x < count; ++x) {
    const float* p = row + static_cast<std::ptrdiff_t>(starts[x] - origin) * Channels;
    const float* w = weights + static_cast<std::ptrdiff_t>(x) * Taps;
    Vec4 acc = load4(p) * w[0];
    for (int k = 1; k < Taps; ++k) acc += load4(p + k * Channels) * w[k];
    std::memcpy(out + static_cast<std::ptrdiff_t>(x) * Channels, &acc, Channels * sizeof(float));
  }
}

struct Tile {
  const Ipp8u* src;  // source region origin
  std::ptrdiff_t srcStep;
  Ipp8u* dst;  // tile origin
  std::ptrdiff_t dstStep;
  int x, y, width, height;     // in the destination
  int srcX, srcY, srcWidth;    // source region
};

template <int Channels, int TapsX, int TapsY>
void runTile(const Header* h, const Tile& t, float* row) {
  const std::size_t n = static_cast<std::size_t>(t.srcWidth) * Channels;
  const std::int32_t* startsX = startsOf(h, h->x) + t.x;
  const float* weightsX = weightsOf(h, h->x) + static_cast<std::ptrdiff_t>(t.x) * TapsX;
  const std::int32_t* startsY = startsOf(h, h->y);
  const float* weightsY = weightsOf(h, h->y);
  const float* rows[TapsY];
  for (int j = 0; j < t.height; ++j) {
    const int y = t.y + j;
    for (int k = 0; k < TapsY; ++k) {
      rows[k] = reinterpret_cast<const float*>(t.src + (startsY[y] + k - t.srcY) * t.srcStep);
    }
    verticalPass<TapsY>(rows, weightsY + static_cast<std::ptrdiff_t>(y) * TapsY, n, row);
    horizontalPass<Channels, TapsX>(row, t.srcX, startsX, weightsX, t.width,
                                    reinterpret_cast<float*>(t.dst + j * t.dstStep));
  }
}

// Dispatch on the tap counts; only sources narrower than six pixels use
// fewer taps.
template <int Channels, int TapsX>
void runTileX(const Header* h, const Tile& t, float* row) {
  switch (h->y.taps) {
    case 6: return runTile<Channels, TapsX, 6>(h, t, row);
    case 5: return runTile<Channels, TapsX, 5>(h, t, row);
    case 4: return runTile<Channels, TapsX, 4>(h, t, row);
    case 3: return runTile<Channels, TapsX, 3>(h, t, row);
    case 2: return runTile<Channels, TapsX, 2>(h, t, row);
    default: return runTile<Channels, TapsX, 1>(h, t, row);
  }
}

template <int Channels>
void dispatchTile(const Header* h, const Tile& t, float* row) {
  switch (h->x.taps) {
    case 6: return runTileX<Channels, 6>(h, t, row);
    case 5: return runTileX<Channels, 5>(h, t, row);
    case 4: return runTileX<Channels, 4>(h, t, row);
    case 3: return runTileX<Channels, 3>(h, t, row);
    case 2: return runTileX<Channels, 2>(h, t, row);
    default: return runTileX<Channels, 1>(h, t, row);
  }
}

// Bytes of the work buffer for a tile with a source span of `columns`.
std::size_t rowBytes(int columns, int channels) {
  return kAlign + (static_cast<std::size_t>(columns) * channels + 4) * sizeof(float);
}

IppStatus clipTile(const Header* h, IppiPoint offset, IppiSize size, IppiSize* clipped) {
  if (size.width < 1 || size.height < 1) return ippStsSizeErr;
  if (offset.x < 0 || offset.y < 0 || offset.x >= h->x.dst || offset.y >= h->y.dst) return ippStsOutOfRangeErr;
  clipped->width = std::min(size.width, h->x.dst - offset.x);
  clipped->height = std::min(size.height, h->y.dst - offset.y);
  return clipped->width == size.width && clipped->height == size.height ? ippStsNoErr : ippStsSizeWrn;
}

IppStatus resizeLanczos(int channels, const Ipp32f* pSrc, Ipp32s srcStep, Ipp32f* pDst, Ipp32s dstStep,
                        IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                        const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {
  if (!pSrc || !pDst || !pSpec || !pBuffer) return ippStsNullPtrErr;
  const Header* h = headerOf(pSpec);
  if (h->magic != kMagic) return ippStsContextMatchErr;
  if (h->empty) return ippStsNoOperation;
  if (border != ippBorderRepl) return ippStsBorderErr;
  IppiSize size;
  const IppStatus clip = clipTile(h, dstOffset, dstSize, &size);
  if (clip < 0) return clip;

  Tile t;
  int srcHeight = 0;
  sourceSpan(h, h->x, dstOffset.x, size.width, &t.srcX, &t.srcWidth);
  sourceSpan(h, h->y, dstOffset.y, size.height, &t.srcY, &srcHeight);
  const std::ptrdiff_t srcRow = static_cast<std::ptrdiff_t>(t.srcWidth) * channels * sizeof(float);
  const std::ptrdiff_t dstRow = static_cast<std::ptrdiff_t>(size.width) * channels * sizeof(float);
  if (srcStep < 1 || dstStep < 1 || srcStep % 4 != 0 || dstStep % 4 != 0) return ippStsStepErr;
  if ((srcHeight > 1 && srcStep < srcRow) || (size.height > 1 && dstStep < dstRow)) {
    return ippStsStepErr;
  }
  t.src = reinterpret_cast<const Ipp8u*>(pSrc);
  t.srcStep = srcStep;
  t.dst = reinterpret_cast<Ipp8u*>(pDst);
  t.dstStep = dstStep;
  t.x = dstOffset.x;
  t.y = dstOffset.y;
  t.width = size.width;
  t.height = size.height;

  float* row = reinterpret_cast<float*>(alignUp(pBuffer));
  std::memset(row + static_cast<std::size_t>(t.srcWidth) * channels, 0, 4 * sizeof(float));
  if (channels == 4) {
    dispatchTile<4>(h, t, row);
  } else {
    dispatchTile<3>(h, t, row);
  }
  return clip;
}

}  // namespace

IppStatus ippiResizeGetSize_32f(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                                Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize) {
  if (!pSpecSize || !pInitBufSize) return ippStsNullPtrErr;
  if (interpolation != ippLanczos) return ippStsInterpolationErr;
  if (antialiasing != 0) return ippStsNotSupportedModeErr;
  if (!validSide(srcSize.width) || !validSide(srcSize.height) || !validSide(dstSize.width) ||
      !validSide(dstSize.height)) {
    return ippStsSizeErr;
  }
  const bool empty = srcSize.width == 0 || srcSize.height == 0 || dstSize.width == 0 || dstSize.height == 0;
  const std::size_t bytes = kAlign + roundUp(sizeof(Header)) +
                            (empty ? 0 : axisBytes(dstSize.width) + axisBytes(dstSize.height));
  if (bytes > static_cast<std::size_t>(INT32_MAX)) return ippStsSizeErr;
  *pSpecSize = static_cast<int>(bytes);
  *pInitBufSize = 0;  // the weights are computed straight into the specification
  return empty ? ippStsNoOperation : ippStsNoErr;
}

IppStatus ippiResizeLanczosInit_32f(IppiSize srcSize, IppiSize dstSize, Ipp32u numLobes, IppiResizeSpec_32f* pSpec,
                                    Ipp8u* /*pInitBuf*/) {
  if (!pSpec) return ippStsNullPtrErr;
  if (numLobes != kLobes) return ippStsNotSupportedModeErr;
  int specSize = 0;
  int initSize = 0;
  const IppStatus sized = ippiResizeGetSize_32f(srcSize, dstSize, ippLanczos, 0, &specSize, &initSize);
  if (sized < 0) return sized;
  auto* h = reinterpret_cast<Header*>(alignUp(reinterpret_cast<Ipp8u*>(pSpec)));
  *h = Header{};
  h->empty = sized == ippStsNoOperation;
  if (!h->empty) {
    const std::uint32_t xOffset = static_cast<std::uint32_t>(roundUp(sizeof(Header)));
    buildAxis(h, h->x, xOffset, srcSize.width, dstSize.width);
    buildAxis(h, h->y, xOffset + static_cast<std::uint32_t>(axisBytes(dstSize.width)), srcSize.height, dstSize.height);
  }
  h->magic = kMagic;
  return sized;
}

IppStatus ippiResizeGetSrcRoi_32f(const IppiResizeSpec_32f* pSpec, IppiPoint dstRoiOffset, IppiSize dstRoiSize,
                                  IppiPoint* pSrcRoiOffset, IppiSize* pSrcRoiSize) {
  if (!pSpec || !pSrcRoiOffset || !pSrcRoiSize) return ippStsNullPtrErr;
  const Header* h = headerOf(pSpec);
  if (h->magic != kMagic) return ippStsContextMatchErr;
  if (h->empty) return ippStsNoOperation;
  IppiSize size;
  const IppStatus clip = clipTile(h, dstRoiOffset, dstRoiSize, &size);
  if (clip < 0) return clip;
  sourceSpan(h, h->x, dstRoiOffset.x, size.width, &pSrcRoiOffset->x, &pSrcRoiSize->width);
  sourceSpan(h, h->y, dstRoiOffset.y, size.height, &pSrcRoiOffset->y, &pSrcRoiSize->height);
  return clip;
}

IppStatus ippiResizeGetBufferSize_32f(const IppiResizeSpec_32f* pSpec, IppiSize dstSize, Ipp32u numChannels,
                                      int* pBufSize) {
  if (!pSpec || !pBufSize) return ippStsNullPtrErr;
  const Header* h = headerOf(pSpec);
  if (h->magic != kMagic) return ippStsContextMatchErr;
  if (numChannels != 3 && numChannels != 4) return ippStsNumChannelsErr;
  if (h->empty) {
    *pBufSize = static_cast<int>(rowBytes(0, static_cast<int>(numChannels)));
    return ippStsNoOperation;
  }
  if (dstSize.width < 1 || dstSize.height < 1) return ippStsSizeErr;
  const int width = std::min(dstSize.width, h->x.dst);
  *pBufSize = static_cast<int>(rowBytes(spanBound(h->x, width), static_cast<int>(numChannels)));
  return ippStsNoErr;
}

IppStatus ippiResizeLanczos_32f_C3R(const Ipp32f* pSrc, Ipp32s srcStep, Ipp32f* pDst, Ipp32s dstStep,
                                    IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                    const Ipp32f* /*pBorderValue*/, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {
  return resizeLanczos(3, pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pSpec, pBuffer);
}

IppStatus ippiResizeLanczos_32f_C4R(const Ipp32f* pSrc, Ipp32s srcStep, Ipp32f* pDst, Ipp32s dstStep,
                                    IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                    const Ipp32f* /*pBorderValue*/, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {
  return resizeLanczos(4, pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, border, pSpec, pBuffer);
}
