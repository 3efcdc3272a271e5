#pragma once
// The looks of the camera film stocks (CameraStock options 2 to 24), read by
// the camera stock preset, by the lab bleach-bypass switch and by Look
// loading: per stock its tone curve and densities, its bleach-bypass look,
// and the colour corrector and refine values it loads. Beside them, the
// neutral values that Custom and None write and the tone values of None in
// front of an active print stage. The rows themselves are in
// camera_stocks.def, which also says how each stock's character sets its
// colour values.
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "ofx/ofxsParam.h"
#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/Hue.h"
#include "plugin/interaction/Refine.h"

namespace qv::interaction {

class Reaction;

// What a stock's label and hint say of it, from which its colour values are
// chosen (camera_stocks.def).
enum class Maker { Agfa, Fujifilm, Kodak };
enum class Balance { Tungsten, Daylight };
enum class Film { Negative, Reversal };
enum class Palette { Muted, Standard, Saturated };

// A toe: pivot, the three channels and their master.
struct ToeValues {
  double pivot;
  RgbTriple channels;
  double master;
};

// The negative's tone curve and densities. The Dmin and the Dmax go to all
// four parameters of their group.
struct StockTone {
  ToeValues toe;
  RgbTriple knee;
  double kneeMaster;
  double shoulderPivot;
  RgbTriple shoulder;
  double shoulderMaster;
  double filmicPivot;
  double filmicSlope;
  double dmin;
  double dmax;
};

// The look of a skip-bleach development: the silver-retention pivot and
// amount, for some stocks a toe, and the two figures that move the
// densities (the Dmin offset c and the Dmax factor k; applyLabBleachLook).
struct BleachLook {
  double pivot;
  double amount;
  bool setsToe;
  ToeValues toe;
  double dminOffset;
  double dmaxFactor;
};

// The corrector values a stock writes per attribute, the four zone values
// aside (kStockZoneValue): the ten positions of kStockCorrectorWrites.
using CorrectorRow = std::array<double, 10>;

// A refine group's values: one centre for its four hue centres, then the
// breadth and strength of each attribute. The zone values are
// kStockZoneValue.
struct RefineRow {
  double centre;
  double satWidth, satStrength;
  double hueWidth, hueStrength;
  double chrWidth, chrStrength;
  double vibWidth, vibStrength;
};

// The refine groups a stock sets (Two to Seven); Eight to Twelve get
// kNeutralRefineRow in every stock.
inline constexpr std::size_t kStockRefineRows = 6;

struct CameraStockPreset {
  int option;  // CameraStock
  Maker maker;
  Balance balance;
  int speed;  // ASA, at the stock's own balance
  Film film;
  Palette palette;
  StockTone tone;
  BleachLook bleach;
  bool writesLabBleach;  // also loads the lab bleach defaults (kLabBleachDefaults)
  std::array<CorrectorRow, 4> corrector;  // Saturation, Hue, Chroma, Vibrance
  std::array<RefineRow, kStockRefineRows> refine;
};

constexpr RgbTriple grey(double v) { return RgbTriple{v, v, v}; }
inline constexpr ToeValues kNoToe{0.0, {}, 0.0};

// The rows, options 2 to 24 in order.
inline constexpr CameraStockPreset kCameraStockPresets[] = {
#include "plugin/interaction/camera_stocks.def"
};

// The row of a CameraStock option, or null (None, Custom, out of range).
const CameraStockPreset* cameraStockPreset(int option);

// The stocks whose bleach look differs when the lab bleach-bypass switch is
// flipped on from the look their preset applies: the EK-5213's is stronger.
struct StockBleachLook {
  int option;
  BleachLook look;
};
inline constexpr StockBleachLook kLabSwitchBleachLooks[] = {
    {16, {0.532, 0.021, false, kNoToe, 0.147, 1.217269337573795}},
};
// The look the lab switch applies to a stock: its own entry above, or the
// stock's preset look.
const BleachLook& labSwitchBleach(const CameraStockPreset& stock);

// Every zone value a stock writes, in the corrector and in the refine groups.
inline constexpr double kStockZoneValue = 0.5;
inline constexpr RefineRow kNeutralRefineRow{180.0, 60.0, 0.5, 60.0, 0.5, 60.0, 0.5, 60.0, 0.5};
// The lab bleach pivot and amount of a stock that loads them.
inline constexpr double kLabBleachDefaultPivot = 0.3;
inline constexpr double kLabBleachDefaultAmount = 0.0;

// The order in which a stock writes an attribute's fourteen controls and a
// refine group's sixteen: the corrector's first ten are a CorrectorRow's.
inline constexpr corrector::Control kStockCorrectorWrites[] = {
    corrector::Red,         corrector::Magenta,      corrector::Blue,      corrector::Cyan,
    corrector::Green,       corrector::Yellow,       corrector::Strength,  corrector::CustomHue,
    corrector::CustomWidth, corrector::CustomStrength, corrector::ZoneLow, corrector::ZoneLowRange,
    corrector::ZoneHigh,    corrector::ZoneHighRange,
};
inline constexpr refine::Control kStockRefineWrites[] = {
    refine::SatHue,   refine::SatWidth,   refine::SatStrength,  refine::HueHue,       refine::HueWidth,
    refine::HueStrength, refine::ChrHue,  refine::ChrWidth,     refine::ChrStrength,  refine::VibHue,
    refine::VibWidth, refine::VibStrength, refine::ZoneLow,     refine::ZoneLowRange, refine::ZoneHigh,
    refine::ZoneHighRange,
};

// The value a stock writes to control `which` of corrector attribute
// `attribute` (kCorrectorFamilies order) or of refine group `group`
// (kRefineGroups order); `which` is one of the write lists above.
double stockCorrectorValue(const CameraStockPreset& stock, std::size_t attribute, corrector::Control which);
double stockRefineValue(const CameraStockPreset& stock, std::size_t group, refine::Control which);
// The value a refine row gives control `which` (one of kStockRefineWrites).
double refineRowValue(const RefineRow& row, refine::Control which);

// The tone of None in front of an active print stage without a print stock.
inline constexpr StockTone kPrintActiveTone{
    {0.5545, grey(0.0795), 0.0795}, grey(0.024), 0.024, 0.3805, grey(0.412), 0.412, 0.0, 0.01, 0.558, 0.647};

// The print black and white points a camera choice sets while no print
// stock is chosen: a stock's, and the neutral pair of None and Custom.
struct PrintPair {
  double black;
  double light;
};
inline constexpr PrintPair kStockPrintPair{-0.7045, 0.75};
inline constexpr PrintPair kNeutralPrintPair{0.141, 0.909};

// Writes, each a plain write (clamped as every write is):
// the toe (pivot, red, green, blue, master);
void writeToe(Reaction& r, const ToeValues& toe);
// Dmin to its red, green, blue and master, then Dmax likewise;
void writeDensities(Reaction& r, double dmin, double dmax);
// a whole tone row, 24 writes: toe, knee channels and master, shoulder pivot,
// channels and master, filmic pivot and slope, densities;
void writeStockTone(Reaction& r, const StockTone& tone);
// the neutral tone, 27 writes: the row's parameters with the toe, knee and
// shoulder swatches (the knee's master before its channels);
void writeNeutralTone(Reaction& r);
// the neutral camera, corrector and refine values, 254 writes: cast and
// tints, then per attribute its colours, master, strength, custom centre,
// breadth and strength, swatch and zone values, then per refine group its
// swatch, centres, breadths, strengths and zone values;
void writeNeutralLook(Reaction& r);
// the print black point's red, green, blue and master, then the printer
// lights likewise;
void writePrintPair(Reaction& r, const PrintPair& pair);
// the lab bleach pivot, then its red, green, blue and master amount.
void writeLabBleach(Reaction& r, double pivot, double amount);

// A master and its three channels.
struct ChannelSet {
  OFX::DoubleParam* red;
  OFX::DoubleParam* green;
  OFX::DoubleParam* blue;
  OFX::DoubleParam* master;
};
// Reads the three channels, writes move(channel, the largest of the three)
// to each, then the mean of what was written to the master.
void moveFromLargest(Reaction& r, const ChannelSet& set, const std::function<double(double, double)>& move);
// Reads the three channels, multiplies each by their mean times `factor`,
// then writes the mean of what was written to the master.
void scaleByMean(Reaction& r, const ChannelSet& set, double factor);

// The skip-bleach look on top of the densities the parameters hold: the
// silver retention and toe, then each Dmin channel moved so that the
// largest lands at 1 - c (a negative largest mirrors the channels), each
// Dmax channel scaled by its mean times k, and each master the mean of
// what was written to its channels.
void applyLabBleachLook(Reaction& r, const BleachLook& look);

// The reaction to CameraStock.
void cameraStock(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
