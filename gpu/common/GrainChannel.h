#pragma once
// The grain fields of one channel of the render record: the red, green and
// blue sets and the luminance set hold the same attributes under names of
// their own (grainRadiusRed, ..., grainLumaRadius). grainChannel() maps a
// channel to its fields, so that the grain set-up that writes them and the
// grain stages that read them share one mapping.
//
// The seed and the activity flag exist per colour channel only: the
// luminance set takes the red seed (its tables go into the red planes) and
// has no activity flag of its own (`active` is null).
#include <cstdint>
#include <type_traits>

#include "gpu/common/RenderSettings.h"

namespace qv {

enum class GrainChannel { Red = 0, Green = 1, Blue = 2, Luma = 3 };

// References into a record (Record is RenderSettings or const RenderSettings).
template <class Record>
struct GrainChannelFields {
  using Real = std::conditional_t<std::is_const<Record>::value, const float, float>;
  using Int = std::conditional_t<std::is_const<Record>::value, const std::int32_t, std::int32_t>;
  Real& filterSigma;
  Int& iterations;
  Real& hitWeight;
  Real& invCellSize;
  Real& radiusSigma;
  Real& imageWeight;
  Real& radiusSquared;
  Real& radius;
  Real& cellSize;
  Real& logSigma;
  Real& logMu;
  Real& maxRadius;
  Int& seed;
  Int* active;
};

namespace detail {

struct GrainChannelMembers {
  float RenderSettings::*filterSigma;
  std::int32_t RenderSettings::*iterations;
  float RenderSettings::*hitWeight;
  float RenderSettings::*invCellSize;
  float RenderSettings::*radiusSigma;
  float RenderSettings::*imageWeight;
  float RenderSettings::*radiusSquared;
  float RenderSettings::*radius;
  float RenderSettings::*cellSize;
  float RenderSettings::*logSigma;
  float RenderSettings::*logMu;
  float RenderSettings::*maxRadius;
  std::int32_t RenderSettings::*seed;
  std::int32_t RenderSettings::*active;  // null: none
};

using GrainRecord = RenderSettings;
inline constexpr GrainChannelMembers kGrainChannelMembers[4] = {
    {&GrainRecord::grainFilterSigmaRed, &GrainRecord::grainIterationsRed, &GrainRecord::grainHitWeightRed, &GrainRecord::grainInvCellSizeRed,
     &GrainRecord::grainRadiusSigmaRed, &GrainRecord::grainImageWeightRed, &GrainRecord::grainRadiusSquaredRed, &GrainRecord::grainRadiusRed,
     &GrainRecord::grainCellSizeRed, &GrainRecord::grainLogSigmaRed, &GrainRecord::grainLogMuRed, &GrainRecord::grainMaxRadiusRed, &GrainRecord::grainSeedRed,
     &GrainRecord::grainActiveRed},
    {&GrainRecord::grainFilterSigmaGreen, &GrainRecord::grainIterationsGreen, &GrainRecord::grainHitWeightGreen, &GrainRecord::grainInvCellSizeGreen,
     &GrainRecord::grainRadiusSigmaGreen, &GrainRecord::grainImageWeightGreen, &GrainRecord::grainRadiusSquaredGreen, &GrainRecord::grainRadiusGreen,
     &GrainRecord::grainCellSizeGreen, &GrainRecord::grainLogSigmaGreen, &GrainRecord::grainLogMuGreen, &GrainRecord::grainMaxRadiusGreen,
     &GrainRecord::grainSeedGreen, &GrainRecord::grainActiveGreen},
    {&GrainRecord::grainFilterSigmaBlue, &GrainRecord::grainIterationsBlue, &GrainRecord::grainHitWeightBlue, &GrainRecord::grainInvCellSizeBlue,
     &GrainRecord::grainRadiusSigmaBlue, &GrainRecord::grainImageWeightBlue, &GrainRecord::grainRadiusSquaredBlue, &GrainRecord::grainRadiusBlue,
     &GrainRecord::grainCellSizeBlue, &GrainRecord::grainLogSigmaBlue, &GrainRecord::grainLogMuBlue, &GrainRecord::grainMaxRadiusBlue, &GrainRecord::grainSeedBlue,
     &GrainRecord::grainActiveBlue},
    {&GrainRecord::grainLumaFilterSigma, &GrainRecord::grainLumaIterations, &GrainRecord::grainLumaHitWeight, &GrainRecord::grainLumaInvCellSize,
     &GrainRecord::grainLumaRadiusSigma, &GrainRecord::grainLumaImageWeight, &GrainRecord::grainLumaRadiusSquared, &GrainRecord::grainLumaRadius,
     &GrainRecord::grainLumaCellSize, &GrainRecord::grainLumaLogSigma, &GrainRecord::grainLumaLogMu, &GrainRecord::grainLumaMaxRadius, &GrainRecord::grainSeedRed,
     nullptr},
};

template <class Record>
GrainChannelFields<Record> grainChannelOf(Record& rs, GrainChannel channel) {
  const GrainChannelMembers& m = kGrainChannelMembers[static_cast<int>(channel)];
  return {rs.*m.filterSigma, rs.*m.iterations, rs.*m.hitWeight,     rs.*m.invCellSize, rs.*m.radiusSigma,
          rs.*m.imageWeight, rs.*m.radiusSquared, rs.*m.radius,     rs.*m.cellSize,    rs.*m.logSigma,
          rs.*m.logMu,       rs.*m.maxRadius,     rs.*m.seed,       m.active ? &(rs.*m.active) : nullptr};
}

}  // namespace detail

inline GrainChannelFields<RenderSettings> grainChannel(RenderSettings& rs, GrainChannel channel) {
  return detail::grainChannelOf(rs, channel);
}
inline GrainChannelFields<const RenderSettings> grainChannel(const RenderSettings& rs, GrainChannel channel) {
  return detail::grainChannelOf(rs, channel);
}

}  // namespace qv
