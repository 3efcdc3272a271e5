#include <algorithm>
#include <cstddef>
#include <iterator>

#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Reaction.h"

namespace qv::interaction {
namespace {

static_assert(std::size(kPrintStockPresets) == 4, "one row per print film");

using DoubleMember = OFX::DoubleParam* InstanceParams::*;

// The fourteen print corrector doubles of one attribute and the sixteen of
// one print refine group, in the order they are written: the order of a
// camera stock's (kStockCorrectorWrites, kStockRefineWrites).
using PrintCorrectorControls = std::array<DoubleMember, std::size(kStockCorrectorWrites)>;
using PrintRefineControls = std::array<DoubleMember, std::size(kStockRefineWrites)>;

#define QV_PRINT_CORRECTOR(L, S)                                                                                  \
  PrintCorrectorControls {                                                                                        \
    &InstanceParams::m_Print##L##Red, &InstanceParams::m_Print##L##Magenta, &InstanceParams::m_Print##L##Blue,    \
        &InstanceParams::m_Print##L##Cyan, &InstanceParams::m_Print##L##Green,                                    \
        &InstanceParams::m_Print##L##Yellow, &InstanceParams::m_Print##L##Strength,                               \
        &InstanceParams::m_Print##L##CustomHue, &InstanceParams::m_Print##L##CustomWidth,                         \
        &InstanceParams::m_Print##L##CustomStrength, &InstanceParams::m_Print##S##ZoneLow,                        \
        &InstanceParams::m_Print##S##ZoneLowRange, &InstanceParams::m_Print##S##ZoneHigh,                         \
        &InstanceParams::m_Print##S##ZoneHighRange                                                                \
  }
constexpr PrintCorrectorControls kPrintCorrector[] = {
    QV_PRINT_CORRECTOR(Saturation, Sat),
    QV_PRINT_CORRECTOR(Hue, Hue),
    QV_PRINT_CORRECTOR(Chroma, Chr),
    QV_PRINT_CORRECTOR(Vibrance, Vib),
};
#undef QV_PRINT_CORRECTOR

#define QV_PRINT_REFINE(W)                                                                                        \
  PrintRefineControls {                                                                                           \
    &InstanceParams::m_PrintRefine##W##SatHue, &InstanceParams::m_PrintRefine##W##SatWidth,                       \
        &InstanceParams::m_PrintRefine##W##SatStrength, &InstanceParams::m_PrintRefine##W##HueHue,                \
        &InstanceParams::m_PrintRefine##W##HueWidth, &InstanceParams::m_PrintRefine##W##HueStrength,              \
        &InstanceParams::m_PrintRefine##W##ChrHue, &InstanceParams::m_PrintRefine##W##ChrWidth,                   \
        &InstanceParams::m_PrintRefine##W##ChrStrength, &InstanceParams::m_PrintRefine##W##VibHue,                \
        &InstanceParams::m_PrintRefine##W##VibWidth, &InstanceParams::m_PrintRefine##W##VibStrength,              \
        &InstanceParams::m_PrintRefine##W##ZoneLow, &InstanceParams::m_PrintRefine##W##ZoneLowRange,              \
        &InstanceParams::m_PrintRefine##W##ZoneHigh, &InstanceParams::m_PrintRefine##W##ZoneHighRange             \
  }
constexpr PrintRefineControls kPrintRefine[kPrintRefineGroups] = {
    QV_PRINT_REFINE(Two), QV_PRINT_REFINE(Three), QV_PRINT_REFINE(Four),
    QV_PRINT_REFINE(Five), QV_PRINT_REFINE(Six), QV_PRINT_REFINE(Seven),
};
#undef QV_PRINT_REFINE

constexpr std::array<CorrectorRow, 4> kNeutralPrintCorrector{kNeutralPrintCorrectorRow, kNeutralPrintCorrectorRow,
                                                             kNeutralPrintCorrectorRow, kNeutralPrintCorrectorRow};
constexpr std::array<RefineRow, kPrintRefineGroups> kNeutralPrintRefine{
    kNeutralRefineRow, kNeutralRefineRow, kNeutralRefineRow, kNeutralRefineRow, kNeutralRefineRow, kNeutralRefineRow};

void writeTriple(Reaction& r, OFX::DoubleParam* red, OFX::DoubleParam* green, OFX::DoubleParam* blue,
                 const RgbTriple& v) {
  r.write(red, v.r);
  r.write(green, v.g);
  r.write(blue, v.b);
}

// The four corrector attributes: a row's ten values, then the zone values.
void writePrintCorrector(Reaction& r, const std::array<CorrectorRow, 4>& rows) {
  InstanceParams& p = r.params();
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t i = 0; i < kPrintCorrector[a].size(); ++i)
      r.write(p.*kPrintCorrector[a][i], i < rows[a].size() ? rows[a][i] : kStockZoneValue);
}

void writePrintRefine(Reaction& r, const std::array<RefineRow, kPrintRefineGroups>& rows) {
  InstanceParams& p = r.params();
  for (std::size_t g = 0; g < rows.size(); ++g)
    for (std::size_t i = 0; i < kPrintRefine[g].size(); ++i)
      r.write(p.*kPrintRefine[g][i], refineRowValue(rows[g], kStockRefineWrites[i]));
}

// The attribute selectors (saturation, hue and chroma on, vibrance off) and
// their zone choices (all intensities).
void writePrintSelectors(Reaction& r) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintSat, 1);
  r.write(p.m_PrintHue, 1);
  r.write(p.m_PrintChr, 1);
  r.write(p.m_PrintVib, 0);
  for (OFX::IntParam* zone : {p.m_PrintSatZone, p.m_PrintHueZone, p.m_PrintChrZone, p.m_PrintVibZone}) r.write(zone, 0);
}

