#pragma once
// Transfer of the input encodings: which curve (gpu/colour/curves.h) each
// InputGamut option selects, and the forms that apply it.
//
//   1. The registry: curveOf reads the option's row of the encodings
//      (gpu/colour/encodings.h), per generation (the 46-case and the 49-case
//      switches differ at 13, 14 and 34) and direction (index 29 decodes with
//      the Rec.709 curve and encodes with the Rec.2020 one).
//   2. The forms: transferToLinear<Form> and transferToLog<Form> apply the
//      registry's curve with the guards and clamps of one form.
#include <cstdint>

#include "device/compat.h"
#include "gpu/colour/curves.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/matrices.h"
#include "gpu/colour/tables.h"
#include "gpu/common/math.h"

namespace qv::colour {

// ---------------------------------------------------------------------------
// Small helpers of the forms.

// Clamp [lo, hi] written max(lo, min(x, hi)): NaN becomes hi.
__host__ __device__ __forceinline__ float clampNanHigh(float x, float lo, float hi) {
  return fmaxf(lo, fminf(x, hi));
}

// ---------------------------------------------------------------------------
// 1. The registry: the curve of each InputGamut option.

enum class Generation : std::uint8_t { Case46, Case49 };
enum class Direction : std::uint8_t { Decode, Encode };

namespace transfer_detail {
struct CurveOp {
  Generation gen;
  Direction dir;
  template <int I>
  __host__ __device__ __forceinline__ Curve at() const {
    constexpr CurvePair c46 = inputEncoding(I).curve46;
    constexpr CurvePair c49 = inputEncoding(I).curve49;
    const CurvePair c = gen == Generation::Case46 ? c46 : c49;
    return dir == Direction::Decode ? c.decode : c.encode;
  }
};
}  // namespace transfer_detail

// The curve of an option in a generation and direction, from its row of the
// encodings; Curve::None (values pass unchanged) outside 0..48. The 46-case
// switch knows options 0 to 45; 46 to 48 take their 49-case curves there, so
// that every selector covers every option.
__host__ __device__ __forceinline__ Curve curveOf(int index, Generation gen, Direction dir) {
  if (index < 0 || index >= kInputGamutCount) return Curve::None;
  return detail::forInputGamut(index, transfer_detail::CurveOp{gen, dir});
}

// ---------------------------------------------------------------------------
// 2. The forms. A form is one of six base forms, plus the variant bits that
// some kernels of the 46-case forms carry.
enum TransferForm : unsigned {
  kDecode46 = 1,           // To_Linear and soft-clip-to-linear kernels, Lab-side decodes
  kDecode49Guarded = 2,    // XYZ compress kernels: range guards at the gamma inputs
  kDecode49Clamped = 3,    // film and halation inputs: every code value clamped first
  kEncode46 = 4,           // To_Log kernels, Lab-side encodes
  kEncode49 = 5,           // To_Log_RGBA_Kernel and the 49-option colour-space encodes
  kEncode49Clamped = 6,    // film-side output: non-negative clamps
  kFormMask = 0xFu,
  // variants (46-case forms only)
  kPLogLinIdentity = 1u << 4,   // index 3 passes unchanged
  kPqSaturateInput = 1u << 5,   // PQ code values / linear values saturated before the curve
  kPqSaturateResult = 1u << 6,  // PQ encode results saturated
  kClampAdxNLog = 1u << 7,      // ADX and N-Log encode inputs clamped to their ranges
  kNoSrgbGuard = 1u << 8,       // index 27 encodes without its range guard
};

namespace transfer_detail {

__host__ __device__ constexpr bool isDecodeForm(unsigned form) { return (form & kFormMask) >= 1 && (form & kFormMask) <= 3; }
__host__ __device__ constexpr bool isEncodeForm(unsigned form) { return (form & kFormMask) >= 4 && (form & kFormMask) <= 6; }
__host__ __device__ constexpr Generation generationOf(unsigned form) {
  return ((form & kFormMask) == kDecode46 || (form & kFormMask) == kEncode46) ? Generation::Case46
                                                                              : Generation::Case49;
}
__host__ __device__ constexpr bool variantsValid(unsigned form) {
  return (form & ~kFormMask) == 0 || (form & kFormMask) == kDecode46 || (form & kFormMask) == kEncode46;
}

// Indices whose 49-case decode leaves values outside (0, 1] unchanged (at
// 46 the values at or below 0: see guardedRange).
__host__ __device__ __forceinline__ constexpr bool guardedDecode49(int c) {
  return c == 1 || c == 27 || c == 29 || c == 31 || c == 32 || c == 33 || c == 34 || c == 40 || c == 41 ||
         c == 46;
}
// Indices whose 49-case encode leaves values outside (0, 1] unchanged (at
// 46 the values at or below 0).
__host__ __device__ __forceinline__ constexpr bool guardedEncode49(int c) {
  return c == 1 || c == 27 || c == 29 || c == 31 || c == 33 || c == 34 || c == 46;
}
// Whether a guarded index takes a value through its curve: (0, 1], where
// code and light both end at 1; DCDM's (46) code 1 decodes to 52.37 / 48,
// so there every value above 0 (as in its 46-case forms): a guard at 1 left
// light above 1 unencoded, and codes above 0.967 came back as their light.
// NaN is outside.
__host__ __device__ __forceinline__ constexpr bool insideGuard(float v, int c) {
  return v > 0.0f && (v <= 1.0f || c == 46);
}
// Indices whose clamped decode gives 0 for a code value of 0.
__host__ __device__ __forceinline__ constexpr bool zeroBlackDecode(int c) {
  return c == 1 || c == 27 || c == 31 || c == 33 || c == 34 || c == 40 || c == 41 || c == 46;
}

// A curve's encode input range in a form: the clamped form raises every
// negative lower bound to 0; the 49-case forms give ACEScc and ACESproxy a
// common range.
template <unsigned Form, typename K>
__host__ __device__ __forceinline__ float clampInput(float x) {
  constexpr unsigned form = Form & kFormMask;
  constexpr float lo = (form == kEncode49Clamped && K::kEncodeLo < 0.0f) ? 0.0f : K::kEncodeLo;
  return clampNanHigh(x, lo, K::kEncodeHi);
}

template <unsigned Form>
__host__ __device__ __forceinline__ float decodeChannel(float v, int c, Curve k) {
  using namespace curves;
  constexpr unsigned form = Form & kFormMask;
  if constexpr (form == kDecode49Guarded) {
    if (guardedDecode49(c) && !insideGuard(v, c)) return v;
  }
  if constexpr (form == kDecode49Clamped) {
    if (zeroBlackDecode(c) && !(v > 0.0f)) return 0.0f;
  }
  switch (k) {
    case Curve::Identity: return v;
    case Curve::Rec709: case Curve::Rec2020: return Rec709::decode(v);
    case Curve::Cineon: return Cineon::decode(v);
    case Curve::PLogLin:
      if constexpr ((Form & kPLogLinIdentity) != 0) return v;
      return PLogLin::decode(v);
    case Curve::ACEScc: return ACEScc::decode(v);
    case Curve::ACEScct: {
      const float r = ACEScct::decode(v);
      return form == kDecode49Clamped ? raiseNegative(r) : r;
    }
    case Curve::ACESproxy: return ACESproxy::decode(v);
    case Curve::NLog:
      if constexpr (form == kDecode49Guarded) {
        // A code at or below 0 (a sharpening's undershoot, black itself) by
        // the toe's cube multiplied out with its sign, the inverse of the
        // encode's cube root: passed unchanged, it came back as another
        // code (0 as 0.124). NaN passes.
        if (!(v >= NLog::kCodeBreak) && !(v > 0.0f)) return v <= 0.0f ? NLog::decodeToeAtOrBelowZero(v) : v;
      }
      return NLog::decode(v);
    case Curve::LogC3: return LogC3::decode(v);
    case Curve::Log3G10: return Log3G10::decode(v);
    case Curve::SLog: return SLog::decode(v);
    case Curve::SLogVideo: return SLogVideo::decode(v);
    case Curve::FLog2: return FLog2::decode(v);
    case Curve::TLog: return TLog::decode(v);
    case Curve::SLog3: return SLog3::decode(v);
    case Curve::VLog: return VLog::decode(v);
    case Curve::CanonLog: return CanonLog::decode(v);
    case Curve::CanonLog2: return CanonLog2::decode(v);
    case Curve::CanonLog3: return CanonLog3::decode(v);
    case Curve::DLog: return DLog::decode(v);
    case Curve::SRGB: return SRGB::decode(v);
    case Curve::FLog: return FLog::decode(v);
    case Curve::Gamma26: return Gamma26::decode(fmaxf(v, 0.0f));
    case Curve::Gamma24: return Gamma24::decode(v);
    case Curve::Protune: return Protune::decode(v);
    case Curve::HLG: return HLG::decode(v);
    case Curve::DaVinciIntermediate: {
      const float r = DaVinciIntermediate::decode(v);
      return form == kDecode49Clamped ? clampNanLow(r, 0.0f, DaVinciIntermediate::kEncodeHi) : r;
    }
    case Curve::DCDM: return DCDM::decode(form == kDecode46 ? fmaxf(v, 0.0f) : v);
    case Curve::LogC4: return form == kDecode49Clamped ? LogC4::decodeLog(v) : LogC4::decode(v);
    case Curve::BMDFilm5: {
      const float r = BMDFilm5::decode(v);
      return form == kDecode49Clamped ? raiseNegative(r) : r;
    }
    default: return v;  // ADX and PQ work on the triple; None passes
  }
}

template <unsigned Form>
__host__ __device__ __forceinline__ float encodeChannel(float x, int c, Curve k) {
  using namespace curves;
  constexpr unsigned form = Form & kFormMask;
  if constexpr (form == kEncode46) {
    if (c == 27 && (Form & kNoSrgbGuard) == 0 && !(x >= 0.0f && x <= 1.0f)) return x;
  } else if constexpr (form == kEncode49) {
    if (guardedEncode49(c) && !insideGuard(x, c)) return x;
  } else {
    // The clamped encode: [0, 1] in place of the guard at 1, 31, 33, 34
    // (and at 32); 27 and 29 raised to 0 and encoded above 1; 46 guarded
    // as in the 49-case encode (light above 1 encoded: the film's highlights
    // above DCDM's code 0.967 otherwise came out as their light).
    switch (c) {
      case 1: case 31: case 32: case 33: case 34: x = clampNanHigh(x, 0.0f, 1.0f); break;
      case 0: case 4: case 5: case 30: case 14: case 27: case 29: x = raiseNegative(x); break;
      case 46: if (!insideGuard(x, c)) return x; break;
      default: break;
    }
  }
  switch (k) {
    case Curve::Identity: return x;
    case Curve::Rec709: return Rec709::encode(x);
    case Curve::Rec2020: return Rec2020::encode(x);
    case Curve::Cineon: return Cineon::encode(clampInput<Form, Cineon>(x), form == kEncode46);
    case Curve::PLogLin:
      if constexpr ((Form & kPLogLinIdentity) != 0) return x;
      return PLogLin::encode(clampInput<Form, PLogLin>(x));
    case Curve::ACEScc:
      return ACEScc::encode(form == kEncode46 ? clampInput<Form, ACEScc>(x)
                                              : clampNanHigh(x, ACEScc::kEncodeLo49, ACEScc::kEncodeHi));
    case Curve::ACEScct: return ACEScct::encode(clampInput<Form, ACEScct>(x));
    case Curve::ACESproxy:
      return ACESproxy::encode(form == kEncode46 ? clampInput<Form, ACESproxy>(x)
                                                 : clampNanHigh(x, ACEScc::kEncodeLo49, ACEScc::kEncodeHi));
    case Curve::NLog:
      if constexpr ((Form & kClampAdxNLog) != 0) x = clampNanHigh(x, NLog::kEncodeLo, NLog::kEncodeHi);
      if constexpr (form == kEncode49Clamped) x = raiseNegative(x);
      return NLog::encode(x);
    case Curve::LogC3:
      return form == kEncode46 ? LogC3::encodeAroundU(clampInput<Form, LogC3>(x))
                               : LogC3::encode(clampInput<Form, LogC3>(x));
    case Curve::Log3G10: return Log3G10::encode(clampInput<Form, Log3G10>(x));
    case Curve::SLog: return SLog::encode(clampInput<Form, SLog>(x));
    case Curve::SLogVideo: return SLogVideo::encode(clampInput<Form, SLogVideo>(x));
    case Curve::FLog2: return FLog2::encode(clampInput<Form, FLog2>(x));
    case Curve::TLog: return TLog::encode(clampInput<Form, TLog>(x));
    case Curve::SLog3: return SLog3::encode(clampInput<Form, SLog3>(x));
    case Curve::VLog: return VLog::encode(clampInput<Form, VLog>(x));
    case Curve::CanonLog: return CanonLog::encode(clampInput<Form, CanonLog>(x));
    case Curve::CanonLog2: return CanonLog2::encode(clampInput<Form, CanonLog2>(x));
    case Curve::CanonLog3: return CanonLog3::encode(clampInput<Form, CanonLog3>(x));
    case Curve::DLog: return DLog::encode(clampInput<Form, DLog>(x));
    case Curve::SRGB: return SRGB::encode(x);
    case Curve::FLog: return FLog::encode(clampInput<Form, FLog>(x));
    case Curve::Gamma26: return Gamma26::encode(form == kEncode46 ? fmaxf(x, 0.0f) : x);
    case Curve::Gamma24: return Gamma24::encode(x);
    case Curve::Protune:
      return Protune::encode(form == kEncode46 ? saturate(x) : clampNanHigh(x, 0.0f, 1.0f));
    case Curve::HLG: return HLG::encode(clampInput<Form, HLG>(x));
    case Curve::DaVinciIntermediate: return DaVinciIntermediate::encode(clampInput<Form, DaVinciIntermediate>(x));
    case Curve::DCDM: return DCDM::encode(form == kEncode46 ? fmaxf(x, 0.0f) : x);
    case Curve::LogC4: return LogC4::encode(clampInput<Form, LogC4>(x));
    case Curve::BMDFilm5: return BMDFilm5::encode(clampInput<Form, BMDFilm5>(x));
    default: return x;  // ADX and PQ work on the triple; None passes
  }
}

}  // namespace transfer_detail

// True when index c passes through the form unchanged, so that an in-place
// kernel can skip its write.
template <unsigned Form>
__host__ __device__ __forceinline__ bool transferIsIdentity(int c) {
  static_assert(transfer_detail::isDecodeForm(Form) || transfer_detail::isEncodeForm(Form), "not a form");
  constexpr unsigned form = Form & kFormMask;
  if (form == kDecode49Clamped || form == kEncode49Clamped) return false;  // these clamp every index
  const Curve k = curveOf(c, transfer_detail::generationOf(Form),
                          transfer_detail::isDecodeForm(Form) ? Direction::Decode : Direction::Encode);
  return k == Curve::Identity || k == Curve::None || (k == Curve::PLogLin && (Form & kPLogLinIdentity) != 0);
}

// Decode the code values of one pixel to scene-linear light.
template <unsigned Form>
__host__ __device__ __forceinline__ float3 transferToLinear(float3 v, int c) {
  static_assert(transfer_detail::isDecodeForm(Form), "transferToLinear takes a decode form");
  static_assert(transfer_detail::variantsValid(Form), "variants belong to the 46-case forms");
  static_assert((Form & (kPqSaturateResult | kClampAdxNLog | kNoSrgbGuard)) == 0, "encode-only variant");
  using namespace transfer_detail;
  constexpr unsigned form = Form & kFormMask;
  if constexpr (form == kDecode49Clamped) {
    const bool linear = c == 0 || c == 4 || c == 5 || c == 30;
    const float hi = linear ? curves::LogC4::kEncodeHi : 1.0f;
    v = make_float3(clampNanLow(v.x, 0.0f, hi), clampNanLow(v.y, 0.0f, hi), clampNanLow(v.z, 0.0f, hi));
  }
  const Curve k = curveOf(c, generationOf(Form), Direction::Decode);
  if (k == Curve::ADX) return curves::ADX::decode(v);
  if (k == Curve::PQ) {
    if constexpr ((Form & kPqSaturateInput) != 0) v = make_float3(saturate(v.x), saturate(v.y), saturate(v.z));
    return curves::PQ::decode(v, form == kDecode49Clamped);
  }
  return make_float3(decodeChannel<Form>(v.x, c, k), decodeChannel<Form>(v.y, c, k),
                     decodeChannel<Form>(v.z, c, k));
}

// Encode the scene-linear values of one pixel to code values.
template <unsigned Form>
__host__ __device__ __forceinline__ float3 transferToLog(float3 x, int c) {
  static_assert(transfer_detail::isEncodeForm(Form), "transferToLog takes an encode form");
  static_assert(transfer_detail::variantsValid(Form), "variants belong to the 46-case forms");
  using namespace transfer_detail;
  constexpr unsigned form = Form & kFormMask;
  const Curve k = curveOf(c, generationOf(Form), Direction::Encode);
  if (k == Curve::ADX) {
    if constexpr ((Form & kClampAdxNLog) != 0) {
      x = make_float3(clampNanHigh(x.x, curves::ADX::kEncodeLo, curves::ADX::kEncodeHi),
                      clampNanHigh(x.y, curves::ADX::kEncodeLo, curves::ADX::kEncodeHi),
                      clampNanHigh(x.z, curves::ADX::kEncodeLo, curves::ADX::kEncodeHi));
    }
    if constexpr (form == kEncode49Clamped) x = make_float3(raiseNegative(x.x), raiseNegative(x.y), raiseNegative(x.z));
    return curves::ADX::encode(x);
  }
  if (k == Curve::PQ) {
    if constexpr ((Form & kPqSaturateInput) != 0) x = make_float3(saturate(x.x), saturate(x.y), saturate(x.z));
    if constexpr (form == kEncode49Clamped) x = make_float3(raiseNegative(x.x), raiseNegative(x.y), raiseNegative(x.z));
    float3 v = curves::PQ::encode(x);
    if constexpr ((Form & kPqSaturateResult) != 0) v = make_float3(saturate(v.x), saturate(v.y), saturate(v.z));
    if constexpr (form != kEncode46) {
      v = make_float3(clampNanHigh(v.x, 0.0f, 1.0f), clampNanHigh(v.y, 0.0f, 1.0f), clampNanHigh(v.z, 0.0f, 1.0f));
    }
    return v;
  }
  return make_float3(encodeChannel<Form>(x.x, c, k), encodeChannel<Form>(x.y, c, k),
                     encodeChannel<Form>(x.z, c, k));
}

}  // namespace qv::colour

