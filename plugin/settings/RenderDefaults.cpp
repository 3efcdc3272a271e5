/*
 * Fills a RenderSettings record before any render has run, in two independent passes. One derives
 * fields from the instance's values, with the print branch deciding how far it gets; the other
 * stores fixed starting numbers. The passes write disjoint fields, so either may run first.
 * Neither clears the record: on the conditional paths a field can keep its earlier content, and
 * the activity flags written beside it tell whether it is current.
 */
#include "plugin/settings/RenderDefaults.h"

#include <algorithm>
#include <cmath>

#include "plugin/settings/InputClasses.h"

namespace qv {
namespace {

// Compared with the raw control value, before castSetting. The setting can't serve for this test
// because its integer cut merges neighbours: 6504 and 6505 both give 66.
constexpr int kNeutralCast = 6504;

// One block of the camera colour corrector: the Saturation block is neutral
// at 1.0, the others at 0 (sectors) and 0.5 (strengths).
#define QV_CORRECTOR_DEFAULTS(L, S, sector, strength)                                            \
  rs.L##Active = false;                                                                          \
  rs.L##Red = rs.L##Magenta = rs.L##Blue = rs.L##Cyan = rs.L##Green = rs.L##Yellow = sector;     \
  rs.L##Strength = strength;                                                                     \
  rs.L##CustomActive = false;                                                                    \
  rs.L##CustomHue = 180.0f;                                                                      \
  rs.L##CustomWidth = 60.0f;                                                                     \
  rs.L##CustomStrength = strength;                                                               \
  rs.S##ZoneMode = 0;                                                                            \
  rs.S##ZoneBoth = false;                                                                        \
  rs.S##ZoneLow = rs.S##ZoneLowRange = rs.S##ZoneHigh = rs.S##ZoneHighRange = 0.5f;

// Takes one prefix, G, for the group's switch, its four sub-blocks and its zone, where the
// corrector macro needs two. Both macros expand to statements on a variable named rs and end in
// their own semicolon, so they work only inside a function that has such a variable and are
// invoked without one.
#define QV_REFINE_DEFAULTS(G)                                                              \
  rs.G##Active = false;                                                                    \
  rs.G##SatHue = rs.G##HueHue = rs.G##ChrHue = rs.G##VibHue = 180.0f;                      \
  rs.G##SatWidth = rs.G##HueWidth = rs.G##ChrWidth = rs.G##VibWidth = 60.0f;               \
  rs.G##SatStrength = 1.0f;                                                                \
  rs.G##HueStrength = rs.G##ChrStrength = rs.G##VibStrength = 0.5f;                        \
  rs.G##SatActive = rs.G##HueActive = rs.G##ChrActive = rs.G##VibActive = false;           \
  rs.G##ZoneMode = 0;                                                                      \
  rs.G##ZoneBoth = false;                                                                  \
  rs.G##ZoneLow = rs.G##ZoneLowRange = rs.G##ZoneHigh = rs.G##ZoneHighRange = 0.5f;

}  // namespace

// In double precision from the start: defined for every int (INT_MIN - 4
// overflows an int).
int castSetting(int cast) { return static_cast<int>((static_cast<double>(cast) - 4.0) * 0.01 + 1.0); }

// Works from the input side to the print side. The print stage comes last because two of its
// branches return early; a setting needed on every branch has to be written above that switch.
void writeInitialSettings(RenderSettings& rs, const InitialParamValues& v) {
  const InputClass input = inputClass(v.inputGamut);
  rs.inputGamut = v.inputGamut;
  // The request for hdrComp counts only with a Linear input; for the other classes it is stored as
  // false whatever the control says.
  rs.hdrComp = input == InputClass::Linear && v.hdrComp;
  rs.exposureMode = input == InputClass::Log ? 2 : 1;
  rs.exposureGain = exposureGain(v.inputGamut, v.exposure);

  // Only the chosen end is tested, against the ceiling that leaves it unchanged: 1.0 for
  // highlights, 0.0 for shadows. Choice 1 with a highlights ceiling of 1.0 therefore stays
  // inactive, even if the shadows ceiling has been moved.
  switch (v.softClips) {
    case 1: rs.softClipActive = v.cameraHighlightsCeiling != 1.0; break;
    case 2: rs.softClipActive = v.cameraShadowsCeiling != 0.0; break;
    default: rs.softClipActive = 0; break;
  }

  rs.inResolution = v.inResolution;
  rs.outResolution = v.outResolution;
  // A nonzero spatialEnhancement wins over spatialEnhancer: 1 and 2 give 1, 0 and 2 give 2. Both
  // fields start out equal.
  rs.enhanceMode = rs.enhanceSelection = v.spatialEnhancement != 0 ? v.spatialEnhancement : v.spatialEnhancer;
  rs.halationBypass = v.halationBypass;
  rs.pitchBypass = v.pitchBypass;
  rs.grainBypass = v.grainBypass;
  rs.dispersionPattern = v.dispersionPattern;
  rs.vozoBypass = v.vozoBypass;
  rs.refineActive = v.colorRefine != 0;

  rs.cameraStock = v.cameraStock;
  if (v.cameraStock != 0) {
    // At the neutral cast only the flag is written and cameraCast keeps its old number, so read
    // cameraCast only when the flag is set.
    rs.cameraCastActive = v.cameraCast != kNeutralCast;
    if (v.cameraCast != kNeutralCast) rs.cameraCast = castSetting(v.cameraCast);
    // Scaled in double and rounded to float once; a control at 0.5 stores 0.2. The print tints use
    // 0.6, so the same control stores 0.3 there.
    rs.cameraTintGtoM = static_cast<float>(v.cameraTintGtoM * 0.4);
    rs.cameraTintRtoC = static_cast<float>(v.cameraTintRtoC * 0.4);
  }

  // The two early returns leave outputDisplayGamut and displayPeakNits as they were. Bypassed also
  // leaves printProfile and printBleach, while DisplayReferred resets both.
  switch (printBranch(v)) {
    case PrintBranch::Bypassed:
      rs.lableachBypass = v.lableachBypass;
      rs.printBypass = true;
      return;
    case PrintBranch::DisplayReferred:
      rs.printBypass = true;
      rs.printProfile = 0;
      rs.printBleach = false;
      rs.lableachBypass = v.lableachBypass;
      return;
    case PrintBranch::Printed:
      break;
  }
  rs.printBypass = false;
  rs.printProfile = v.printProfile;
  if (v.printProfile != 0) {
    rs.printCastActive = v.printCast != kNeutralCast;
    if (v.printCast != kNeutralCast) rs.printCast = castSetting(v.printCast);
    rs.printTintGtoM = static_cast<float>(v.printTintGtoM * 0.6);
    rs.printTintRtoC = static_cast<float>(v.printTintRtoC * 0.6);
    rs.printSaturation = static_cast<float>(v.printSaturation);
    // The lab bleach bypass overrides the bleach control. Without the bypass, lableachBypass is
    // cleared only when bleach is on; with bleach off it keeps its previous value.
    if (v.lableachBypass) {
      rs.lableachBypass = true;
      rs.printBleach = false;
    } else {
      rs.printBleach = v.bleach;
      if (v.bleach) rs.lableachBypass = false;
    }
  } else {
    rs.lableachBypass = v.lableachBypass;
  }
  rs.outputDisplayGamut = v.outputDisplayGamut;
  // The HDR control counts in thousands of nits: 1.0 gives 1000. The floor of 0.001 keeps the peak
  // at 1 nit or more, so zero or negative input can't produce a zero or negative peak.
  rs.displayPeakNits = isHdrDisplayGamut(v.outputDisplayGamut)
                           ? static_cast<float>(std::max(v.printPeakBrightness, 0.001) * 1000.0)
                           : 100.0f;
}

// Apart from the two flags, nothing here depends on the instance, so repeated calls give the same
// values.
void writeConstantDefaults(RenderSettings& rs, bool processLinear, bool grainLinear) {
  rs.processLinear = processLinear;
  rs.grainLinear = grainLinear;

  // These ceilings are the same neutral values that the soft clip test in writeInitialSettings
  // compares with.
  rs.cameraHighlightsCeiling = 1.0f;
  rs.cameraHighlightsRecover = 0.0f;
  rs.cameraShadowsCeiling = 0.0f;
  rs.cameraShadowsRecover = 0.0f;

  rs.sopranoPitch = rs.mezzoSopranoPitch = rs.altoPitch = rs.tenorPitch = 1.0f;
  rs.baritonePitch = rs.bassPitch = rs.ensemblePitch = 1.0f;

  // Equal to 235/512, so the float holds it exactly.
  rs.vozoMidGrey = rs.printMidGrey = 0.458984375f;

  rs.labPullPush = 0.5f;
  rs.labDevelop = 0.9f;
  rs.labAgitate = 1;
  rs.labReplenish = 1.0f;
  rs.labSpectrumBand = 0.5f;
  rs.labDiffuseMidHiActive = true;
  rs.labDiffuseLoMid = 1.0f;
  rs.labSilverRed = rs.labSilverGreen = rs.labSilverBlue = 0.5f;

  rs.filmAreaScale = 864.0f;

  rs.vozoSoftClipActive = false;
  rs.vozoHighlightCeiling = 1.0f;
  rs.vozoHighlightCompress = 0.0f;
  rs.vozoShadowFloor = 0.0f;
  rs.vozoShadowExpand = 0.0f;

  rs.vozoDminRed = rs.vozoDminGreen = rs.vozoDminBlue = 0.584f;
  rs.vozoDmaxRed = rs.vozoDmaxGreen = rs.vozoDmaxBlue = 0.838f;

  // Several curve amounts below are nonzero, so it is this flag, not the amounts, that marks the
  // curves as off.
  rs.vozoCurvesActive = false;
  rs.labBleachPivot = 0.3f;
  rs.labBleachRed = rs.labBleachGreen = rs.labBleachBlue = 0.0f;
  rs.vozoToePivot = 0.669f;
  rs.vozoToeRed = rs.vozoToeGreen = rs.vozoToeBlue = 0.02f;
  rs.vozoKneeRed = rs.vozoKneeGreen = rs.vozoKneeBlue = -0.093f;
  rs.vozoShoulderPivot = 0.334f;
  rs.vozoShoulderRed = rs.vozoShoulderGreen = rs.vozoShoulderBlue = 0.145f;
  rs.vozoFilmicPivot = 0.0f;
  rs.vozoFilmicSlope = 0.014f;

  rs.halationBreadth = 0.25f;
  rs.halationSaturation = 1.0f;
  rs.halationCyanRed = 1.0f;
  rs.halationMagentaGreen = 0.15f;
  rs.halationYellowBlue = 0.07f;
  rs.halationBlendR = rs.halationBlendG = rs.halationBlendB = 0.3f;

  rs.printBlackRed = rs.printBlackGreen = rs.printBlackBlue = 0.141f;
  rs.printerLightRed = rs.printerLightGreen = rs.printerLightBlue = 0.909f;
  rs.printFilmicPivot = 0.0f;
  rs.printFilmicSlope = 0.0f;

  // The second argument is the short prefix of the zone fields: saturation pairs with satZoneMode,
  // chroma with chrZoneMode. Swapping the last two arguments would move the neutral point of the
  // hue, chroma and vibrance blocks.
  QV_CORRECTOR_DEFAULTS(saturation, sat, 1.0f, 1.0f)
  QV_CORRECTOR_DEFAULTS(hue, hue, 0.0f, 0.5f)
  QV_CORRECTOR_DEFAULTS(chroma, chr, 0.0f, 0.5f)
  QV_CORRECTOR_DEFAULTS(vibrance, vib, 0.0f, 0.5f)

  QV_REFINE_DEFAULTS(refineTwo)
  QV_REFINE_DEFAULTS(refineThree)
  QV_REFINE_DEFAULTS(refineFour)
  QV_REFINE_DEFAULTS(refineFive)
  QV_REFINE_DEFAULTS(refineSix)
  QV_REFINE_DEFAULTS(refineSeven)
  QV_REFINE_DEFAULTS(refineEight)
  QV_REFINE_DEFAULTS(refineNine)
  QV_REFINE_DEFAULTS(refineTen)
  QV_REFINE_DEFAULTS(refineEleven)
  QV_REFINE_DEFAULTS(refineTwelve)
}

#undef QV_CORRECTOR_DEFAULTS
#undef QV_REFINE_DEFAULTS

}  // namespace qv
