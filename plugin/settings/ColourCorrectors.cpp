#include "plugin/settings/ColourCorrectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv {
namespace {

// The four attributes, in the order every corrector and group evaluates them.
enum Attribute { kSaturation, kHue, kChroma, kVibrance, kAttributeCount };

constexpr double kBreadthFloor = 0.001;  // half turns

// ------------------------------------------------------------------ zones

struct ZoneParams {
  const OFX::DoubleParam *low, *lowRange, *high, *highRange;
};

struct ZoneFields {
  std::int32_t* mode;
  bool* both;
  float *low, *lowRange, *high, *highRange;
};

// The zone procedure over the parameters: a range is read only for a level
// that is not off.
void readZones(const ZoneParams& zp, const ParamAt& at, const ZoneFields& f) {
  const double low = at(zp.low);
  const double lowRange = low != 0.5 ? at(zp.lowRange) : 0.0;
  const double high = at(zp.high);
  const double highRange = high != 0.5 ? at(zp.highRange) : 0.0;
  const ZoneOutcome z = zoneProcedure(low, lowRange, high, highRange);
  *f.mode = z.mode;
  *f.both = z.both;
  if (z.lowWritten) {
    *f.low = z.low;
    *f.lowRange = z.lowRange;
  }
  if (z.highWritten) {
    *f.high = z.high;
    *f.highRange = z.highRange;
  }
}

void clearZones(const ZoneFields& f) {
  *f.mode = 0;
  *f.both = false;
}

// ----------------------------------------------- sector rules per attribute

// Breadth of a custom or refine sector in half turns; every attribute but
// hue keeps a floor.
double breadth(Attribute a, double degrees) {
  const double b = degrees / 180.0;
  return a == kHue ? b : std::max(b, kBreadthFloor);
}

// The six fixed sectors of a corrector attribute, and its strength.
double sectorValue(Attribute a, double v) { return a == kSaturation ? v * 2.0 : v * 2.0 - 1.0; }

double sectorStrength(Attribute a, double v) {
  switch (a) {
    case kSaturation: return v * 2.0;
    case kHue: return std::max(v, 0.001);
    case kChroma: return v;
    default: return v * 2.0 - 1.0;
  }
}

// Strength of a custom sector or refine group for saturation, chroma and
// vibrance (the hue rules differ between them and between the stages).
bool sharedNeutral(Attribute a, double v) {
  switch (a) {
    case kSaturation: return v * 2.0 == 1.0;
    case kChroma: return v == 0.5;
    default: return v * 2.0 == 1.0;
  }
}

double sharedStrength(Attribute a, double v) {
  switch (a) {
    case kSaturation: return v * 2.0;
    case kChroma: return std::exp2((v * 4.0 - 2.0) * 4.0);
    default: return v * 2.0 - 1.0;
  }
}

// The hue rules: camera, then print.
struct HueRule {
  double scale;    // the strength parameter times this is neutral at scale / 2
  double neutral;
};
constexpr HueRule kCameraCustomHue{2.0, 1.0}, kPrintCustomHue{3.0, 1.5};
constexpr HueRule kCameraRefineHue{4.0, 2.0}, kPrintRefineHue{5.0, 2.5};

// ------------------------------------------------------------- correctors

struct CorrectorParams {
  const OFX::DoubleParam* sector[6];  // Red, Magenta, Blue, Cyan, Green, Yellow
  const OFX::DoubleParam* strength;
  const OFX::DoubleParam *customHue, *customWidth, *customStrength;
  ZoneParams zones;
};

struct CorrectorFields {
  bool* active;
  float* sector[6];
  float* strength;
  bool* customActive;
  float *customHue, *customWidth, *customStrength;
  ZoneFields zones;
};

// One attribute's sectors and custom sector; true when either is active.
bool readAttribute(Attribute a, const HueRule& customHue, const CorrectorParams& cp, const ParamAt& at,
                   const CorrectorFields& f) {
  double sector[6];
  bool sectorsActive = false;
  for (int i = 0; i < 6; ++i) {
    sector[i] = at(cp.sector[i]);
    if (sector[i] * 2.0 != 1.0) sectorsActive = true;
  }
  *f.active = sectorsActive;
  if (sectorsActive) {
    for (int i = 0; i < 6; ++i) *f.sector[i] = single(sectorValue(a, sector[i]));
    *f.strength = single(sectorStrength(a, at(cp.strength)));
  }

  const double strength = at(cp.customStrength);
  const bool customActive =
      a == kHue ? strength * customHue.scale != customHue.neutral : !sharedNeutral(a, strength);
  *f.customActive = customActive;
  if (customActive) {
    *f.customHue = single(at(cp.customHue) / 60.0);
    const double width = breadth(a, at(cp.customWidth));
    *f.customWidth = single(width);
    *f.customStrength =
        single(a == kHue ? (strength * customHue.scale - customHue.neutral) * width : sharedStrength(a, strength));
  }
  return sectorsActive || customActive;
}

void clearCorrector(const CorrectorFields (&blocks)[kAttributeCount]) {
  for (const CorrectorFields& f : blocks) *f.active = *f.customActive = false;
}

#define QV_CORRECTOR_PARAMS(P, Z)                                                                       \
  CorrectorParams {                                                                                     \
    {p.m_##P##Red, p.m_##P##Magenta, p.m_##P##Blue, p.m_##P##Cyan, p.m_##P##Green, p.m_##P##Yellow},    \
        p.m_##P##Strength, p.m_##P##CustomHue, p.m_##P##CustomWidth, p.m_##P##CustomStrength,           \
        ZoneParams{p.m_##Z##ZoneLow, p.m_##Z##ZoneLowRange, p.m_##Z##ZoneHigh, p.m_##Z##ZoneHighRange} \
  }
#define QV_CORRECTOR_FIELDS(L, S)                                                                          \
  CorrectorFields {                                                                                        \
    &rs.L##Active, {&rs.L##Red, &rs.L##Magenta, &rs.L##Blue, &rs.L##Cyan, &rs.L##Green, &rs.L##Yellow},    \
        &rs.L##Strength, &rs.L##CustomActive, &rs.L##CustomHue, &rs.L##CustomWidth, &rs.L##CustomStrength, \
        ZoneFields {                                                                                       \
      &rs.S##ZoneMode, &rs.S##ZoneBoth, &rs.S##ZoneLow, &rs.S##ZoneLowRange, &rs.S##ZoneHigh,              \
          &rs.S##ZoneHighRange                                                                             \
    }                                                                                                      \
  }

// ----------------------------------------------------------- refine groups

struct RefineAttributeParams {
  const OFX::DoubleParam *hue, *width, *strength;
};
struct RefineAttributeFields {
  float *hue, *width, *strength;
  bool* active;
};
struct RefineParams {
  RefineAttributeParams attribute[kAttributeCount];
  ZoneParams zones;
};
struct RefineFields {
  bool* active;
  RefineAttributeFields attribute[kAttributeCount];
  ZoneFields zones;
};

// One group's four attributes; true when one of them is active.
bool readRefineGroup(const HueRule& hueRule, const RefineParams& gp, const ParamAt& at, const RefineFields& f) {
  bool groupActive = false;
  *f.active = false;
  for (int i = 0; i < kAttributeCount; ++i) {
    const Attribute a = static_cast<Attribute>(i);
    const RefineAttributeFields& out = f.attribute[i];
    const double v = at(gp.attribute[i].strength);
    const bool neutral = a == kHue ? v * hueRule.scale == hueRule.neutral : sharedNeutral(a, v);
    if (neutral) {
      *out.active = false;
      continue;
    }
    *out.strength = single(a == kHue ? v * hueRule.scale - hueRule.neutral : sharedStrength(a, v));
    *out.hue = single(at(gp.attribute[i].hue) / 60.0);
    *out.width = single(breadth(a, at(gp.attribute[i].width)));
    *out.active = true;
    *f.active = true;
    groupActive = true;
  }
  return groupActive;
}

#define QV_REFINE_ATTRIBUTE_PARAMS(G, A) \
  RefineAttributeParams { p.m_##G##A##Hue, p.m_##G##A##Width, p.m_##G##A##Strength }
#define QV_REFINE_PARAMS(G)                                                                                   \
  RefineParams {                                                                                              \
    {QV_REFINE_ATTRIBUTE_PARAMS(G, Sat), QV_REFINE_ATTRIBUTE_PARAMS(G, Hue), QV_REFINE_ATTRIBUTE_PARAMS(G, Chr), \
     QV_REFINE_ATTRIBUTE_PARAMS(G, Vib)},                                                                     \
        ZoneParams {                                                                                          \
      p.m_##G##ZoneLow, p.m_##G##ZoneLowRange, p.m_##G##ZoneHigh, p.m_##G##ZoneHighRange                      \
    }                                                                                                         \
  }
#define QV_REFINE_ATTRIBUTE_FIELDS(g, A) \
  RefineAttributeFields { &rs.g##A##Hue, &rs.g##A##Width, &rs.g##A##Strength, &rs.g##A##Active }
#define QV_REFINE_FIELDS(g)                                                                                   \
  RefineFields {                                                                                              \
    &rs.g##Active,                                                                                            \
        {QV_REFINE_ATTRIBUTE_FIELDS(g, Sat), QV_REFINE_ATTRIBUTE_FIELDS(g, Hue),                              \
         QV_REFINE_ATTRIBUTE_FIELDS(g, Chr), QV_REFINE_ATTRIBUTE_FIELDS(g, Vib)},                             \
        ZoneFields {                                                                                          \
      &rs.g##ZoneMode, &rs.g##ZoneBoth, &rs.g##ZoneLow, &rs.g##ZoneLowRange, &rs.g##ZoneHigh,                 \
          &rs.g##ZoneHighRange                                                                                \
    }                                                                                                         \
  }

}  // namespace

ZoneOutcome zoneProcedure(double low, double lowRange, double high, double highRange) {
  ZoneOutcome z;
  if (low != 0.5) {
    z.mode = 1;
    z.lowWritten = true;
    z.low = single(low * 2.0);
    z.lowRange = single(1.0 / std::exp2(lowRange * 8.0 - 4.0));
  }
  if (high != 0.5) {
    z.highWritten = true;
    z.high = single(high * 2.0);
    z.highRange = single(1.0 / std::exp2(highRange * 8.0 - 4.0));
    if (z.mode == 1)
      z.both = true;
    else
      z.mode = 2;
  }
  return z;
}

void readCameraCorrector(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  const CorrectorFields fields[kAttributeCount] = {
      QV_CORRECTOR_FIELDS(saturation, sat), QV_CORRECTOR_FIELDS(hue, hue), QV_CORRECTOR_FIELDS(chroma, chr),
      QV_CORRECTOR_FIELDS(vibrance, vib)};
  // The choice only picks the attribute shown for editing: all four apply.
  if (at(p.m_ColorCorrection) == 0) {
    clearCorrector(fields);
    return;
  }
  const CorrectorParams params[kAttributeCount] = {
      QV_CORRECTOR_PARAMS(Saturation, Sat), QV_CORRECTOR_PARAMS(Hue, Hue), QV_CORRECTOR_PARAMS(Chroma, Chr),
      QV_CORRECTOR_PARAMS(Vibrance, Vib)};
  const OFX::ChoiceParam* zone[kAttributeCount] = {p.m_SatZone, p.m_HueZone, p.m_ChrZone, p.m_VibZone};
  for (int i = 0; i < kAttributeCount; ++i) {
    if (!readAttribute(static_cast<Attribute>(i), kCameraCustomHue, params[i], at, fields[i])) continue;
    if (at(zone[i]) == 0)
      *fields[i].zones.mode = 0;
    else
      readZones(params[i].zones, at, fields[i].zones);
  }
}

void readPrintCorrector(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  const CorrectorFields fields[kAttributeCount] = {
      QV_CORRECTOR_FIELDS(printSaturation, printSat), QV_CORRECTOR_FIELDS(printHue, printHue),
      QV_CORRECTOR_FIELDS(printChroma, printChr), QV_CORRECTOR_FIELDS(printVibrance, printVib)};
  if (at(p.m_PrintSat) == 0 && at(p.m_PrintHue) == 0 && at(p.m_PrintChr) == 0 && at(p.m_PrintVib) == 0) {
    clearCorrector(fields);
    return;
  }
  const CorrectorParams params[kAttributeCount] = {
      QV_CORRECTOR_PARAMS(PrintSaturation, PrintSat), QV_CORRECTOR_PARAMS(PrintHue, PrintHue),
      QV_CORRECTOR_PARAMS(PrintChroma, PrintChr), QV_CORRECTOR_PARAMS(PrintVibrance, PrintVib)};
  const OFX::IntParam* zone[kAttributeCount] = {p.m_PrintSatZone, p.m_PrintHueZone, p.m_PrintChrZone,
                                                p.m_PrintVibZone};
  for (int i = 0; i < kAttributeCount; ++i) {
    const bool active = readAttribute(static_cast<Attribute>(i), kPrintCustomHue, params[i], at, fields[i]);
    if (!active || at(zone[i]) == 0)
      clearZones(fields[i].zones);
    else
      readZones(params[i].zones, at, fields[i].zones);
  }
}

void readCameraRefine(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  rs.refineActive = 0;
  // The choice picks the group shown for editing: all eleven apply.
  if (at(p.m_ColorRefine) == 0) return;
  const RefineParams params[] = {
      QV_REFINE_PARAMS(RefineTwo),   QV_REFINE_PARAMS(RefineThree), QV_REFINE_PARAMS(RefineFour),
      QV_REFINE_PARAMS(RefineFive),  QV_REFINE_PARAMS(RefineSix),   QV_REFINE_PARAMS(RefineSeven),
      QV_REFINE_PARAMS(RefineEight), QV_REFINE_PARAMS(RefineNine),  QV_REFINE_PARAMS(RefineTen),
      QV_REFINE_PARAMS(RefineEleven), QV_REFINE_PARAMS(RefineTwelve)};
  const RefineFields fields[] = {
      QV_REFINE_FIELDS(refineTwo),   QV_REFINE_FIELDS(refineThree), QV_REFINE_FIELDS(refineFour),
      QV_REFINE_FIELDS(refineFive),  QV_REFINE_FIELDS(refineSix),   QV_REFINE_FIELDS(refineSeven),
      QV_REFINE_FIELDS(refineEight), QV_REFINE_FIELDS(refineNine),  QV_REFINE_FIELDS(refineTen),
      QV_REFINE_FIELDS(refineEleven), QV_REFINE_FIELDS(refineTwelve)};
  const OFX::ChoiceParam* zone[] = {p.m_RefineTwoZone,   p.m_RefineThreeZone, p.m_RefineFourZone,
                                    p.m_RefineFiveZone,  p.m_RefineSixZone,   p.m_RefineSevenZone,
                                    p.m_RefineEightZone, p.m_RefineNineZone,  p.m_RefineTenZone,
                                    p.m_RefineElevenZone, p.m_RefineTwelveZone};
  static_assert(sizeof params / sizeof params[0] == sizeof fields / sizeof fields[0], "one record per group");
  static_assert(sizeof zone / sizeof zone[0] == sizeof fields / sizeof fields[0], "one zone choice per group");
  for (std::size_t g = 0; g < sizeof fields / sizeof fields[0]; ++g) {
    if (!readRefineGroup(kCameraRefineHue, params[g], at, fields[g])) continue;
    rs.refineActive = 1;
    if (at(zone[g]) == 0)
      *fields[g].zones.mode = 0;
    else
      readZones(params[g].zones, at, fields[g].zones);
  }
}

void readPrintRefine(const InstanceParams& p, const ParamAt& at, RenderSettings& rs) {
  const OFX::IntParam* enable[] = {p.m_PrintRefineTwo,  p.m_PrintRefineThree, p.m_PrintRefineFour,
                                   p.m_PrintRefineFive, p.m_PrintRefineSix,   p.m_PrintRefineSeven};
  rs.printRefineActive = false;
  bool anyEnabled = false;
  for (const OFX::IntParam* e : enable)
    if (at(e) != 0) {
      anyEnabled = true;
      break;
    }
  if (!anyEnabled) return;
  // Once one group is enabled every group is evaluated by its strengths.
  const RefineParams params[] = {QV_REFINE_PARAMS(PrintRefineTwo),  QV_REFINE_PARAMS(PrintRefineThree),
                                 QV_REFINE_PARAMS(PrintRefineFour), QV_REFINE_PARAMS(PrintRefineFive),
                                 QV_REFINE_PARAMS(PrintRefineSix),  QV_REFINE_PARAMS(PrintRefineSeven)};
  const RefineFields fields[] = {QV_REFINE_FIELDS(printRefineTwo),  QV_REFINE_FIELDS(printRefineThree),
                                 QV_REFINE_FIELDS(printRefineFour), QV_REFINE_FIELDS(printRefineFive),
                                 QV_REFINE_FIELDS(printRefineSix),  QV_REFINE_FIELDS(printRefineSeven)};
  const OFX::IntParam* zone[] = {p.m_PrintRefineTwoZone,  p.m_PrintRefineThreeZone, p.m_PrintRefineFourZone,
                                 p.m_PrintRefineFiveZone, p.m_PrintRefineSixZone,   p.m_PrintRefineSevenZone};
  static_assert(sizeof params / sizeof params[0] == sizeof fields / sizeof fields[0], "one record per group");
  static_assert(sizeof zone / sizeof zone[0] == sizeof fields / sizeof fields[0], "one zone value per group");
  for (std::size_t g = 0; g < sizeof fields / sizeof fields[0]; ++g) {
    const bool active = readRefineGroup(kPrintRefineHue, params[g], at, fields[g]);
    if (active) rs.printRefineActive = true;
    if (!active || at(zone[g]) == 0)
      clearZones(fields[g].zones);
    else
      readZones(params[g].zones, at, fields[g].zones);
  }
}

#undef QV_CORRECTOR_PARAMS
#undef QV_CORRECTOR_FIELDS
#undef QV_REFINE_ATTRIBUTE_PARAMS
#undef QV_REFINE_PARAMS
#undef QV_REFINE_ATTRIBUTE_FIELDS
#undef QV_REFINE_FIELDS

}  // namespace qv
