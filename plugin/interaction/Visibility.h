#pragma once
// The initial visibility pass of a new instance: it shows the parameters that
// the instance's current values call for (a chosen corrector attribute its
// sliders, a custom size its size fields, ...) and never hides one. Two of
// its rules also write a value: a display-referred input switches the print
// stage off, and a display gamut without HDR resets the peak brightness.
// The pass returns the values it read, from which the render record's
// initial settings are derived (plugin/settings/RenderDefaults.h).
#include "plugin/frame/InstanceParams.h"

namespace qv {

// The parameter values the pass reads, each once, without a time. A value
// that its condition does not call for is not read and keeps the default
// below; the record's derivation tests the same conditions.
struct InitialParamValues {
  int inputGamut = 0;
  bool hdrComp = false;                   // linear inputs
  double exposure = 0.0;
  int softClips = 0;
  double cameraHighlightsCeiling = 1.0;   // SoftClips 1
  double cameraShadowsCeiling = 0.0;      // SoftClips 2
  int inResolution = 0;
  int outResolution = 0;
  int spatialEnhancement = 0;
  int spatialEnhancer = 0;                // SpatialEnhancement 0
  bool halationBypass = false;
  bool pitchBypass = false;
  bool grainBypass = false;
  int dispersionPattern = 0;
  bool vozoBypass = false;
  int colorRefine = 0;
  int cameraStock = 0;
  int cameraCast = 6504;                  // CameraStock not 0, for the three below too
  double cameraTintGtoM = 0.0;
  double cameraTintRtoC = 0.0;
  bool printDisplayBypass = false;        // as found, before the pass may switch it on
  bool lableachBypass = false;
  int printProfile = 0;                   // print stage on, input not display-referred
  int printCast = 6504;                   // PrintProfile not 0, for the four below too
  double printTintGtoM = 0.0;
  double printTintRtoC = 0.0;
  double printSaturation = 1.0;
  bool bleach = false;                    // also needs LableachBypass off
  int outputDisplayGamut = 0;             // print stage on, input not display-referred
  double printPeakBrightness = 0.1;       // HDR display gamuts; 0.1 is written otherwise
};

// Which way the print and display rule goes.
enum class PrintBranch {
  Bypassed,         // PrintDisplayBypass on
  DisplayReferred,  // off, but the input is display-referred: the pass switches it on
  Printed,          // the print stage runs
};
PrintBranch printBranch(const InitialParamValues& v);

// The pass, over the instance's fetched handles.
InitialParamValues showInitialParams(InstanceParams& p);

}  // namespace qv
