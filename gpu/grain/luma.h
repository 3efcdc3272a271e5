#pragma once
// Luminance grain on range-compressed linear light.
//
// With the luminance patterns the engine grains the Y plane of the YCoCg
// transform (gpu/colour/layout.h) and the merge takes Y, Co and Cg back to
// R, G and B: a change dY of the luma goes to each channel alike. Where the
// planes hold linear light, range compressed (HDR compensation's negative,
// a linear input's working space, an input's curve decoded for grain in
// linear light), the merge then expands the pixel by a factor of its luma
// (1 up to a compressed luma of 0.18, 16 at 1, thousands at 2:
// gpu/colour/luma_range.h), and every change the grain made with it; and
// where it encodes the light again, a log curve that goes on below black
// takes light below 0 to codes far below black (LogC4's toe gives 8.8 code
// units for each unit of light). Two things went wrong there:
//   - the grain renders a plane value v as w v + s n / N (w = 1 - s the
//     image's weight, s the grain's strength, n of N sample points covered
//     by a grain), its tables covering values from 0 to 1: a luma of 1 and
//     more is covered all but everywhere and comes out near s + w v, so of
//     a luma above 1 (a compressed highlight of 16 and more) the part above
//     1 was lost, and handed to the three channels;
//   - a channel much darker than its pixel's luma (a saturated colour's
//     small channels) took a change many times its own light: below black
//     by as much, and by thousands once expanded.
// The grain's tone means (gpu/grain/mean.h), which bring every tone back to
// its mean, then moved whole tones by what they met there: a grey elsewhere
// in the picture whose code a saturated colour's channel shares came out at
// hundreds, and HDR compensation gave light of -65504 from a non-negative
// picture.
//
// So, from the luma Y before the grain and the grained luma:
//   - the part of Y above the grain's domain passes the grain:
//       Y' = grain(Y) + s (Y - 1)   where Y > 1,
//     the grain acting on the luma up to 1 as on any other;
//   - of the change dY = Y' - Y, each channel c takes dY min(1, c / Y): as
//     bright as the luma or brighter, all of it (as the merge gave it); a
//     darker one, the part its light is of the luma's, so that it changes
//     as the luma does relative to its level and never falls below black;
//     at or below black, none. Grey pixels (Co and Cg 0), pixels of no luma
//     (Y at or below 0), and those whose luma is at or below 1 and the grain
//     left alone, keep the planes as the engine left them, bit for bit.
// The grain stage takes this step where its merge expands the planes into
// linear light or into a curve that holds no floor below its domain
// (pipelines/stages/grain_stage.cu); through a curve with a floor, light
// below the domain takes the floor's code, which the tone means leave out.
#include "device/compat.h"
#include "gpu/colour/layout.h"

namespace qv::grain {

// The top of the luma the grain's tables cover.
inline constexpr float kLumaGrainTop = 1.0f;

// The luma of a pixel of range-compressed R, G and B as the engine's luma
// split computes it (the Y of the YCoCg transform, bit for bit).
__host__ __device__ __forceinline__ float lumaOfPlanes(float r, float g, float b) {
  return colour::rgbToYCoCg(r, g, b).x;
}

// The grained luma `grained` of a luma `before`, with the grain's strength
// s (1 - the image's weight): the part of `before` above the grain's domain
// added back.
__host__ __device__ __forceinline__ float lumaPastTheGrain(float before, float grained, float strength) {
  if (!(before > kLumaGrainTop)) return grained;
  return fmadd(strength, before - kLumaGrainTop, grained);
}

// The share of a luma's change that a channel of light c takes in a pixel
// of luma y > 0: c / y, at most 1, none at or below black (or NaN).
__host__ __device__ __forceinline__ float lumaShare(float c, float y) {
  const float share = fastDiv(c, y);
  return share >= 1.0f ? 1.0f : (share > 0.0f ? share : 0.0f);
}

// The planes a pixel's luminance grain leaves for the merge.
struct LumaPlanes {
  float y, co, cg;
};

// A pixel's planes after the grain on range-compressed linear light: the
// luma `before` the grain, the grained luma `grained` and the chroma Co and
// Cg (the grain leaves them), the grain's strength s. The part of the luma
// above the grain's domain passes the grain (lumaPastTheGrain); of the
// luma's change dY a channel c takes its share, dY min(1, c / Y): as bright
// as the luma or brighter, all of it; darker, the part its light is of the
// luma's; at or below black, none. A grey pixel (Co and Cg 0), one of no
// luma (Y at or below 0), one the grain did not change, and any with a value
// not finite take dY in every channel as the merge gives it, bit for bit.
__host__ __device__ __forceinline__ LumaPlanes lumaGrainInLinearLight(float before, float grained, float co, float cg,
                                                                     float strength) {
  const float y = lumaPastTheGrain(before, grained, strength);
  const float d = y - before;
  const bool shared = before > 0.0f && (co != 0.0f || cg != 0.0f) && d != 0.0f && fabsf(d) < INFINITY &&
                      fabsf(before) < INFINITY && fabsf(co) < INFINITY && fabsf(cg) < INFINITY;
  if (!shared) return LumaPlanes{y, co, cg};
  const float3 c = colour::yCoCgToRgb(before, co, cg);
  const float3 v = colour::rgbToYCoCg(fmadd(d, lumaShare(c.x, before), c.x), fmadd(d, lumaShare(c.y, before), c.y),
                                      fmadd(d, lumaShare(c.z, before), c.z));
  return LumaPlanes{v.x, v.y, v.z};
}

}  // namespace qv::grain
