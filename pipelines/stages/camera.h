#pragma once
// The camera-side steps every pipeline shares, on an image of any channel
// count: exposure, the camera soft clip then the negative soft clip. Each
// step is skipped by its test in pipelines/stages/runs.h, launches on the
// current device and ends with the status check of pipelines/stages/status.h.
//
// Which of the pipelines' kernel families serves the input comes from the
// encodings table (gpu/colour/encodings.h): the linear inputs are the working
// spaces, and each has its member in every family of four.
#include <stdexcept>

#include "gpu/colour/encodings.h"
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"

namespace qv::stage {

// The input is one of the linear working spaces.
inline bool linearInput(const RenderSettings& s) {
  return colour::inputClassOf(s.inputGamut) == colour::InputClass::Linear;
}

// The member of a family of kernels (or launch functions), one per working
// space in the order Rec.709, ACES AP0, ACES AP1, Rec.2020, that serves the
// record's input. Throws std::invalid_argument for an input that is not
// linear: the pipelines reach these families on linear inputs only.
template <typename Kernel>
Kernel workingSpaceMember(const RenderSettings& s, const Kernel (&family)[colour::kWorkingSpaceCount]) {
  const int space = colour::workingSpaceOf(s.inputGamut);
  if (space < 0) throw std::invalid_argument("the input is not a linear working space");
  return family[space];
}

// exposure_log when exposureMode is 2, else exposure_linear_gamma, in place.
void exposure(const ImageView& image, const RenderSettings& s);

// highlights_shadows_Kernel in place with the camera quadruple, then with the
// negative one, each when its soft clip runs.
void softClips(const ImageView& image, const RenderSettings& s);
// Each of the two alone, in place, when its soft clip runs.
void cameraSoftClip(const ImageView& image, const RenderSettings& s);
void negativeSoftClip(const ImageView& image, const RenderSettings& s);

}  // namespace qv::stage
