#pragma once
// Classes of the InputGamut options and of the OutputDisplayGamut options that
// decide how exposure is applied, which controls an input calls for and how
// the display's peak brightness is taken.
#include <cmath>

namespace qv {

enum class InputClass { Linear, Gamma, Log };

// Linear: Rec.709, ACES AP0, ACES AP1 and Rec.2020 linear (options 0, 4, 5,
// 30), also the pipelines' working spaces. Gamma: options 1, 27, 29, 31, 32,
// 33, 34 and 46. Every other option is a log encoding.
constexpr InputClass inputClass(int inputGamut) {
  switch (inputGamut) {
    case 0: case 4: case 5: case 30:
      return InputClass::Linear;
    case 1: case 27: case 29: case 31: case 32: case 33: case 34: case 46:
      return InputClass::Gamma;
    default:
      return InputClass::Log;
  }
}

// The exposure setting of `exposure` (the Exposure value) for an input: a
// multiplier exp2(exposure * 10) for linear inputs and exp2(exposure * 5) for
// gamma inputs, an offset exposure * 0.2 for log inputs; 0 (no exposure
// stage) when exposure is 0. Computed in double, rounded once.
inline float exposureGain(int inputGamut, double exposure) {
  if (exposure == 0.0) return 0.0f;
  switch (inputClass(inputGamut)) {
    case InputClass::Linear: return static_cast<float>(std::exp2(exposure * 10.0));
    case InputClass::Gamma: return static_cast<float>(std::exp2(exposure * 5.0));
    case InputClass::Log: break;
  }
  return static_cast<float>(exposure * 0.2);
}

// Display-referred inputs, which are not sent through a print stage: "Scene
// Rec.709", "ACESproxy (AP1)", "sRGB Display", "Rec.2020|2100 Scene", the three
// P3 encodings, "BT.1886", the two PQ encodings, "HLG (Scene)" and "DCDM".
constexpr bool isDisplayReferredInput(int inputGamut) {
  switch (inputGamut) {
    case 1: case 8: case 27: case 29: case 31: case 32: case 33: case 34: case 42: case 43: case 44: case 46:
      return true;
    default:
      return false;
  }
}

// HDR display encodings, whose peak brightness the user sets: "Rec.2020 PQ",
// "P3-D65 PQ", "Rec.2020 HLG", "RCM HDR", "ACEScc HDR" and "ACEScct HDR".
constexpr bool isHdrDisplayGamut(int outputDisplayGamut) {
  switch (outputDisplayGamut) {
    case 6: case 7: case 8: case 10: case 12: case 14:
      return true;
    default:
      return false;
  }
}

}  // namespace qv
