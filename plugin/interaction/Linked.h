#pragma once
// Linked master and channel controls: 23 families of two, three or six
// channel sliders (horizontal and vertical; red, green and blue; six pitch
// voices; six corrector hues) and one master that stands for them. Editing
// a channel sets the master to the channels' mean; editing the master shifts
// every channel by the same amount, handing what would cross the family's
// bounds on to the other channels. Four tone families also keep a colour
// swatch in step with their channels.
//
// All arithmetic is in double precision with strict comparisons; this unit
// is built without fast-math and without contraction, so that results are
// the same to the last bit on every build.
#include <array>
#include <cstddef>
#include <string_view>

#include "plugin/interaction/Hue.h"
#include "plugin/frame/InstanceParams.h"

namespace qv::interaction {

class Reaction;

inline constexpr std::size_t kMaxLinkedChannels = 6;

struct LinkedParam {
  OFX::DoubleParam* InstanceParams::*handle = nullptr;
  const char* name = nullptr;
};

struct SwatchParam {
  OFX::RGBParam* InstanceParams::*handle = nullptr;
  const char* name = nullptr;
};

struct Bounds {
  double lower;
  double upper;
};

struct LinkedFamily {
  LinkedParam master;
  std::array<LinkedParam, kMaxLinkedChannels> channels;  // family order; unused slots empty
  Bounds excess;  // beyond these a shifted channel hands its excess on
  bool clamps;    // whether the shifted channels are clamped ...
  Bounds clamp;   // ... to these bounds
  SwatchParam swatch;  // empty: no swatch

