#pragma once
// The tone pivot the negative and print stages take from the code value of
// 18% grey of the InputGamut encoding (its row of gpu/colour/encodings.h).
#include "gpu/colour/encodings.h"

namespace qv {

// The grey code value moved halfway towards 0.5: the pivot of the tone
// curves. An index outside 0-48 takes option 0's.
constexpr double greyPivot(int inputGamut) {
  const int option = inputGamut >= 0 && inputGamut < colour::kInputGamutCount ? inputGamut : 0;
  const double g = colour::kInputEncodings[option].greyCode;
  return 0.5 + (g - 0.5) / 2.0;
}

}  // namespace qv
