#include "plugin/interaction/Resets.h"

#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/ToneCurves.h"

namespace qv::interaction {
namespace {

constexpr int kNoCameraStock = 0;   // CameraStock "None"
constexpr int kLabBleachCurve = 1;  // the ToneCurves group of the lab bleach

}  // namespace

void clearTexturePitches(Reaction& r, std::string_view) { writeLevels(r, kPitchReset); }
void clearHalation(Reaction& r, std::string_view) { writeLevels(r, kHalationReset); }
void clearLab(Reaction& r, std::string_view) { writeLevels(r, kLabReset); }
void resetGrains(Reaction& r, std::string_view) { writeLevels(r, kGrainReset); }

// The whole negative, section by section. The camera stock goes to None
// without its preset; the corrector and refine controls get the neutral
// look's values, whose swatches and hue centres pair again only at the next
// user edit of one of them.
void resetVozo(Reaction& r, std::string_view) {
  writeLevels(r, kSoftClipReset);
  r.write(r.params().m_CameraStock, kNoCameraStock);
  writeNeutralLook(r);
  resetToneCurves(r, kLabBleachCurve);
  writeLevels(r, kNeutralToneCurve);
  writeLevels(r, kLabReset);
  writeLevels(r, kNeutralDensities);
}

}  // namespace qv::interaction