  constexpr std::size_t size() const {
    std::size_t n = 0;
    while (n < kMaxLinkedChannels && channels[n].name) ++n;
    return n;
  }
};

// The lower softness clamp: 0.2 as the single-precision value the grain
// stage keeps, taken as a double (0.20000000298023224).
inline constexpr double kSoftnessFloor = static_cast<double>(0.2f);

#define QV_LINK(N) \
  LinkedParam { &InstanceParams::m_##N, #N }
#define QV_SWATCH(N) \
  SwatchParam { &InstanceParams::m_##N, #N }
#define QV_NO_CLAMP false, Bounds{0.0, 0.0}
#define QV_CLAMP(Lo, Hi) true, Bounds{Lo, Hi}

// Master, channels in family order, excess bounds, clamp, swatch.
inline constexpr LinkedFamily kLinkedFamilies[] = {
    {QV_LINK(CombinedEnhancer), {QV_LINK(HorizontalEnhancer), QV_LINK(VerticalEnhancer)},
     {0.0, 10.0}, QV_NO_CLAMP, {}},
    {QV_LINK(EnsemblePitch),
     {QV_LINK(SopranoPitch), QV_LINK(MezzoSopranoPitch), QV_LINK(AltoPitch), QV_LINK(TenorPitch),
      QV_LINK(BaritonePitch), QV_LINK(BassPitch)},
     {0.0, 10.0}, QV_CLAMP(0.0, 10.0), {}},
    // The blend shifts within -1 to 1 although its parameters hold 0 to 1:
    // the write brings a negative blend back to 0.
    {QV_LINK(HalationBlendRGB), {QV_LINK(HalationBlendR), QV_LINK(HalationBlendG), QV_LINK(HalationBlendB)},
     {-1.0, 1.0}, QV_CLAMP(-1.0, 1.0), {}},
    {QV_LINK(VozoDminRGB), {QV_LINK(VozoDminRed), QV_LINK(VozoDminGreen), QV_LINK(VozoDminBlue)},
     {-1.0, 1.0}, QV_CLAMP(-1.0, 1.0), {}},
    {QV_LINK(VozoDmaxRGB), {QV_LINK(VozoDmaxRed), QV_LINK(VozoDmaxGreen), QV_LINK(VozoDmaxBlue)},
     {-1.0, 1.0}, QV_CLAMP(-1.0, 1.0), {}},
    {QV_LINK(LabSilverRGB), {QV_LINK(LabSilverRed), QV_LINK(LabSilverGreen), QV_LINK(LabSilverBlue)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(SaturationCombo),
     {QV_LINK(SaturationRed), QV_LINK(SaturationMagenta), QV_LINK(SaturationBlue), QV_LINK(SaturationCyan),
      QV_LINK(SaturationGreen), QV_LINK(SaturationYellow)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(HueCombo),
     {QV_LINK(HueRed), QV_LINK(HueMagenta), QV_LINK(HueBlue), QV_LINK(HueCyan), QV_LINK(HueGreen),
      QV_LINK(HueYellow)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(ChromaCombo),
     {QV_LINK(ChromaRed), QV_LINK(ChromaMagenta), QV_LINK(ChromaBlue), QV_LINK(ChromaCyan), QV_LINK(ChromaGreen),
      QV_LINK(ChromaYellow)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(VibranceCombo),
     {QV_LINK(VibranceRed), QV_LINK(VibranceMagenta), QV_LINK(VibranceBlue), QV_LINK(VibranceCyan),
      QV_LINK(VibranceGreen), QV_LINK(VibranceYellow)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(LabBleachRGB), {QV_LINK(LabBleachRed), QV_LINK(LabBleachGreen), QV_LINK(LabBleachBlue)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), QV_SWATCH(LabBleachSwatch)},
    {QV_LINK(VozoToeRGB), {QV_LINK(VozoToeRed), QV_LINK(VozoToeGreen), QV_LINK(VozoToeBlue)},
     {-0.5, 0.5}, QV_NO_CLAMP, QV_SWATCH(VozoToeSwatch)},
    {QV_LINK(VozoKneeRGB), {QV_LINK(VozoKneeRed), QV_LINK(VozoKneeGreen), QV_LINK(VozoKneeBlue)},
     {-0.5, 0.5}, QV_CLAMP(-0.5, 0.5), QV_SWATCH(VozoKneeSwatch)},
    {QV_LINK(VozoShoulderRGB), {QV_LINK(VozoShoulderRed), QV_LINK(VozoShoulderGreen), QV_LINK(VozoShoulderBlue)},
     {-1.0, 1.0}, QV_CLAMP(-1.0, 1.0), QV_SWATCH(VozoShoulderSwatch)},
    {QV_LINK(PrintBleach), {QV_LINK(PrintBleachRed), QV_LINK(PrintBleachGreen), QV_LINK(PrintBleachBlue)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(PrintBlackRGB), {QV_LINK(PrintBlackRed), QV_LINK(PrintBlackGreen), QV_LINK(PrintBlackBlue)},
     {-1.0, 1.0}, QV_CLAMP(-1.0, 1.0), {}},
    {QV_LINK(PrinterLightsRGB), {QV_LINK(PrinterLightRed), QV_LINK(PrinterLightGreen), QV_LINK(PrinterLightBlue)},
     {0.0, 1.0}, QV_CLAMP(0.0, 1.0), {}},
    {QV_LINK(CombinedDetails), {QV_LINK(HorizontalDetails), QV_LINK(VerticalDetails)},
     {0.0, 10.0}, QV_NO_CLAMP, {}},
    {QV_LINK(SizeRGB), {QV_LINK(SizeRed), QV_LINK(SizeGreen), QV_LINK(SizeBlue)},
     {0.0, 50.0}, QV_CLAMP(0.0, 50.0), {}},
    {QV_LINK(GranularityRGB), {QV_LINK(GranularityRed), QV_LINK(GranularityGreen), QV_LINK(GranularityBlue)},
     {0.0, 10.0}, QV_CLAMP(0.0, 10.0), {}},
    // Softness shifts within 0 to 10 but never falls below the grain
    // stage's floor.
    {QV_LINK(SoftRGB), {QV_LINK(SoftRed), QV_LINK(SoftGreen), QV_LINK(SoftBlue)},
     {0.0, 10.0}, QV_CLAMP(kSoftnessFloor, 10.0), {}},
    {QV_LINK(VarianceRGB), {QV_LINK(VarianceRed), QV_LINK(VarianceGreen), QV_LINK(VarianceBlue)},
     {0.0, 10.0}, QV_CLAMP(0.0, 10.0), {}},
    {QV_LINK(StrengthRGB), {QV_LINK(StrengthRed), QV_LINK(StrengthGreen), QV_LINK(StrengthBlue)},
     {0.0, 10.0}, QV_CLAMP(0.0, 10.0), {}},
};

#undef QV_LINK
#undef QV_SWATCH
#undef QV_NO_CLAMP
#undef QV_CLAMP

// The family whose master (channel) is `name`, or null.
const LinkedFamily* familyOfMaster(std::string_view name);
const LinkedFamily* familyOfChannel(std::string_view name);

using LinkedValues = std::array<double, kMaxLinkedChannels>;

// The mean of the family's channels: their sum in family order over the
// channel count.
double linkedMean(const LinkedFamily& family, const LinkedValues& channels);

// The channels after the master is set to `master`: each shifted by the
// master's distance from the channels' mean, less its own excess beyond the
// family's bounds, plus half of every other channel's excess; then clamped
// where the family clamps.
LinkedValues spreadMaster(const LinkedFamily& family, double master, const LinkedValues& channels);

// The swatch of a red, green and blue triple: 1 for the largest channel (and
// any tied with it), otherwise 1 less its distance below the larger of the
// two others.
RgbTriple linkedSwatch(double r, double g, double b);

// The reactions to a user edit of a master and of a channel; `edited` names
// the parameter, and a name of no family does nothing.
void linkedMaster(Reaction& r, std::string_view edited);
void linkedChannel(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
