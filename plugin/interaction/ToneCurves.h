#pragma once
// The tone curve of the negative: five groups of controls (lab bleach, toe,
// knee, shoulder, filmic), of which the choice ToneCurves shows one at a
// time; four of them carry a colour swatch that sets their master and
// channels from one picked colour.
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// One row of the tone-curve list: the ToneCurves option of its group and
// the neutral value the reset writes (for a swatch, the level of a grey).
struct ToneCurveParam {
  int option;
  ParamRef param;
  double reset;
};

// The tone-curve list: the 25 parameters, group by group in option order,
// each group in the order it is shown, hidden and reset. The neutral values
// are not all the defaults the parameters are described with.
inline constexpr ToneCurveParam kToneCurveParams[] = {
    {1, QV_PARAM(LabBleachRGB), 0.0},      {1, QV_PARAM(LabBleachPivot), 0.3},
    {1, QV_PARAM(LabBleachRed), 0.0},      {1, QV_PARAM(LabBleachGreen), 0.0},
    {1, QV_PARAM(LabBleachBlue), 0.0},     {1, QV_PARAM(LabBleachSwatch), 0.5},
    {2, QV_PARAM(VozoToeRGB), 0.0},        {2, QV_PARAM(VozoToePivot), 0.5},
    {2, QV_PARAM(VozoToeRed), 0.0},        {2, QV_PARAM(VozoToeGreen), 0.0},
    {2, QV_PARAM(VozoToeBlue), 0.0},       {2, QV_PARAM(VozoToeSwatch), 0.5},
    // The knee has no pivot.
    {3, QV_PARAM(VozoKneeRGB), 0.0},       {3, QV_PARAM(VozoKneeRed), 0.0},
    {3, QV_PARAM(VozoKneeGreen), 0.0},     {3, QV_PARAM(VozoKneeBlue), 0.0},
    {3, QV_PARAM(VozoKneeSwatch), 0.5},
    {4, QV_PARAM(VozoShoulderRGB), 0.0},   {4, QV_PARAM(VozoShoulderPivot), 0.5},
    {4, QV_PARAM(VozoShoulderRed), 0.0},   {4, QV_PARAM(VozoShoulderGreen), 0.0},
    {4, QV_PARAM(VozoShoulderBlue), 0.0},  {4, QV_PARAM(VozoShoulderSwatch), 0.5},
    {5, QV_PARAM(VozoFilmicPivot), 0.0},   {5, QV_PARAM(VozoFilmicSlope), 0.014},
};

// A group's swatch with the master and channels it sets: the master is the
// swatch's mean less `offset`; each channel spreads around the master by
// the colour's departure from grey, scaled by what `headroom` leaves beyond
// the master's magnitude.
struct ToneSwatch {
  ParamRef swatch;
  ParamRef master;
  ParamRef red;
  ParamRef green;
  ParamRef blue;
  double offset;
  double headroom;
};

#define QV_TONE_SWATCH(G, Master, Offset, Headroom)                                                      \
  ToneSwatch {                                                                                           \
    QV_PARAM(G##Swatch), QV_PARAM(Master), QV_PARAM(G##Red), QV_PARAM(G##Green), QV_PARAM(G##Blue), Offset, \
        Headroom                                                                                         \
  }

inline constexpr ToneSwatch kToneSwatches[] = {
    // Past half the headroom the lab bleach's spread turns over; kept so.
    QV_TONE_SWATCH(LabBleach, LabBleachRGB, 0.0, 0.5),
    QV_TONE_SWATCH(VozoToe, VozoToeRGB, 0.5, 0.5),
    QV_TONE_SWATCH(VozoKnee, VozoKneeRGB, 0.5, 0.5),
    QV_TONE_SWATCH(VozoShoulder, VozoShoulderRGB, 1.0, 1.0),
};

#undef QV_TONE_SWATCH

// The ToneCurves option of the filmic curve.
inline constexpr int kFilmicToneCurve = 5;

// Visibility for a ToneCurves option: the list in order, each parameter of
// the option's group shown and every other hidden (0 hides all 25). Any
// option out of 0 to 5 does nothing.
void showToneCurveGroup(Reaction& r, int option);
// Writes the neutral values of the option's group, or of every group for
// 0, in list order; nothing for any other option.
void resetToneCurves(Reaction& r, int option);

// The channel values of a swatch colour for a master `master`: master plus
// the component's distance from the mean of the other two, times
// (headroom - |master|).
RgbTriple toneSwatchChannels(const RgbTriple& colour, double master, double headroom);

// The reactions to ToneCurves, to the four swatches and to ResetCurves.
void toneCurveChoice(Reaction& r, std::string_view edited);
void toneSwatch(Reaction& r, std::string_view edited);
void resetCurves(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
