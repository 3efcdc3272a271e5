/*
 * Puts a stored Look back into the plugin's parameters. loadLook runs the open dialog, reads the
 * chosen file and hands its text to parseLook, and a parse with no failing line goes on to
 * applyLook. There applyLine takes the lines in ascending order, with a LoadState carrying what
 * earlier lines decided to later ones, and endLoad settles what depends on several lines at once.
 * LoadState::value gives what the file says, while r.read gives what a parameter holds at that
 * moment, so the order of the steps decides the result wherever a parameter is read back.
 */
#include "plugin/interaction/LoadLook.h"

#include <memory>
#include <string>

#include "dialog/nfd.h"
#include "plugin/files/ConfigFolder.h"
#include "plugin/files/LineCodec.h"
#include "plugin/frame/Formats.h"
#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/CustomHue.h"
#include "plugin/interaction/FormatPresets.h"
#include "plugin/interaction/ModeRules.h"
#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Refine.h"
#include "plugin/interaction/Resets.h"
#include "plugin/interaction/SaveLook.h"
#include "plugin/interaction/ToneCurves.h"
#include "plugin/settings/InputClasses.h"

namespace qv::interaction {
namespace {

constexpr const char* kDialogFailed = "Quorvelin : Unable to load Look file. Check file and/or folder permissions";
constexpr const char* kDialogFailedStart = "Quorvelin : Unable to load Look file. ";
constexpr const char* kOpenFailed = "Quorvelin : Unable to open Look file. Check file and folder permissions";

// Where the clip-size fallbacks come from when no image is at hand.
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;

// The lines whose values the loader's own steps use.
struct KeptLines {
  // A name that no line stores would leave 0 here, which is not a line number, so these strings
  // have to match parameter names in the table.
  int inputGamut = findLookLine("InputGamut");
  int softClips = findLookLine("SoftClips");
  int inResolution = findLookLine("InResolution");
  int outResolution = findLookLine("OutResolution");
  int enhancement = findLookLine("SpatialEnhancement");
  int horizontal = findLookLine("HorizontalEnhancer");
  int vertical = findLookLine("VerticalEnhancer");
  int combined = findLookLine("CombinedEnhancer");
  int corrector = findLookLine("ColorCorrection");
  // Ordered by the corrector's option, since showCorrector indexes with option - 1: option 2 takes
  // HueZone.
  int zones[4] = {findLookLine("SatZone"), findLookLine("HueZone"), findLookLine("ChrZone"), findLookLine("VibZone")};
  int correctorLast = findLookLine("VibZoneHighRange");
  int refine = findLookLine("ColorRefine");
  int refineLast = findLookLine("RefineTwelveZoneHighRange");
  int toneCurves = findLookLine("ToneCurves");
  int dispersion = findLookLine("DispersionPattern");
  int printBypass = findLookLine("PrintDisplayBypass");
  int printStock = findLookLine("PrintProfile");
  int lights[3] = {findLookLine("PrinterLightRed"), findLookLine("PrinterLightGreen"),
                   findLookLine("PrinterLightBlue")};
};

// The name lookups run once, on the first call, and later calls share the result.
const KeptLines& kept() {
  static const KeptLines lines;
  return lines;
}

// The state one load builds up while its lines are applied.
struct LoadState {
  // Held by reference, so the parse has to outlive the state.
  const LookParse& look;
  bool soupBypassed = false;
  // Starts as the stock from before the load and is read again at the lab bleach bypass line,
  // after the file's soup bypass and stock lines. Zero at the end makes endLoad call
  // applyCameraStockNone.
  int cameraStockInEffect = 0;