namespace qv::colour {

// The clip that the log pipelines apply before the N-Log path
// (Clip_min_max): each of R, G, B clamped to a range chosen by the curve
// index, min with the upper limit first, so NaN becomes the upper limit;
// the saturating rows send NaN to 0; the other indices pass unchanged.
__host__ __device__ __forceinline__ float clipMinMax(float v, int c) {
  switch (c) {
    case 0: return clampNanHigh(v, -0.125f, 4.875f);
    case 1: case 8: case 9: return clampNanHigh(v, 0.0f, 1.0f);
    case 4: case 5: return clampNanHigh(v, -8.0f, 5.0f);
    case 6: return clampNanHigh(v, -0.35828683f, 1.4679964f);
    case 7: return clampNanHigh(v, -0.249136f, 1.4679964f);
    case 10: case 42: case 43: return saturate(v);
    default:
      if ((c >= 2 && c <= 3) || (c >= 11 && c <= 32)) return clampNanHigh(v, -0.125f, 1.125f);
      return v;
  }
}

}  // namespace qv::colour

// ---------------------------------------------------------------------------
// 4. The two encodes of the colour-space kernels (gpu/colour/colour_space.h)
// that none of the forms above gives. Both take the 49-case curves and put
// the range guard (a value outside (0, 1], or NaN, passes unchanged; at 46
// a value at or below 0) at option 32 as well as at the 49-case guarded
// options 1, 27, 29, 31, 33, 34 and 46.
//   - transferToLogGuarded: the 49-case encode, input clamps included; what
//     the kernels that leave L*a*b* for code values write.
//   - transferToLogUnclamped: the 49-case encode without any clamp; what the
//     expand kernels write after the luma range expansion. It keeps PLogLin's
//     floor of 1e-08, ACESproxy's lowest code and code limits, and gives 0
//     for an ACEScc input at or below 0 (or NaN); a value outside a curve's
//     range gives what the formula gives (a linear segment extended below 0,
//     a log segment above code 1), and a value below the formula's domain
//     the code of the domain's edge (curves.h), so that grain that takes a
//     dark pixel below what its encoding holds still gives a finite code.
namespace qv::colour {

namespace transfer_detail {

__host__ __device__ __forceinline__ constexpr bool guardedColourSpaceEncode(int c) {
  return guardedEncode49(c) || c == 32;
}
// The guarded result: the encoded r for x inside the guard of index c, x
// itself otherwise.
__host__ __device__ __forceinline__ float insideGuardOr(float x, float r, int c) { return insideGuard(x, c) ? r : x; }
__host__ __device__ __forceinline__ float3 insideGuardOr(float3 x, float3 r, int c) {
  return make_float3(insideGuardOr(x.x, r.x, c), insideGuardOr(x.y, r.y, c), insideGuardOr(x.z, r.z, c));
}

__host__ __device__ __forceinline__ float encodeUnclamped(float x, Curve k) {
  using namespace curves;
  switch (k) {
    case Curve::Rec709: return Rec709::encode(x);
    case Curve::Rec2020: return Rec2020::encode(x);
    case Curve::Cineon: return Cineon::encode(x, false);
    case Curve::PLogLin: return PLogLin::encode(x);
    case Curve::ACEScc: return x > 0.0f ? ACEScc::encode(x) : 0.0f;
    case Curve::ACEScct: return ACEScct::encode(x);
    case Curve::ACESproxy: return ACESproxy::encode(x);
    case Curve::NLog: return NLog::encode(x);
    case Curve::LogC3: return LogC3::encode(x);
    case Curve::Log3G10: return Log3G10::encode(x);
    case Curve::SLog: return SLog::encode(x);
    case Curve::SLogVideo: return SLogVideo::encode(x);
    case Curve::FLog2: return FLog2::encode(x);
    case Curve::TLog: return TLog::encode(x);
    case Curve::SLog3: return SLog3::encode(x);
    case Curve::VLog: return VLog::encode(x);
    case Curve::CanonLog: return CanonLog::encode(x);
    case Curve::CanonLog2: return CanonLog2::encode(x);
    case Curve::CanonLog3: return CanonLog3::encode(x);
    case Curve::DLog: return DLog::encode(x);
    case Curve::SRGB: return SRGB::encode(x);
    case Curve::FLog: return FLog::encode(x);
    case Curve::Gamma26: return Gamma26::encode(x);
    case Curve::Gamma24: return Gamma24::encode(x);
    case Curve::Protune: return Protune::encode(x);
    case Curve::HLG: return HLG::encode(x);
    case Curve::DaVinciIntermediate: return DaVinciIntermediate::encode(x);
    case Curve::DCDM: return DCDM::encode(x);
    case Curve::LogC4: return LogC4::encode(x);
    case Curve::BMDFilm5: return BMDFilm5::encode(x);
    default: return x;  // Identity, None; ADX and PQ work on the triple
  }
}

}  // namespace transfer_detail

__host__ __device__ __forceinline__ float3 transferToLogGuarded(float3 x, int c) {
  const float3 v = transferToLog<kEncode49>(x, c);
  return c == 32 ? transfer_detail::insideGuardOr(x, v, c) : v;  // the form guards the others
}

__host__ __device__ __forceinline__ float3 transferToLogUnclamped(float3 x, int c) {
  using namespace transfer_detail;
  const Curve k = curveOf(c, Generation::Case49, Direction::Encode);
  if (k == Curve::ADX) return curves::ADX::encode(x);
  if (k == Curve::PQ) return curves::PQ::encode(x);
  const float3 v = make_float3(encodeUnclamped(x.x, k), encodeUnclamped(x.y, k), encodeUnclamped(x.z, k));
  return guardedColourSpaceEncode(c) ? insideGuardOr(x, v, c) : v;
}

}  // namespace qv::colour
