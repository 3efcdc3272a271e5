/*
 * Reacts to the two bleach switches by writing parameters and changing which controls are visible.
 * Both handlers read the switches first, undo the edit if the other switch is already on, and
 * otherwise either load a look or restore what it moved. The looks and stock values come from the
 * preset tables, and the helpers shared with the camera stock reaction write them.
 */
#include "plugin/interaction/BleachBypass.h"

#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Reaction.h"

namespace qv::interaction {
namespace {

// Silver retention back to none: the channels and master, then the pivot.
void releaseLabBleach(Reaction& r) {
  InstanceParams& p = r.params();
  for (OFX::DoubleParam* a : {p.m_LabBleachRed, p.m_LabBleachGreen, p.m_LabBleachBlue, p.m_LabBleachRGB})
    r.write(a, kLabBleachDefaultAmount);
  r.write(p.m_LabBleachPivot, kLabBleachDefaultPivot);
}

void releasePrintBleach(Reaction& r) {
  InstanceParams& p = r.params();
  for (OFX::DoubleParam* a : {p.m_PrintBleachRed, p.m_PrintBleachGreen, p.m_PrintBleachBlue, p.m_PrintBleach})
    r.write(a, kPrintBleachDefaultAmount);
  r.write(p.m_PrintBleachPivot, kPrintBleachDefaultPivot);
}

// The neutral densities of a negative without a stock.
constexpr double kNeutralDmin = 0.584;
// Written to all channels and the master when the negative's switch goes on with camera option 0.
constexpr double kNeutralDmax = 0.838;

}  // namespace

void labBleachBypass(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  const bool on = r.read(p.m_LableachBypass);
  const bool printBleach = r.read(p.m_Bleach);
  const int camera = r.read(p.m_CameraStock);

  if (on && printBleach) {
    r.write(p.m_LableachBypass, false);
    r.hide(p.m_LableachBypass);
    return;
  }
  const CameraStockPreset* stock = cameraStockPreset(camera);
  // Camera option 1 matches neither branch: the other switch is hidden but no value is written.
  if (on) {
    r.hide(p.m_Bleach);
    if (camera == 0) {
      releaseLabBleach(r);
      writeDensities(r, kNeutralDmin, kNeutralDmax);
    } else if (stock) {
      applyLabBleachLook(r, labSwitchBleach(*stock));
    }
    return;
  }

  releaseLabBleach(r);
  // The look shifts and scales the densities it finds, so the stock's own must come back here;
  // otherwise the next switch-on would build on values already moved.
  if (stock) {
    if (stock->bleach.setsToe) writeToe(r, stock->tone.toe);
    writeDensities(r, stock->tone.dmin, stock->tone.dmax);
  }
  const bool printBypass = r.read(p.m_PrintDisplayBypass);
  const int print = r.read(p.m_PrintProfile);
  // The print switch is offered only while the print display is active and a print profile is
  // chosen.
  if (!printBypass && print != 0) r.show(p.m_Bleach);
}

void printBleachBypass(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  const bool on = r.read(p.m_Bleach);
  const bool labBleach = r.read(p.m_LableachBypass);
  const double amount = r.read(p.m_PrintBleach);
  const double pivot = r.read(p.m_PrintBleachPivot);
  const int print = r.read(p.m_PrintProfile);
  const PrintStockPreset* film = printStockPreset(print);

  if (on && labBleach) {
    r.write(p.m_Bleach, false);
    r.hide(p.m_Bleach);
    return;
  }
  if (on) {
    showPrintSet(r, PrintSet::Bleach);
    // A film's look is loaded only over untouched silver retention.
    if (amount == kPrintBleachDefaultAmount && pivot == kPrintBleachDefaultPivot && film)
      applyPrintStockBleach(r, film->bleach);
    r.hide(p.m_LableachBypass);
    return;
  }

  hidePrintSet(r, PrintSet::Bleach);
  // Besides clearing the effect, these defaults let the next switch-on pass the untouched test
  // above and load the film's look again.
  releasePrintBleach(r);
  if (print == 0 || print == 1) {
    // The same choice cameraStock makes: the stock pair from option 2 up, the neutral pair for 0
    // and 1.
    writePrintPair(r, r.read(p.m_CameraStock) >= 2 ? kStockPrintPair : kNeutralPrintPair);
  } else if (film) {
    writePrintPair(r, film->points);
    r.write(p.m_PrintFilmicPivot, film->filmicPivot);
    r.write(p.m_PrintFilmicSlope, kPrintFilmicSlope);
  }
  r.show(p.m_LableachBypass);
}

}  // namespace qv::interaction