  double value(int n) const { return look.line(n).value; }
  int option(int n) const { return static_cast<int>(value(n)); }
};

void showOrHide(Reaction& r, OFX::Param* p, bool shown) { shown ? r.show(p) : r.hide(p); }

// The enhancer update: the values of lines 29 to 32 go to the resize
// section's enhancer when a format is chosen on either side, else to the
// grain section's, and the other one is cleared and hidden.
void applyEnhancer(Reaction& r, const LoadState& s) {
  InstanceParams& p = r.params();
  const KeptLines& k = kept();
  const int e = s.option(k.enhancement);
  const double h = s.value(k.horizontal), v = s.value(k.vertical), c = s.value(k.combined);
  // Enhancer 2 with input resolution 0 and output resolution 3 goes to the resize section.
  // Enhancer 0 takes the other path even when a format is chosen.
  const bool resize = e != 0 && (s.option(k.inResolution) != 0 || s.option(k.outResolution) != 0);
  OFX::Param* enhancers[] = {p.m_SpatialEnhancement, p.m_CombinedEnhancer, p.m_HorizontalEnhancer,
                             p.m_VerticalEnhancer};
  OFX::Param* details[] = {p.m_SpatialEnhancer, p.m_CombinedDetails, p.m_HorizontalDetails, p.m_VerticalDetails};
  if (resize) {
    r.write(p.m_SpatialEnhancement, e);
    r.write(p.m_CombinedEnhancer, c);
    r.write(p.m_HorizontalEnhancer, h);
    r.write(p.m_VerticalEnhancer, v);
    for (OFX::Param* q : enhancers) r.show(q);
    r.write(p.m_SpatialEnhancer, 0);
    r.write(p.m_CombinedDetails, 0.0);
    r.write(p.m_HorizontalDetails, 0.0);
    r.write(p.m_VerticalDetails, 0.0);
    for (OFX::Param* q : details) r.hide(q);
    return;
  }
  // Both branches clear the section that is not used, so an enhancer set before the load cannot
  // stay on there beside the one from the file.
  r.write(p.m_SpatialEnhancement, 0);
  r.write(p.m_CombinedEnhancer, 0.0);
  r.write(p.m_HorizontalEnhancer, 0.0);
  r.write(p.m_VerticalEnhancer, 0.0);
  for (OFX::Param* q : enhancers) r.hide(q);
  r.write(p.m_SpatialEnhancer, e);
  r.write(p.m_CombinedDetails, c);
  r.write(p.m_HorizontalDetails, h);
  r.write(p.m_VerticalDetails, v);
  if (e == 0)
    r.show(p.m_SpatialEnhancer);
  else
    for (OFX::Param* q : details) r.show(q);
}

// A size choice's controls: offered for Custom Size only.
void showSizeControls(Reaction& r, const FormatSide& side, int option) {
  InstanceParams& p = r.params();
  const bool shown = option == kFormatCustomSize;
  for (const ParamRef& q : {side.width, side.height, side.widthOffset, side.heightOffset})
    showOrHide(r, q.in(p), shown);
  // Provisional: applyEnhancer runs at the last enhancer line, after both size lines, and shows or
  // hides this same control again.
  showOrHide(r, p.m_SpatialEnhancement, shown);
}

// The linear-light switches of lines 17 and 18: on only where the input
// offers them, the offered one shown.
void applyLinearSwitch(Reaction& r, const LoadState& s, bool hdrLine, bool on) {
  InstanceParams& p = r.params();
  OFX::BooleanParam* own = hdrLine ? p.m_HDRcomp : p.m_ProcessLinear;
  // A switch that is off needs no check against the input, and the visibility already set by the
  // gamut line stays.
  if (!on) {
    r.write(own, false);
    return;
  }
  const bool linear = isLinearInput(s.option(kept().inputGamut));
  showOrHide(r, p.m_ProcessLinear, !linear);
  showOrHide(r, p.m_HDRcomp, linear);
  // With a linear input the HDR line gives true and the linear line gives false; with other inputs
  // it is the reverse. A file that asks for the switch its input does not offer ends with that
  // switch off.
  r.write(own, hdrLine == linear);
}

double meanOfLines(const LoadState& s, int last, int count) {
  double sum = 0.0;
  for (int n = last - count + 1; n <= last; ++n) sum += s.value(n);
  return sum / count;
}

// One line: its write (or the update that writes in its place), then its
// update.
void applyLine(Reaction& r, LoadState& s, int n) {
  InstanceParams& p = r.params();
  const LookLine& line = lookLine(n);
  const LookLineUpdate& u = line.update;
  const double v = s.value(n);
  // Kinds that replace the write may have to refuse or change the value, so writing it here first
  // would let the file's raw value through.
  if (!replacesWrite(u.kind)) writeLevel(r, line.param, v);
  switch (u.kind) {
    case LookUpdate::None:
    case LookUpdate::Enhancer:
    case LookUpdate::RaiseTo:
      break;
    case LookUpdate::GamutSwitches: {
      const bool linear = isLinearInput(static_cast<int>(v));
      showOrHide(r, p.m_ProcessLinear, !linear);
      showOrHide(r, p.m_HDRcomp, linear);
      break;
    }
    case LookUpdate::Master:
      r.write(u.param.doubleIn(p), meanOfLines(s, n, u.count));
      break;
    case LookUpdate::SoftClipVisibility:
      applyModeRule(r, kSoftClipRule, s.option(kept().softClips));
      break;
    case LookUpdate::HdrSwitch:
      applyLinearSwitch(r, s, true, v != 0.0);
      break;
    case LookUpdate::LinearSwitch:
      applyLinearSwitch(r, s, false, v != 0.0);
      break;
    case LookUpdate::SourceSizeVisibility:
      showSizeControls(r, kFormatSides[0], static_cast<int>(v));
      break;
    case LookUpdate::TargetSizeVisibility:
      showSizeControls(r, kFormatSides[1], static_cast<int>(v));
      break;
    case LookUpdate::EnhancerLast:
      applyEnhancer(r, s);
      break;
    case LookUpdate::SoupBypass:
      // Remembered because the camera stock and lab bleach bypass lines come later and must give
      // way to it.
      s.soupBypassed = v != 0.0;
      r.write(p.m_VozoBypass, s.soupBypassed);
      if (s.soupBypassed) r.write(p.m_CameraStock, 0);
      break;
    case LookUpdate::CameraStock:
      r.write(p.m_CameraStock, s.soupBypassed ? 0 : static_cast<int>(v));
      break;
    case LookUpdate::Swatch:
      r.write(u.param.rgbIn(p), swatchOfCustomHue(v));
      break;
    case LookUpdate::ChromaSwatch:
      // The parameter itself has already been written with the unraised value; the limit affects
      // the swatch alone. With a level of 0.1, a hue of 0.0 is coloured as 0.1 and a hue of 0.25
      // stays 0.25.
      r.write(u.param.rgbIn(p), swatchOfCustomHue(v < u.level ? u.level : v));
      break;
    case LookUpdate::RefineZone:
      if (const RefineGroup* group = refineGroupShownBy(u.count)) showRefineZone(r, *group, static_cast<int>(v));
      break;
    case LookUpdate::LabBleachMaster: {
      // The bypass tested below is the one standing before the file's own lab bleach bypass line,
      // which comes later, while m_VozoBypass already holds the file's choice. A mean of exactly
      // 0.0 then resets the group, with the pivot at 0.3 rather than 0.
      const double mean = r.write(u.param.doubleIn(p), meanOfLines(s, n, u.count));
      if (r.read(p.m_LableachBypass) && !r.read(p.m_VozoBypass) && mean == 0.0) {
        r.write(p.m_LabBleachRed, 0.0);
        r.write(p.m_LabBleachGreen, 0.0);
        r.write(p.m_LabBleachBlue, 0.0);
        r.write(p.m_LabBleachRGB, 0.0);
        r.write(p.m_LabBleachPivot, 0.3);
      }
      break;
    }
    case LookUpdate::LabBleachBypass:
      // Read back from the parameter instead of the file, so a stock forced to None by the soup
      // bypass counts the same as None chosen in the file.
      s.cameraStockInEffect = r.read(p.m_CameraStock);
      r.write(p.m_LableachBypass, s.cameraStockInEffect != 0 && !s.soupBypassed && v != 0.0);
      break;
    case LookUpdate::PatternVisibility:
      applyModeRule(r, kDispersionRule, s.option(kept().dispersion));
      break;
    case LookUpdate::PrintBleach:
      // The print bypass is taken from the file, but the lab bleach is read back, because its own
      // line may have refused what the file asked for. showPrintGroup can still turn the bleach
      // off at the end of the load.
      r.write(p.m_Bleach, s.option(kept().printBypass) != 1 && !r.read(p.m_LableachBypass) && v != 0.0);
      break;
  }
}

// The corrector visibility for the file's choice: the chosen attribute's
// main controls, and both of its zone pairs set by its zone option.
void showCorrector(Reaction& r, const LoadState& s) {
  const int option = s.option(kept().corrector);
  showCorrectorAttribute(r, option);
  if (const CorrectorFamily* family = correctorFamilyShownBy(option))
    showCorrectorZone(r, *family, s.option(kept().zones[option - 1]));
}

// The print stock's hidden state, which its own lines do not carry.
void applyPrintStockState(Reaction& r, int stock) {
  if (stock == 0)
    r.write(r.params().m_Bleach, false);
  else if (stock == 1)
    writeNeutralPrintState(r, PrintStateScope::HiddenOnly);
  else if (stock <= 9)
    if (const PrintStockPreset* film = printStockPreset(stock)) writeFilmPrintState(r, *film, CurveMasters::Kept);
}

void showPrintGroup(Reaction& r, const LoadState& s) {
  InstanceParams& p = r.params();
  const bool bypass = s.option(kept().printBypass) != 0;
  // Two different reasons lead here. A bypass from the file is already in the parameter, so the
  // lab bleach switch is shown; a display-referred input without one has the bypass switched on
  // for it.
  if (bypass || isDisplayReferredInput(s.option(kept().inputGamut))) {
    hidePrintControls(r);
    r.write(p.m_Bleach, false);
    if (bypass)
      r.show(p.m_LableachBypass);
    else
      r.write(p.m_PrintDisplayBypass, true);
    return;
  }
  if (s.option(kept().printStock) == 0) r.write(p.m_Bleach, false);
  updatePrintGroupVisibility(r);
}

// Camera stock None: the tone of the case the file selects, then the
// neutral camera, corrector and refine values. Nothing is shown or hidden.
void applyCameraStockNone(Reaction& r, const LoadState& s) {
  InstanceParams& p = r.params();
  // The soup bypass is tested first and wins over the print settings: corrector, refine and tone
  // curve all go to option 0 before the densities become neutral.
  if (s.soupBypassed) {
    r.write(p.m_ColorCorrection, 0);
    r.write(p.m_ColorRefine, 0);
    r.write(p.m_ToneCurves, 0);
    resetToneCurves(r, 0);
    writeLevels(r, kNeutralDensities);
  } else if (s.option(kept().printBypass) == 0 && s.option(kept().printStock) == 0) {
    writeStockTone(r, kPrintActiveTone);
  } else {
    // A tone curve chosen by the file is kept; the filmic curve fills in only for option 0.
    if (r.read(p.m_ToneCurves) == 0) r.write(p.m_ToneCurves, kFilmicToneCurve);
    writeNeutralTone(r);
  }
  r.write(p.m_CameraStock, 0);
  writeNeutralLook(r);
}

void endLoad(Reaction& r, const LoadState& s) {
  InstanceParams& p = r.params();
  const int* lights = kept().lights;
  // The lights are averaged once all lines have been applied: 20, 26 and 29 give 75 / 3, that is
  // 25.
  r.write(p.m_PrinterLightsRGB, ((s.value(lights[0]) + s.value(lights[1])) + s.value(lights[2])) / 3.0);
  showPrintGroup(r, s);
  // Comes last because its neutral values must overwrite the camera, corrector and refine values
  // that the lines have written.
  if (s.cameraStockInEffect == 0) applyCameraStockNone(r, s);
}

struct PathDeleter {
  // The path was allocated by the dialog library and has to be freed by its matching function.
  // unique_ptr does not call this for a null path, as after a cancelled dialog.
  void operator()(nfdu8char_t* path) const { NFD_FreePathU8(path); }
};

// The width or height of a clip's image for a size fallback.
int clipSizeFor(Reaction& r, LookFallbackRule rule) {
  const bool source = rule == LookFallbackRule::SourceWidth || rule == LookFallbackRule::SourceHeight;
  const bool width = rule == LookFallbackRule::SourceWidth || rule == LookFallbackRule::OutputWidth;
  int w = kDefaultWidth, h = kDefaultHeight;
  if (!clipImageSize(r, source ? r.sourceClip() : r.outputClip(), w, h)) {
    // The failed call may have changed w or h, so both defaults are set again.
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  return width ? w : h;
}

}  // namespace

void applyLook(Reaction& r, const LookParse& look) {
  // The messages about replaced values come before the first write, so they are given even if the
  // host refuses a later one.
  for (int n : look.replaced()) r.message(lookValueMessage(lookLine(n)));
  LoadState s{look};
  s.cameraStockInEffect = r.read(r.params().m_CameraStock);
  const KeptLines& k = kept();
  // Ascending order is required: the soup bypass must be known before the camera stock line, and
  // the stock before the lab bleach bypass line. The group steps below wait until the last line
  // they depend on has been applied.
  for (int n = 1; n <= kLookLineCount; ++n) {
    applyLine(r, s, n);
    if (n == k.correctorLast) showCorrector(r, s);
    if (n == k.refineLast) showRefineGroup(r, s.option(k.refine));
    if (n == k.toneCurves) showToneCurveGroup(r, s.option(n));
    if (n == k.printStock) applyPrintStockState(r, s.option(n));
  }
  endLoad(r, s);
}

void loadLook(Reaction& r, std::string_view) {
  const std::string folder = files::configFolder();
  // Done before the dialog opens, because the dialog is given this folder as its starting place.
  files::ensureFolder(folder);
  const nfdu8filteritem_t filter[] = {{kLookFilterName, kLookExtension}};
  nfdu8char_t* chosen = nullptr;
  // Clears an error left by an earlier dialog call, so that one reported afterwards belongs to
  // this call.
  NFD_ClearError();
  const nfdresult_t result = NFD_OpenDialogU8(&chosen, filter, 1, folder.c_str());
  // The path is the dialog library's and goes back to it on every way out.
  const std::unique_ptr<nfdu8char_t, PathDeleter> path(chosen);
  if (result == NFD_CANCEL) return;
  // An accepted dialog without a path is treated as a failure, since the path is needed for the
  // read below.
  if (result != NFD_OKAY || !path) {
    r.message(dialogFailedMessage(kDialogFailed, kDialogFailedStart));
    return;
  }
  const std::optional<std::string> text = files::readFileStart(path.get(), lookFileBytes());
  if (!text) {
    r.message(kOpenFailed);
    return;
  }
  // Size fallbacks are asked for while parsing, so the clips are consulted before any parameter
  // changes.
  const LookParse look = parseLook(*text, [&r](LookFallbackRule rule) { return clipSizeFor(r, rule); });
  // The whole file is checked before anything is written: a line out of
  // place or a file that ends early rejects it, with one message.
  if (const int failing = look.firstFailing()) {
    r.message(lookRejectedMessage(lookLine(failing)));
    return;
  }
  applyLook(r, look);
}

}  // namespace qv::interaction
