/*
 * Shows, resets and derives the tone curve controls by walking the tables kToneCurveParams and
 * kToneSwatches. The ToneCurves choice and the reset each read the current option and pass it to
 * the matching table walk. A swatch edit runs in a fixed order: master first, then the three
 * channels computed from it.
 */
#include "plugin/interaction/ToneCurves.h"

#include <cmath>

#include "plugin/interaction/Reaction.h"

namespace qv::interaction {

void showToneCurveGroup(Reaction& r, int option) {
  if (option < 0 || option > 5) return;
  for (const ToneCurveParam& row : kToneCurveParams) {
    OFX::Param* p = row.param.in(r.params());
    if (row.option == option)
      r.show(p);
    else
      r.hide(p);
  }
}

void resetToneCurves(Reaction& r, int option) {
  if (option < 0 || option > 5) return;
  for (const ToneCurveParam& row : kToneCurveParams)
    if (option == 0 || row.option == option) writeLevel(r, row.param, row.reset);
}

RgbTriple toneSwatchChannels(const RgbTriple& c, double master, double headroom) {
  // For a toe swatch of (0.8, 0.5, 0.2) the master is 0.5 - 0.5 = 0 and d is 0.5, giving red (0.8
  // - 0.35) * 0.5 = 0.225, green 0 and blue -0.225. A grey has no spread, so its channels all
  // equal the master.
  const double d = headroom - std::fabs(master);
  RgbTriple v;
  v.r = master + (c.r - (c.g + c.b) / 2.0) * d;
  v.g = master + (c.g - (c.r + c.b) / 2.0) * d;
  v.b = master + (c.b - (c.r + c.g) / 2.0) * d;
  return v;
}

void toneCurveChoice(Reaction& r, std::string_view) { showToneCurveGroup(r, r.read(r.params().m_ToneCurves)); }

void toneSwatch(Reaction& r, std::string_view edited) {
  for (const ToneSwatch& s : kToneSwatches) {
    if (edited != s.swatch.name) continue;
    InstanceParams& p = r.params();
    const RgbTriple c = r.read(s.swatch.rgbIn(p));
    // The master is written plainly and read back: the channels follow what
    // the host holds.
    r.write(s.master.doubleIn(p), (c.r + c.g + c.b) / 3.0 - s.offset);
    const RgbTriple v = toneSwatchChannels(c, r.read(s.master.doubleIn(p)), s.headroom);
    r.writeInEditBlock(s.red.doubleIn(p), v.r);
    r.writeInEditBlock(s.green.doubleIn(p), v.g);
    r.writeInEditBlock(s.blue.doubleIn(p), v.b);
    return;
  }
}

void resetCurves(Reaction& r, std::string_view) { resetToneCurves(r, r.read(r.params().m_ToneCurves)); }

}  // namespace qv::interaction
