#pragma once
// The print and display controls: the 23 controls of the Print | Display
// group that the page shows and hides, in group order, each tagged with the
// set it is shown or hidden with. Every reaction that changes their
// visibility, the initial visibility pass and Look loading read this table.
// The 190 hidden print-state parameters are never shown and are not in it.
#include <cstddef>
#include <string_view>

#include "ofx/ofxsParam.h"
#include "plugin/frame/InstanceParams.h"

namespace qv::interaction {

class Reaction;

// The sets of print and display controls, each a run of the table.
enum class PrintSet {
  Stock,         // PrintProfile
  Look,          // cast, the two tints, saturation
  BleachSwitch,  // Bleach
  Bleach,        // the print bleach master, pivot and channels
  Filmic,        // filmic contrast and slope
  Display,       // OutputDisplayGamut
  Peak,          // PrintPeakBrightness
  Points,        // black point master and channels, then the printer lights
};

struct PrintControl {
  const char* name;
  PrintSet set;
  OFX::Param* (*handle)(const InstanceParams&);

  OFX::Param* in(const InstanceParams& p) const { return handle(p); }
};

#define QV_PRINT_CONTROL(N, S) \
  PrintControl { #N, PrintSet::S, [](const InstanceParams& p) -> OFX::Param* { return p.m_##N; } }

// In group order.
inline constexpr PrintControl kPrintControls[] = {
    QV_PRINT_CONTROL(PrintProfile, Stock),        QV_PRINT_CONTROL(PrintCast, Look),
    QV_PRINT_CONTROL(PrintTintGtoM, Look),        QV_PRINT_CONTROL(PrintTintRtoC, Look),
    QV_PRINT_CONTROL(PrintSaturation, Look),      QV_PRINT_CONTROL(Bleach, BleachSwitch),
    QV_PRINT_CONTROL(PrintBleach, Bleach),        QV_PRINT_CONTROL(PrintBleachPivot, Bleach),
    QV_PRINT_CONTROL(PrintBleachRed, Bleach),     QV_PRINT_CONTROL(PrintBleachGreen, Bleach),
    QV_PRINT_CONTROL(PrintBleachBlue, Bleach),    QV_PRINT_CONTROL(PrintFilmicPivot, Filmic),
    QV_PRINT_CONTROL(PrintFilmicSlope, Filmic),   QV_PRINT_CONTROL(OutputDisplayGamut, Display),
    QV_PRINT_CONTROL(PrintPeakBrightness, Peak),  QV_PRINT_CONTROL(PrintBlackRGB, Points),
    QV_PRINT_CONTROL(PrintBlackRed, Points),      QV_PRINT_CONTROL(PrintBlackGreen, Points),
    QV_PRINT_CONTROL(PrintBlackBlue, Points),     QV_PRINT_CONTROL(PrinterLightsRGB, Points),
    QV_PRINT_CONTROL(PrinterLightRed, Points),    QV_PRINT_CONTROL(PrinterLightGreen, Points),
    QV_PRINT_CONTROL(PrinterLightBlue, Points),
};

#undef QV_PRINT_CONTROL

// The controls of one set, in group order.
struct PrintControlRun {
  const PrintControl* first;
  const PrintControl* last;  // one past
  const PrintControl* begin() const { return first; }
  const PrintControl* end() const { return last; }
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};
PrintControlRun printControls(PrintSet set);

// PrintPeakBrightness in thousands of nits: written with an HDR display
// gamut, and for any other, whose displays are taken at 100 nits.
inline constexpr double kHdrPeakBrightness = 0.203;
inline constexpr double kSdrPeakBrightness = 0.1;

// Showing and hiding sets, in group order.
void showPrintSet(Reaction& r, PrintSet set);
void hidePrintSet(Reaction& r, PrintSet set);
// Hides all 23 controls in group order.
void hidePrintControls(Reaction& r);

// The print bleach's visibility while a print stock is set: with the lab
// bleach bypass off, Bleach shown and the five bleach controls shown when it
// is on, hidden when off; with the lab bleach bypass on, Bleach and the five
// hidden. The two bypasses never show together.
void showPrintBleachFor(Reaction& r);

// The visibility of the group for a print stage the user has switched on:
// all hidden for a display-referred input; otherwise PrintProfile, the look,
// bleach and filmic controls by the print stock and the bleach switches,
// OutputDisplayGamut, the peak brightness by the display gamut, the points.
void updatePrintGroupVisibility(Reaction& r);

// The reactions to PrintDisplayBypass, OutputDisplayGamut and
// ResetPrintDisplay.
void printDisplayBypass(Reaction& r, std::string_view edited);
void outputDisplayGamut(Reaction& r, std::string_view edited);
void resetPrintDisplay(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