// Refine groups Two to Seven on, over all intensities.
void writePrintRefineSwitches(Reaction& r) {
  InstanceParams& p = r.params();
  for (OFX::IntParam* on : {p.m_PrintRefineTwo, p.m_PrintRefineThree, p.m_PrintRefineFour, p.m_PrintRefineFive,
                            p.m_PrintRefineSix, p.m_PrintRefineSeven})
    r.write(on, 1);
  for (OFX::IntParam* zone : {p.m_PrintRefineTwoZone, p.m_PrintRefineThreeZone, p.m_PrintRefineFourZone,
                              p.m_PrintRefineFiveZone, p.m_PrintRefineSixZone, p.m_PrintRefineSevenZone})
    r.write(zone, 0);
}

void writePrintCurve(Reaction& r, const PrintCurve& c, CurveMasters masters) {
  InstanceParams& p = r.params();
  const bool withMasters = masters == CurveMasters::Written;
  r.write(p.m_PrintCurveShadowPivot, c.shadowPivot);
  writeTriple(r, p.m_PrintCurveShadowRed, p.m_PrintCurveShadowGreen, p.m_PrintCurveShadowBlue, c.shadow);
  if (withMasters) r.write(p.m_PrintCurveShadow, c.shadowMaster);
  writeTriple(r, p.m_PrintCurveMidtoneRed, p.m_PrintCurveMidtoneGreen, p.m_PrintCurveMidtoneBlue, c.midtone);
  if (withMasters) r.write(p.m_PrintCurveMidtone, c.midtoneMaster);
  r.write(p.m_PrintCurveHighlightPivot, c.highlightPivot);
  writeTriple(r, p.m_PrintCurveHighlightRed, p.m_PrintCurveHighlightGreen, p.m_PrintCurveHighlightBlue, c.highlight);
  if (withMasters) r.write(p.m_PrintCurveHighlight, c.highlightMaster);
}

void writeFilmic(Reaction& r, double pivot, double slope) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintFilmicPivot, pivot);
  r.write(p.m_PrintFilmicSlope, slope);
}

// The print bleach's silver retention: the pivot, then the three channels
// (the master is written by the look alone).
void writePrintBleachPivotFirst(Reaction& r, double pivot, double amount) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintBleachPivot, pivot);
  writeTriple(r, p.m_PrintBleachRed, p.m_PrintBleachGreen, p.m_PrintBleachBlue, grey(amount));
}

// The points of a print without a print stock: a stock's negative viewed
// alone, or the neutral pair.
const PrintPair& pointsWithoutStock(Reaction& r) {
  InstanceParams& p = r.params();
  if (r.read(p.m_VozoBypass)) return kNeutralPrintPair;
  return r.read(p.m_CameraStock) >= 2 ? kStockPrintPair : kNeutralPrintPair;
}

void showLookAndPoints(Reaction& r) {
  showPrintSet(r, PrintSet::Look);
  showPrintSet(r, PrintSet::Points);
}

// None: the print look, bleach and filmic controls hidden, the bleach
// switch off, the points for the negative alone (after the print-active
// tone of the negative when neither a camera stock nor Custom is chosen).
// The hidden print state keeps what the last film or Custom left.
void applyNoPrintStock(Reaction& r) {
  InstanceParams& p = r.params();
  hidePrintSet(r, PrintSet::Look);
  hidePrintSet(r, PrintSet::BleachSwitch);
  hidePrintSet(r, PrintSet::Bleach);
  hidePrintSet(r, PrintSet::Filmic);
  if (r.read(p.m_Bleach)) {
    r.write(p.m_Bleach, false);
    r.hide(p.m_Bleach);
    // The lab bleach bypass, hidden while the print bleach was on, is
    // offered again: the page never hides both.
    r.show(p.m_LableachBypass);
  }
  const int camera = r.read(p.m_CameraStock);
  if (r.read(p.m_VozoBypass) || camera == 1) {
    writePrintPair(r, kNeutralPrintPair);
  } else if (camera == 0) {
    writeStockTone(r, kPrintActiveTone);
    writePrintPair(r, kNeutralPrintPair);
  } else {
    writePrintPair(r, kStockPrintPair);
  }
  showPrintSet(r, PrintSet::Points);
}

