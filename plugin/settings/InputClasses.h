#pragma once
// Classes of the InputGamut options and of the OutputDisplayGamut options that
// decide how exposure is applied, which controls an input calls for and how
// the display's peak brightness is taken. Each reads the option's row of the
// encodings (gpu/colour/encodings.h).
#include <cmath>

#include "gpu/colour/encodings.h"

namespace qv {

// Linear inputs are also the pipelines' working spaces; an index outside the
// options is a log encoding.
using colour::InputClass;
constexpr InputClass inputClass(int inputGamut) { return colour::inputClassOf(inputGamut); }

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

// Display-referred inputs, which are not sent through a print stage.
constexpr bool isDisplayReferredInput(int inputGamut) {
  return inputGamut >= 0 && inputGamut < colour::kInputGamutCount &&
         colour::kInputEncodings[inputGamut].referred == colour::Referred::Display;
}

// HDR display encodings, whose peak brightness the user sets.
constexpr bool isHdrDisplayGamut(int outputDisplayGamut) {
  return outputDisplayGamut >= 0 && outputDisplayGamut < colour::kDisplayGamutCount &&
         colour::kDisplayEncodings[outputDisplayGamut].range == colour::DisplayRange::Hdr;
}

}  // namespace qv
