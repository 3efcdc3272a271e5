/*
 * Turns one instance's parameters at one time into the numbers the render record holds, mostly
 * scaled, floored or inverted in double and rounded to float when stored. readSettings runs a
 * fixed chain of readers, from exposure through halation, soft clip, pitches and the negative to
 * the print, which share one ParamAt and one RenderSettings. A reader that finds its stage off
 * sets the stage's flag and usually returns early, so the other fields keep what they held and
 * mean nothing until the flag is tested. Exposure comes first because later steps use the
 * inputGamut it stores.
 */
#include "plugin/settings/ReadSettings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/settings/ColourCorrectors.h"
#include "plugin/settings/InputClasses.h"
#include "plugin/settings/InputGrey.h"
#include "plugin/settings/ParamAt.h"
#include "plugin/settings/RenderDefaults.h"

namespace qv {
namespace {

constexpr int kNeutralCast = 6504;

// Tone pivots that the pivot parameters' 0.5 gives, used while a curve's
// three channels are all 0.
constexpr double kToeOffset = 0.108993157;
constexpr double kShoulderOffset = 0.011241447;
constexpr float kNeutralToePivot = 0.391006843f;
constexpr float kNeutralShoulderPivot = 0.488758553f;

using ParamRGB = std::array<const OFX::DoubleParam*, 3>;
using FieldRGB = std::array<float*, 3>;
// Both macros use the names p and rs of the calling function, so they work only where its
// parameters are called that. QV_PARAM_RGB(LabSilver) gives p.m_LabSilverRed, Green and Blue, and
// the field macro keeps the same order, since the loops pair parameter and field by index.
#define QV_PARAM_RGB(Stem) \
  ParamRGB { p.m_##Stem##Red, p.m_##Stem##Green, p.m_##Stem##Blue }
#define QV_FIELD_RGB(stem) \
  FieldRGB { &rs.stem##Red, &rs.stem##Green, &rs.stem##Blue }

// Stores f(value) of each channel.
template <class F>
void readChannels(const ParamAt& at, const ParamRGB& params, const FieldRGB& fields, F f) {
  for (int c = 0; c < 3; ++c) *fields[c] = single(f(at(params[c])));
}

// A tone-curve segment: each channel's amount as it is (all 0 when the
// segment is off). True when some channel is not 0.
bool readCurveSegment(const ParamAt& at, const ParamRGB& params, const FieldRGB& fields) {
  bool on = false;
  // The loop does not stop at the first non-zero channel, because every channel must be stored
  // whatever the result.
  for (int c = 0; c < 3; ++c) {
    const double v = at(params[c]);
    *fields[c] = single(v);
    if (v != 0.0) on = true;
  }
  return on;
}

// pivot / pivot^exponent, in single precision from the stored values.
float powerNorm(float pivot, float exponent) { return pivot / std::pow(pivot, exponent); }

// A bleach: the pivot (floor 0.05), then per channel the exponent (the
// parameter x 2.5) and its norm.
void readBleach(const ParamAt& at, const OFX::DoubleParam* pivotParam, const ParamRGB& params, float& pivot,
                const FieldRGB& exponents, const FieldRGB& norms) {
  // The floor keeps powerNorm away from 0 / 0. The norm makes x^exponent * norm return the pivot
  // at x = pivot: with pivot 0.5 and a parameter of 0.8 the exponent is 2 and the norm 0.5 / 0.25
  // = 2. A parameter of 0.4 gives exponent 1 and norm 1, which changes nothing.
  pivot = single(std::max(at(pivotParam), 0.05));
  for (int c = 0; c < 3; ++c) {
    *exponents[c] = single(at(params[c]) * 2.5);
    *norms[c] = powerNorm(pivot, *exponents[c]);
  }
}

// A white balance: the cast setting, or the neutral temperature itself.
void readCast(int cast, std::int32_t& setting, bool& active) {
  active = cast != kNeutralCast;
  setting = active ? castSetting(cast) : kNeutralCast;
}

// Equals 1 / (0.71 - 0.7 * pivot): a pivot of 0.5 gives 1 / 0.36, about 2.78, and 1.0 gives about
// 100. The divisor reaches 0 just above 1.014, so the result depends on the pivot staying below
// that.
float filmicPivot(double pivot) { return single(1.0 / (0.72 - (pivot * 0.7 + 0.01))); }

void readExposure(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  // Stored even when exposure is 0, since readPrint and the grey pivot in readSettings read it
  // back from the record.
  rs.inputGamut = at(p.m_InputGamut);
  const double exposure = at(p.m_Exposure);
  rs.exposureGain = exposureGain(rs.inputGamut, exposure);
  // Without exposure the mode keeps its value.
  if (exposure != 0.0) rs.exposureMode = inputClass(rs.inputGamut) == InputClass::Log ? 2 : 1;
}

void readHalation(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  if (at(p.m_HalationBypass)) {
    rs.halationBypass = true;
    return;
  }
  const double breadth = at(p.m_HalationBreadth);
  // A breadth of 0 counts as a bypass, and the remaining halation parameters are then not read.
  if (breadth == 0.0) {
    rs.halationBypass = true;
    return;
  }
  rs.halationBypass = false;
  rs.halationBreadth = single(breadth * 0.5);
  rs.halationSaturation = single(at(p.m_HalationSaturation));
  rs.halationCyanRed = single(at(p.m_HalationCyanRed));
  rs.halationMagentaGreen = single(at(p.m_HalationMagentaGreen));
  rs.halationYellowBlue = single(at(p.m_HalationYellowBlue));
  // The blends are stored inverted: a parameter of 0.25 becomes 0.75.
  rs.halationBlendR = single(1.0 - at(p.m_HalationBlendR));
  rs.halationBlendG = single(1.0 - at(p.m_HalationBlendG));
  rs.halationBlendB = single(1.0 - at(p.m_HalationBlendB));
}

void readCameraSoftClip(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  if (at(p.m_SoftClips) == 0) {
    rs.softClipActive = 0;
    return;
  }
  // Whichever clip the choice shows, both ceilings count.
  const double highlights = at(p.m_CameraHighlightsCeiling);
  // Scaled before the test below, which still holds because 0 stays 0.
  const double shadows = at(p.m_CameraShadowsCeiling) * 1.5;
  rs.cameraHighlightsCeiling = single(highlights);
  rs.cameraHighlightsRecover = single(at(p.m_CameraHighlightsRecover) * 5.0 + 1.0);
  rs.cameraShadowsCeiling = single(shadows);
  rs.cameraShadowsRecover = single(at(p.m_CameraShadowsRecover) * -1.5);
  // Only the ceilings decide: with highlights at 1 and shadows at 0 the clip is off whatever the
  // recover values are, though all four fields have been written.
  rs.softClipActive = highlights != 1.0 || shadows != 0.0 ? 1 : 0;
}

// A pitch of 3 gives the unit gain, 3 * 0.2 + 0.4 = 1, while 0 gives 0.4.
float pitchGain(double pitch) { return single(pitch * 0.2 + 0.4); }

void readPitches(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  if (at(p.m_PitchBypass)) {
    rs.pitchBypass = true;
    return;
  }
  const double ensemble = at(p.m_EnsemblePitch) * 0.2 + 0.4;
  // The ensemble alone decides the bypass. At unit gain the six voices are not even read, so their
  // settings have no effect on the record.
  if (ensemble == 1.0) {
    rs.pitchBypass = true;
    return;
  }
  rs.ensemblePitch = single(ensemble);
  rs.sopranoPitch = pitchGain(at(p.m_SopranoPitch));
  rs.mezzoSopranoPitch = pitchGain(at(p.m_MezzoSopranoPitch));
  rs.altoPitch = pitchGain(at(p.m_AltoPitch));
  rs.tenorPitch = pitchGain(at(p.m_TenorPitch));
  rs.baritonePitch = pitchGain(at(p.m_BaritonePitch));
  rs.bassPitch = pitchGain(at(p.m_BassPitch));
  rs.pitchBypass = false;
}

void readNegativeSoftClip(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  const double ceiling = at(p.m_VozoHighlightCeiling);
  const double floor = at(p.m_VozoShadowFloor) * 1.5;
  // Unlike the camera clip, the ceiling and floor are stored before the neutral test; only the
  // compress and expand fields keep their old values when the clip is off.
  rs.vozoHighlightCeiling = single(ceiling);
  rs.vozoShadowFloor = single(floor);
  if (ceiling == 1.0 && floor == 0.0) {
    rs.vozoSoftClipActive = false;
    return;
  }
  rs.vozoHighlightCompress = single(at(p.m_VozoHighlightCompress) * 5.0 + 1.0);
  rs.vozoShadowExpand = single(at(p.m_VozoShadowExpand) * -1.5);
  rs.vozoSoftClipActive = true;
}

void readDevelopment(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  readChannels(at, QV_PARAM_RGB(LabSilver), QV_FIELD_RGB(labSilver), [](double v) { return v + 0.5; });
  rs.labPullPush = single((at(p.m_LabPullPush) + 0.3) * 125.0);
  // The floor of 0.091 holds the result at about 0.101 or more; a parameter of 0.9 gives 1.
  rs.labDevelop = single(std::max(at(p.m_LabDevelop), 0.091) * 1.111111111);
  rs.labAgitate = at(p.m_LabAgitate);
  // Falls as the parameter rises: 0 gives 3.2, 0.5 gives 1.6, and from 0.9375 upwards the floor of
  // 0.2 applies.
  rs.labReplenish = single(std::max(0.2, (1.0 - at(p.m_LabReplenish)) * 3.2));
  rs.labSpectrumBand = single(at(p.m_LabSpectrumBand));
  // Both diffusion gains are stored at every render, 1.0 at their neutral
  // settings, so that the diffusion never runs on a gain of an earlier
  // render (or none).
  const double loMid = at(p.m_LabDiffuseLoMid);
  // The neutral setting is 1, where the plain formula 1 - loMid would store 0, hence the separate
  // 1.0 below. A setting of 0.75 stores 0.25.
  rs.labDiffuseLoMidActive = loMid != 1.0;
  rs.labDiffuseLoMid = rs.labDiffuseLoMidActive ? single(1.0 - loMid) : 1.0f;
  // Maps 0 to -1, 0.5 to 0 and 1 to 1, so the neutral setting yields the gain 1.0 without a
  // special case.
  const double midHi = at(p.m_LabDiffuseMidHi) * 2.0 - 1.0;
  rs.labDiffuseMidHiActive = midHi != 1.0;
  rs.labDiffuseMidHi = single(midHi);
}

void readToneCurves(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  if (at(p.m_ToneCurves) == 0) {
    rs.vozoCurvesActive = false;
    return;
  }
  // The call stores the toe amounts as well as choosing the pivot, so it cannot be skipped when
  // the pivot is known.
  rs.vozoToePivot = readCurveSegment(at, QV_PARAM_RGB(VozoToe), QV_FIELD_RGB(vozoToe))
                        ? single(std::max(at(p.m_VozoToePivot) - kToeOffset, 0.001))
                        : kNeutralToePivot;
  // The knee has no pivot of its own, so the result is not needed; the call is made for the
  // amounts it stores.
  readCurveSegment(at, QV_PARAM_RGB(VozoKnee), QV_FIELD_RGB(vozoKnee));
  rs.vozoShoulderPivot = readCurveSegment(at, QV_PARAM_RGB(VozoShoulder), QV_FIELD_RGB(vozoShoulder))
                             ? single(std::max(at(p.m_VozoShoulderPivot) - kShoulderOffset, 0.0))
                             : kNeutralShoulderPivot;
  rs.vozoFilmicPivot = filmicPivot(at(p.m_VozoFilmicPivot));
  rs.vozoFilmicSlope = single(at(p.m_VozoFilmicSlope) * 50.0 + 1.5);
  // Set even if every segment is 0, because the filmic pivot and slope belong to this stage too.
  rs.vozoCurvesActive = true;
}

// Needs targetWidth and targetHeight in the record beforehand, as the film area scale is computed
// from them.
void readNegative(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  rs.vozoBypass = at(p.m_VozoBypass);
  if (rs.vozoBypass) return;
  rs.cameraStock = at(p.m_CameraStock);
  readNegativeSoftClip(p, at, rs);
  readDevelopment(p, at, rs);
  // The target area / 2400, in single precision.
  rs.filmAreaScale = static_cast<float>(rs.targetWidth) * 0.0004166667f * static_cast<float>(rs.targetHeight);
  readCameraCorrector(p, at, rs);
  readCameraRefine(p, at, rs);
  rs.lableachBypass = at(p.m_LableachBypass);
  if (rs.lableachBypass)
    readBleach(at, p.m_LabBleachPivot, QV_PARAM_RGB(LabBleach), rs.labBleachPivot, QV_FIELD_RGB(labBleach),
               QV_FIELD_RGB(labBleachNorm));
  readToneCurves(p, at, rs);
  readCast(at(p.m_CameraCast), rs.cameraCast, rs.cameraCastActive);
  rs.cameraTintGtoM = single(at(p.m_CameraTintGtoM) * 0.4);
  rs.cameraTintRtoC = single(at(p.m_CameraTintRtoC) * 0.4);
  readChannels(at, QV_PARAM_RGB(VozoDmin), QV_FIELD_RGB(vozoDmin), [](double v) { return v * 0.125; });
  readChannels(at, QV_PARAM_RGB(VozoDmax), QV_FIELD_RGB(vozoDmax), [](double v) { return v * 2.0; });
}

void readPrintGamma(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  // Must be stored before the loop, which derives each norm from it.
  rs.printGammaPivot = single(std::max(at(p.m_PrintGammaPivot), 0.05));
  const ParamRGB params = QV_PARAM_RGB(PrintGamma);
  const FieldRGB gamma = QV_FIELD_RGB(printGamma);
  const FieldRGB norm = QV_FIELD_RGB(printGammaNorm);
  bool* const active[3] = {&rs.printGammaActiveRed, &rs.printGammaActiveGreen, &rs.printGammaActiveBlue};
  for (int c = 0; c < 3; ++c) {
    // 0.4 is neutral because 0.4 * 2.5 = 1. Such a channel is marked inactive, and its gamma and
    // norm keep earlier values.
    const double v = at(params[c]);
    *active[c] = v != 0.4;
    if (!*active[c]) continue;
    *gamma[c] = single(v * 2.5);
    *norm[c] = powerNorm(rs.printGammaPivot, *gamma[c]);
  }
}

void readPrintCurves(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  // Cleared first, then set by whichever segment has a non-zero channel. Both pivots are written
  // in either case.
  rs.printCurvesActive = false;
  if (readCurveSegment(at, QV_PARAM_RGB(PrintCurveShadow), QV_FIELD_RGB(printCurveShadow))) {
    rs.printCurvesActive = true;
    rs.printCurveShadowPivot = single(std::max(at(p.m_PrintCurveShadowPivot) - kToeOffset, 0.001));
  } else {
    rs.printCurveShadowPivot = kNeutralToePivot;
  }
  if (readCurveSegment(at, QV_PARAM_RGB(PrintCurveMidtone), QV_FIELD_RGB(printCurveMidtone)))
    rs.printCurvesActive = true;
  if (readCurveSegment(at, QV_PARAM_RGB(PrintCurveHighlight), QV_FIELD_RGB(printCurveHighlight))) {
    rs.printCurvesActive = true;
    rs.printCurveHighlightPivot = single(std::max(at(p.m_PrintCurveHighlightPivot) - kShoulderOffset, 0.0));
  } else {
    rs.printCurveHighlightPivot = kNeutralShoulderPivot;
  }
}

// The print stock's own settings (a print profile is chosen).
void readPrintStock(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  rs.printBleach = at(p.m_Bleach);
  if (rs.printBleach)
    readBleach(at, p.m_PrintBleachPivot, QV_PARAM_RGB(PrintBleach), rs.printBleachPivot, QV_FIELD_RGB(printBleach),
               QV_FIELD_RGB(printBleachNorm));
  readCast(at(p.m_PrintCast), rs.printCast, rs.printCastActive);
  rs.printTintGtoM = single(at(p.m_PrintTintGtoM) * 0.6);
  rs.printTintRtoC = single(at(p.m_PrintTintRtoC) * 0.6);
  rs.printSaturation = single(at(p.m_PrintSaturation));
  readPrintCorrector(p, at, rs);
  readPrintRefine(p, at, rs);
  readPrintGamma(p, at, rs);
  readPrintCurves(p, at, rs);
  rs.printFilmicPivot = filmicPivot(at(p.m_PrintFilmicPivot));
  rs.printFilmicSlope = single(at(p.m_PrintFilmicSlope) * 50.0 + 2.0);
}

void readPrint(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  // Gamma-class inputs are display-referred already: no print stage.
  if (at(p.m_PrintDisplayBypass) || inputClass(rs.inputGamut) == InputClass::Gamma) {
    rs.printBypass = true;
    // Profile 0 stands for no print stock, so a bypassed print never carries a profile from an
    // earlier render.
    rs.printProfile = 0;
    return;
  }
  rs.printBypass = false;
  rs.printProfile = at(p.m_PrintProfile);
  // Without a profile only the stock's settings are skipped; blacks, printer lights and the
  // display are still read.
  if (rs.printProfile != 0) readPrintStock(p, at, rs);
  readChannels(at, QV_PARAM_RGB(PrintBlack), QV_FIELD_RGB(printBlack), [](double v) { return v * 0.125; });
  readChannels(at, QV_PARAM_RGB(PrinterLight), QV_FIELD_RGB(printerLight), [](double v) { return v * 2.0; });
  rs.outputDisplayGamut = at(p.m_OutputDisplayGamut);
  // For an HDR display 0.5 gives 500 and the floor gives 1; other displays, including an index
  // outside the options, take 100.
  rs.displayPeakNits = isHdrDisplayGamut(rs.outputDisplayGamut)
                           ? single(std::max(at(p.m_PrintPeakBrightness), 0.001) * 1000.0)
                           : 100.0f;
}

#undef QV_PARAM_RGB
#undef QV_FIELD_RGB

}  // namespace

void readSettings(const InstanceParams& p, double time, RenderSettings& rs) {
  const ParamAt at{time};
  readExposure(p, at, rs);
  readHalation(p, at, rs);
  rs.hdrComp = at(p.m_HDRcomp);
  rs.processLinear = at(p.m_ProcessLinear);
  readCameraSoftClip(p, at, rs);
  readPitches(p, at, rs);
  readNegative(p, at, rs);
  readPrint(p, at, rs);
  // Written even when the negative or print is bypassed. A grey code of 0.4 gives a pivot of 0.45.
  rs.vozoMidGrey = rs.printMidGrey = single(greyPivot(rs.inputGamut));
}

}  // namespace qv