void applyCustomPrint(Reaction& r) {
  writePrintPair(r, pointsWithoutStock(r));
  writeNeutralPrintState(r, PrintStateScope::Whole);
  // The bleach switch was written off: the lab bleach bypass is offered
  // again, so that the page never hides both.
  r.show(r.params().m_LableachBypass);
  showLookAndPoints(r);
  showPrintBleachFor(r);
  showPrintSet(r, PrintSet::Filmic);
}

void applyFilm(Reaction& r, const PrintStockPreset& film) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintCast, kPrintCast);
  r.write(p.m_PrintTintGtoM, kPrintTint);
  r.write(p.m_PrintTintRtoC, kPrintTint);
  r.write(p.m_PrintSaturation, kPrintSaturation);
  writeFilmPrintState(r, film, CurveMasters::Written);
  writeFilmic(r, film.filmicPivot, kPrintFilmicSlope);
  writePrintPair(r, film.points);

  showLookAndPoints(r);
  showPrintBleachFor(r);
  showPrintSet(r, PrintSet::Filmic);

  const bool printBleach = r.read(p.m_Bleach);
  const bool labBleach = r.read(p.m_LableachBypass);
  if (printBleach && !labBleach) applyPrintStockBleach(r, film.bleach);
}

}  // namespace

const PrintStockPreset* printStockPreset(int option) {
  for (const PrintStockPreset& film : kPrintStockPresets)
    if (std::find(film.options.begin(), film.options.end(), option) != film.options.end()) return &film;
  return nullptr;
}

void writeFilmPrintState(Reaction& r, const PrintStockPreset& film, CurveMasters masters) {
  writePrintSelectors(r);
  writePrintCorrector(r, film.corrector);
  writePrintRefineSwitches(r);
  writePrintRefine(r, film.refine);
  writePrintGamma(r, film.gamma);
  writePrintCurve(r, film.curve, masters);
}

void writeNeutralPrintState(Reaction& r, PrintStateScope scope) {
  const bool whole = scope == PrintStateScope::Whole;
  writePrintGamma(r, kNeutralPrintGamma);
  if (whole) {
    r.write(r.params().m_Bleach, false);
    writePrintBleachPivotFirst(r, kPrintBleachDefaultPivot, kPrintBleachDefaultAmount);
  }
  writePrintCurve(r, kFlatPrintCurve, CurveMasters::Kept);
  if (whole) writeFilmic(r, 0.0, 0.0);
  writePrintSelectors(r);
  writePrintRefineSwitches(r);
  writeNeutralPrintColour(r);
}

void writePrintGamma(Reaction& r, const PrintGamma& gamma) {
  InstanceParams& p = r.params();
  r.write(p.m_PrintGammaPivot, gamma.pivot);
  writeTriple(r, p.m_PrintGammaRed, p.m_PrintGammaGreen, p.m_PrintGammaBlue, gamma.channels);
}

void writeNeutralPrintColour(Reaction& r) {
  writePrintCorrector(r, kNeutralPrintCorrector);
  writePrintRefine(r, kNeutralPrintRefine);
}

void applyPrintStockBleach(Reaction& r, const PrintStockBleach& bleach) {
  InstanceParams& p = r.params();
  writePrintBleachPivotFirst(r, bleach.pivot, kPrintBleachDefaultAmount);
  r.write(p.m_PrintBleach, kPrintBleachDefaultAmount);
  writeFilmic(r, bleach.filmicPivot, kPrintFilmicSlope);

  // The points are read back, so that the look follows what the host holds.
  // A positive largest black channel takes the first form as it is, only
  // kept within the slider's range.
  const double c = bleach.blackOffset;
  moveFromLargest(r, {p.m_PrintBlackRed, p.m_PrintBlackGreen, p.m_PrintBlackBlue, p.m_PrintBlackRGB},
                  [c](double x, double m) { return m > 0.0 ? x - ((1.0 + m) + c) : x + ((1.0 - m) - c); });
  scaleByMean(r, {p.m_PrinterLightRed, p.m_PrinterLightGreen, p.m_PrinterLightBlue, p.m_PrinterLightsRGB},
              bleach.whiteFactor);
}

void applyPrintProfile(Reaction& r, int option) {
  if (option == 0) {
    applyNoPrintStock(r);
  } else if (option == 1) {
    applyCustomPrint(r);
  } else if (const PrintStockPreset* film = printStockPreset(option)) {
    applyFilm(r, *film);
  }
}

void printProfile(Reaction& r, std::string_view) { applyPrintProfile(r, r.read(r.params().m_PrintProfile)); }

}  // namespace qv::interaction
