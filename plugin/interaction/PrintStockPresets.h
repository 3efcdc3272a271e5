#pragma once
// The print films (PrintProfile options 2 to 9) and the PrintProfile
// choice: per film its print colour corrector, refine bands, gamma, tone
// curve, filmic contrast, black and white points, and the look of a
// skip-bleach print (PrintStockBleach). The D65 and the D55 option of a film
// share one row: the white point reaches the render through the option
// index alone. The rows are in print_stocks.def.
//
// The preset of an option is made of parts that Look loading applies on
// their own: the hidden print state of a film (writeFilmPrintState) and the
// neutral print state of Custom (writeNeutralPrintState).
#include <array>
#include <cstddef>
#include <string_view>

#include "plugin/frame/InstanceParams.h"
#include "plugin/interaction/CameraStockPresets.h"

namespace qv::interaction {

class Reaction;

// The print's gamma: pivot and the three channels.
struct PrintGamma {
  double pivot;
  RgbTriple channels;
};

// The print's tone curve: toe (shadow), knee (midtone) and shoulder
// (highlight), each with its channels and the master a film holds.
struct PrintCurve {
  double shadowPivot;
  RgbTriple shadow;
  double shadowMaster;
  RgbTriple midtone;
  double midtoneMaster;
  double highlightPivot;
  RgbTriple highlight;
  double highlightMaster;
};

// The look of a skip-bleach print (applyPrintStockBleach): the silver
// retention pivot, the filmic contrast, the black offset c and the white
// factor f.
struct PrintStockBleach {
  double pivot;
  double filmicPivot;
  double blackOffset;
  double whiteFactor;
};

// The refine groups a film sets: Two to Seven.
inline constexpr std::size_t kPrintRefineGroups = 6;

struct PrintStockPreset {
  const char* film;
  std::array<int, 2> options;  // PrintProfile: the D65 option, the D55 option
  std::array<CorrectorRow, 4> corrector;  // Saturation, Hue, Chroma, Vibrance
  std::array<RefineRow, kPrintRefineGroups> refine;
  PrintGamma gamma;
  PrintCurve curve;
  double filmicPivot;
  PrintPair points;
  PrintStockBleach bleach;
};

// Values every film shares: the print look (cast in kelvin, tints,
// saturation), the filmic slope, the custom centre of every attribute and
// the vibrance row, the knee.
inline constexpr int kPrintCast = 6504;
inline constexpr double kPrintTint = 0.0;
inline constexpr double kPrintSaturation = 1.0;
inline constexpr double kPrintFilmicSlope = 0.0;
inline constexpr double kPrintCustomCentre = 44.0;
inline constexpr CorrectorRow kPrintVibranceRow{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, kPrintCustomCentre, 60.0, 0.5};
inline constexpr RgbTriple kPrintKnee{0.0, 0.0, 0.0};

// The rows, one a film.
inline constexpr PrintStockPreset kPrintStockPresets[] = {
#include "plugin/interaction/print_stocks.def"
};

// The film of a PrintProfile option, or null (None, Custom, out of range).
const PrintStockPreset* printStockPreset(int option);

// The neutral print state of Custom and of the print reset: an attribute's
// colours and strengths 0.5, custom centre 180, breadth 60; a refine band's
// centre 180, breadth 60, strength 0.5; the flat curve; the gamma.
inline constexpr CorrectorRow kNeutralPrintCorrectorRow{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 180.0, 60.0, 0.5};
inline constexpr PrintGamma kNeutralPrintGamma{0.18, {0.4, 0.4, 0.4}};
inline constexpr PrintCurve kFlatPrintCurve{0.5, {}, 0.0, {}, 0.0, 0.5, {}, 0.0};
inline constexpr double kPrintBleachDefaultPivot = 0.3;
inline constexpr double kPrintBleachDefaultAmount = 0.0;

// Whether the three curve masters are written with their channels.
enum class CurveMasters { Written, Kept };
// How much of the neutral print state is written: all of it (Custom), or
// only the hidden print-state parameters, without the bleach switch, the
// bleach pivot and channels and the filmic pair (Look loading).
enum class PrintStateScope { Whole, HiddenOnly };

// A film's hidden print state, in this order: the attribute selectors and
// zone choices, the four corrector attributes (colours, strength, custom
// centre, breadth and strength, zone values), the refine switches and zone
// choices, refine groups Two to Seven (per band centre, breadth, strength,
// then the zone values), the gamma, the tone curve. 190 writes, 187 with
// the curve masters kept.
void writeFilmPrintState(Reaction& r, const PrintStockPreset& film, CurveMasters masters);
// The neutral print state, in this order: the gamma, the bleach switch off,
// the bleach pivot and channels, the flat curve without masters, the filmic
// pair, the selectors and zone choices, the refine switches and zone
// choices, the corrector attributes, the refine groups. 194 writes, 187
// for HiddenOnly.
void writeNeutralPrintState(Reaction& r, PrintStateScope scope);
// The neutral corrector attributes then refine groups of the print, in the
// order of a film's: 152 writes.
void writeNeutralPrintColour(Reaction& r);
// The print gamma: pivot, red, green, blue.
void writePrintGamma(Reaction& r, const PrintGamma& gamma);

// The skip-bleach print look on top of the points the parameters hold: the
// silver retention and filmic pair, then each black channel moved so that
// the largest lands at 1 - c (a positive largest by the other form), each
// printer light scaled by their mean times f, and each master the mean of
// what was written to its channels. Every value is clamped to its range.
void applyPrintStockBleach(Reaction& r, const PrintStockBleach& bleach);

// The whole preset of a PrintProfile option, 0 to 9; any other option does
// nothing.
void applyPrintProfile(Reaction& r, int option);

// The reaction to PrintProfile.
void printProfile(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
