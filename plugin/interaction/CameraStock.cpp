/*
 * Applies a camera stock choice to the negative's controls and supplies the write helpers that the
 * bleach switches reuse. cameraStock branches on the option: 0 neutralises the look and closes the
 * corrector and refine sections, 1 opens bypassed sections over neutral values, and a stock with a
 * table row writes its look, then its tone, then any bleach look. That order matters because the
 * bleach look is computed from densities read back after the tone is written. The print pair is
 * touched only when the print profile is 0 or 1.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Resets.h"
#include "plugin/interaction/ToneCurves.h"

namespace qv::interaction {
namespace {

constexpr int kFilmic = 5;  // the ToneCurves option of the filmic curve

static_assert(std::size(kCameraStockPresets) == 23, "one row per stock option, 2 to 24");
// stockCorrectorValue pairs a row's values with this write list by position, so changing the
// list's order or length means checking the rows too.
static_assert(std::size(kStockCorrectorWrites) == 14 && std::size(kStockRefineWrites) == 16);

// The order of an attribute's neutral writes; all are the controls'
// described defaults.
constexpr corrector::Control kNeutralCorrectorWrites[] = {
    corrector::Red,         corrector::Magenta,        corrector::Blue,    corrector::Cyan,
    corrector::Green,       corrector::Yellow,         corrector::Combo,   corrector::Strength,
    corrector::CustomHue,   corrector::CustomWidth,    corrector::CustomStrength, corrector::Swatch,
    corrector::ZoneLow,     corrector::ZoneLowRange,   corrector::ZoneHigh, corrector::ZoneHighRange,
};

void writeTriple(Reaction& r, OFX::DoubleParam* red, OFX::DoubleParam* green, OFX::DoubleParam* blue,
                 const RgbTriple& v) {
  r.write(red, v.r);
  r.write(green, v.g);
  r.write(blue, v.b);
}

void writeCamera(Reaction& r) {
  InstanceParams& p = r.params();
  // Stocks and neutral looks share these three values, so a camera setting made by hand does not
  // survive a change of stock.
  r.write(p.m_CameraCast, 6504);
  r.write(p.m_CameraTintGtoM, 0.0);
  r.write(p.m_CameraTintRtoC, 0.0);
}

// The camera, corrector and refine values of a stock, in write order.
void writeStockLook(Reaction& r, const CameraStockPreset& stock) {
  writeCamera(r);
  InstanceParams& p = r.params();
  // Attributes are the outer loop, so one attribute is written completely before the next begins.
  // The index also selects the stock's row, which ties the order of kCorrectorFamilies to the
  // order of the rows.
  for (std::size_t a = 0; a < std::size(kCorrectorFamilies); ++a)
    for (corrector::Control c : kStockCorrectorWrites)
      r.write(kCorrectorFamilies[a].controls[c].doubleIn(p), stockCorrectorValue(stock, a, c));
  for (std::size_t g = 0; g < std::size(kRefineGroups); ++g)
    for (refine::Control c : kStockRefineWrites)
      r.write(kRefineGroups[g].controls[c].doubleIn(p), stockRefineValue(stock, g, c));
}

// The sections a stock or Custom loads are opened when they are bypassed:
// the first corrector attribute, the first refine group, the filmic curve.
// A section the user has chosen is left as it is.
void openStockSections(Reaction& r) {
  InstanceParams& p = r.params();
  // Option 0 is the bypassed state. The choice and its visible controls change together; a section
  // already at another option, say ToneCurves at 2, keeps both.
  if (r.read(p.m_ColorCorrection) == 0) {
    r.write(p.m_ColorCorrection, kCorrectorFamilies[0].option);
    showCorrectorFamily(r, kCorrectorFamilies[0]);
  }
  if (r.read(p.m_ColorRefine) == 0) {
    r.write(p.m_ColorRefine, kRefineGroups[0].option);
    showRefineControls(r, kRefineGroups[0]);
  }
  if (r.read(p.m_ToneCurves) == 0) {
    r.write(p.m_ToneCurves, kFilmic);
    r.show(p.m_VozoFilmicPivot);
    r.show(p.m_VozoFilmicSlope);
  }
}

// None: the corrector and refine off, the filmic curve on, neutral values,
// and every control of the corrector, the refine groups and the curves but
// the filmic one hidden.
void applyNoStock(Reaction& r, int print) {
  InstanceParams& p = r.params();
  r.write(p.m_ColorCorrection, 0);
  r.write(p.m_ColorRefine, 0);
  r.write(p.m_ToneCurves, kFilmic);
  r.show(p.m_VozoFilmicPivot);
  r.show(p.m_VozoFilmicSlope);

  // An active print display with profile 0 gets its own tone instead of the neutral one.
  if (!r.read(p.m_PrintDisplayBypass) && print == 0) {
    writeStockTone(r, kPrintActiveTone);
    writePrintPair(r, kNeutralPrintPair);
  } else {
    // A profile of 2 or more keeps its print black and printer lights, since only 0 and 1 have
    // their pair rewritten.
    writeNeutralTone(r);
    if (print == 0 || print == 1) writePrintPair(r, kNeutralPrintPair);
  }
  writeNeutralLook(r);

  // Attribute and group 0 match the two choices written as 0 above, so the visible controls agree
  // with them.
  showCorrectorAttribute(r, 0);
  showRefineGroup(r, 0);
  for (const ToneCurveParam& row : kToneCurveParams)
    if (row.option != kFilmic) r.hide(row.param.in(p));
}

}  // namespace

double refineRowValue(const RefineRow& row, refine::Control which) {
  // The four hue controls of a group share one centre, while each has its own width and strength.
  // Controls not named here get the common zone value.
  switch (which) {
    case refine::SatHue:
    case refine::HueHue:
    case refine::ChrHue:
    case refine::VibHue: return row.centre;
    case refine::SatWidth: return row.satWidth;
    case refine::SatStrength: return row.satStrength;
    case refine::HueWidth: return row.hueWidth;
    case refine::HueStrength: return row.hueStrength;
    case refine::ChrWidth: return row.chrWidth;
    case refine::ChrStrength: return row.chrStrength;
    case refine::VibWidth: return row.vibWidth;
    case refine::VibStrength: return row.vibStrength;
    default: return kStockZoneValue;
  }
}

// Returns null for options without a row, such as 0 and 1, so callers must test the result. The
// pointer refers to the preset table itself and is not owned by the caller.
const CameraStockPreset* cameraStockPreset(int option) {
  for (const CameraStockPreset& s : kCameraStockPresets)
    if (s.option == option) return &s;
  return nullptr;
}

// A stock listed in kLabSwitchBleachLooks has a separate look for the moment the switch is turned
// on; the others fall back to their own. cameraStock does not go through here and applies
// stock.bleach directly.
const BleachLook& labSwitchBleach(const CameraStockPreset& stock) {
  for (const StockBleachLook& own : kLabSwitchBleachLooks)
    if (own.option == stock.option) return own.look;
  return stock.bleach;
}

// Finds the control's position in the write list and returns the row value at that position. A
// control past the end of the row gets the zone value, so a row may be shorter than the list but
// must not be longer.
double stockCorrectorValue(const CameraStockPreset& stock, std::size_t attribute, corrector::Control which) {
  const CorrectorRow& row = stock.corrector[attribute];
  for (std::size_t i = 0; i < row.size(); ++i)
    if (kStockCorrectorWrites[i] == which) return row[i];
  return kStockZoneValue;
}

// Groups beyond the stock's rows get the neutral row instead of being skipped, so settings left
// there by an earlier choice are overwritten.
double stockRefineValue(const CameraStockPreset& stock, std::size_t group, refine::Control which) {
  return refineRowValue(group < kStockRefineRows ? stock.refine[group] : kNeutralRefineRow, which);
}

void writeToe(Reaction& r, const ToeValues& toe) {
  InstanceParams& p = r.params();
  r.write(p.m_VozoToePivot, toe.pivot);
  writeTriple(r, p.m_VozoToeRed, p.m_VozoToeGreen, p.m_VozoToeBlue, toe.channels);
  r.write(p.m_VozoToeRGB, toe.master);
}

// Each density is one grey value given to the three channels and the master, so any difference
// between channels is lost.
void writeDensities(Reaction& r, double dmin, double dmax) {
  InstanceParams& p = r.params();
  writeTriple(r, p.m_VozoDminRed, p.m_VozoDminGreen, p.m_VozoDminBlue, grey(dmin));
  r.write(p.m_VozoDminRGB, dmin);
  writeTriple(r, p.m_VozoDmaxRed, p.m_VozoDmaxGreen, p.m_VozoDmaxBlue, grey(dmax));
  r.write(p.m_VozoDmaxRGB, dmax);
}

void writeStockTone(Reaction& r, const StockTone& tone) {
  InstanceParams& p = r.params();
  writeToe(r, tone.toe);
  writeTriple(r, p.m_VozoKneeRed, p.m_VozoKneeGreen, p.m_VozoKneeBlue, tone.knee);
  r.write(p.m_VozoKneeRGB, tone.kneeMaster);
  r.write(p.m_VozoShoulderPivot, tone.shoulderPivot);
  writeTriple(r, p.m_VozoShoulderRed, p.m_VozoShoulderGreen, p.m_VozoShoulderBlue, tone.shoulder);
  r.write(p.m_VozoShoulderRGB, tone.shoulderMaster);
  r.write(p.m_VozoFilmicPivot, tone.filmicPivot);
  r.write(p.m_VozoFilmicSlope, tone.filmicSlope);
  // Also gives applyLabBleachLook its starting point, so a bleach look has to be applied after
  // this function, not before.
  writeDensities(r, tone.dmin, tone.dmax);
}

void writeNeutralTone(Reaction& r) {
  writeLevels(r, kNeutralToneCurve);
  writeLevels(r, kNeutralDensities);
}

void writeNeutralLook(Reaction& r) {
  writeCamera(r);
  for (const CorrectorFamily& f : kCorrectorFamilies)
    for (corrector::Control c : kNeutralCorrectorWrites) writeDefault(r, f.controls[c]);
  // The refine groups' neutral values are their reset: every control but
  // the zone choice, in canonical order.
  resetRefineGroups(r, 0);
}

// Black and light are each spread equally over the three channels and the master, removing any
// colour balance set there.
void writePrintPair(Reaction& r, const PrintPair& pair) {
  InstanceParams& p = r.params();
  writeTriple(r, p.m_PrintBlackRed, p.m_PrintBlackGreen, p.m_PrintBlackBlue, grey(pair.black));
  r.write(p.m_PrintBlackRGB, pair.black);
  writeTriple(r, p.m_PrinterLightRed, p.m_PrinterLightGreen, p.m_PrinterLightBlue, grey(pair.light));
  r.write(p.m_PrinterLightsRGB, pair.light);
}

void writeLabBleach(Reaction& r, double pivot, double amount) {
  InstanceParams& p = r.params();
  r.write(p.m_LabBleachPivot, pivot);
  writeTriple(r, p.m_LabBleachRed, p.m_LabBleachGreen, p.m_LabBleachBlue, grey(amount));
  r.write(p.m_LabBleachRGB, amount);
}

void applyLabBleachLook(Reaction& r, const BleachLook& look) {
  InstanceParams& p = r.params();
  writeLabBleach(r, look.pivot, look.amount);
  if (look.setsToe) writeToe(r, look.toe);

  // The densities are read back, so that the look follows what the host
  // holds.
  const double c = look.dminOffset;
  // Shifts the channels so that the largest lands on 1 - c. With 0.2, 0.3, 0.5 and c = 0.1 the
  // shift is 0.4, giving 0.6, 0.7, 0.9 and a master of about 0.733. When the largest is zero or
  // negative the channels are mirrored first, and the one that was largest still lands on 1 - c.
  moveFromLargest(r, {p.m_VozoDminRed, p.m_VozoDminGreen, p.m_VozoDminBlue, p.m_VozoDminRGB},
                  [c](double x, double m) { return m > 0.0 ? x + ((1.0 - m) - c) : -x + ((1.0 + m) - c); });
  scaleByMean(r, {p.m_VozoDmaxRed, p.m_VozoDmaxGreen, p.m_VozoDmaxBlue, p.m_VozoDmaxRGB}, look.dmaxFactor);
}

void moveFromLargest(Reaction& r, const ChannelSet& set, const std::function<double(double, double)>& move) {
  // All three channels are read before the first write, so each move is judged against the same
  // old maximum.
  const double x0 = r.read(set.red), x1 = r.read(set.green), x2 = r.read(set.blue);
  const double m = std::max(x0, std::max(x1, x2));
  const double w0 = r.write(set.red, move(x0, m));
  const double w1 = r.write(set.green, move(x1, m));
  const double w2 = r.write(set.blue, move(x2, m));
  // The master is the mean of what the writes returned, not of the values asked for. The old
  // master is never read.
  r.write(set.master, (w0 + w1 + w2) / 3.0);
}

void scaleByMean(Reaction& r, const ChannelSet& set, double factor) {
  const double x0 = r.read(set.red), x1 = r.read(set.green), x2 = r.read(set.blue);
  // The mean is part of the scale, so the result is not simply factor times the old value: 0.6,
  // 0.8, 1.0 with factor 1.5 has mean 0.8 and scale 1.2, giving 0.72, 0.96, 1.2 and master 0.96. A
  // uniform x becomes x * x * factor.
  const double scale = ((x0 + x1 + x2) / 3.0) * factor;
  const double w0 = r.write(set.red, x0 * scale);
  const double w1 = r.write(set.green, x1 * scale);
  const double w2 = r.write(set.blue, x2 * scale);
  r.write(set.master, (w0 + w1 + w2) / 3.0);
}

void cameraStock(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  // A bypassed negative takes the choice alone; turning the bypass off later
  // applies nothing either.
  if (r.read(p.m_VozoBypass)) return;
  const int print = r.read(p.m_PrintProfile);
  const int option = r.read(p.m_CameraStock);
  // With these two profiles the print pair follows the camera choice; for the others it is left
  // alone.
  const bool noPrintStock = print == 0 || print == 1;

  if (option == 0) {
    applyNoStock(r, print);
    return;
  }
  openStockSections(r);

  if (option == 1) {
    writeNeutralTone(r);
    writeNeutralLook(r);
    if (noPrintStock) writePrintPair(r, kNeutralPrintPair);
    return;
  }
  const CameraStockPreset* stock = cameraStockPreset(option);
  // An option without a row stops here with its sections already opened but no look or tone
  // written.
  if (!stock) return;

  writeStockLook(r, *stock);
  // Must precede the bleach look below, which writes its own pivot and amount over these defaults.
  if (stock->writesLabBleach) writeLabBleach(r, kLabBleachDefaultPivot, kLabBleachDefaultAmount);
  writeStockTone(r, stock->tone);
  // Keeps a switched-on lab bleach in force across a change of stock. It works on the densities
  // writeStockTone has just written, so offsets from the previous stock do not accumulate. With
  // the print switch also on, no look is applied.
  if (r.read(p.m_LableachBypass) && !r.read(p.m_Bleach)) applyLabBleachLook(r, stock->bleach);
  if (noPrintStock) writePrintPair(r, kStockPrintPair);
}

}  // namespace qv::interaction
