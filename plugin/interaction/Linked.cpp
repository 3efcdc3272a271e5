/*
 * Keeps each master slider and its channels in agreement. An edited name is looked up in the
 * family table, the current channel values are read, and then either the master's change is spread
 * over the channels or their mean is written to the master. Families with a swatch have it
 * recomputed last, from the resulting channels.
 */
#include "plugin/interaction/Linked.h"

#include "plugin/interaction/Reaction.h"

namespace qv::interaction {
namespace {

// The part of `x` beyond the bounds: positive above, negative below.
double excessOf(double x, const Bounds& b) {
  if (x > b.upper) return x - b.upper;
  if (x < b.lower) return x - b.lower;
  return 0.0;
}

double clampTo(double x, const Bounds& b) {
  if (x > b.upper) return b.upper;
  if (x < b.lower) return b.lower;
  return x;
}

// 1 for the largest of the three, else 1 less the distance below the larger
// of the other two.
double swatchComponent(double own, double other1, double other2) {
  if (own >= other1 && own >= other2) return 1.0;
  return 1.0 - ((other1 > other2 ? other1 : other2) - own);
}

// Slots past the family's size stay 0, so callers must loop to size() and not over the whole
// array.
LinkedValues readChannels(const Reaction& r, const LinkedFamily& f) {
  LinkedValues c{};
  for (std::size_t i = 0; i < f.size(); ++i) c[i] = r.read(r.params().*(f.channels[i].handle));
  return c;
}

void writeSwatch(Reaction& r, const LinkedFamily& f, const LinkedValues& c) {
  // A null handle marks a family without a swatch. The first three channels are taken as red,
  // green and blue, the order the table gives them in.
  if (f.swatch.handle) r.writeInEditBlock(r.params().*(f.swatch.handle), linkedSwatch(c[0], c[1], c[2]));
}

}  // namespace

const LinkedFamily* familyOfMaster(std::string_view name) {
  for (const LinkedFamily& f : kLinkedFamilies)
    if (name == f.master.name) return &f;
  return nullptr;
}

const LinkedFamily* familyOfChannel(std::string_view name) {
  for (const LinkedFamily& f : kLinkedFamilies)
    for (std::size_t i = 0; i < f.size(); ++i)
      if (name == f.channels[i].name) return &f;
  return nullptr;
}

double linkedMean(const LinkedFamily& family, const LinkedValues& channels) {
  const std::size_t n = family.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += channels[i];
  return sum / static_cast<double>(n);
}

LinkedValues spreadMaster(const LinkedFamily& family, double master, const LinkedValues& channels) {
  const std::size_t n = family.size();
  const double shift = master - linkedMean(family, channels);
  // All excesses are found before any channel is moved, because each result needs those of the
  // others.
  LinkedValues excess{};
  for (std::size_t i = 0; i < n; ++i) excess[i] = excessOf(channels[i] + shift, family.excess);
  LinkedValues v{};
  for (std::size_t i = 0; i < n; ++i) {
    double handedOn = 0.0;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i) handedOn += excess[j] / 2.0;
    // With bounds 0 to 1, channels 0.9, 0.5, 0.1 and master 0.75, the shift is 0.25 and the first
    // channel exceeds by 0.15. The results are 1.0, 0.825 and 0.425, whose mean is again 0.75.
    v[i] = channels[i] + (shift - excess[i] + handedOn);
    if (family.clamps) v[i] = clampTo(v[i], family.clamp);
  }
  return v;
}

// For 0.2, 0.5, 0.4 the swatch is 0.7, 1, 0.9; equal channels give white.
RgbTriple linkedSwatch(double r, double g, double b) {
  RgbTriple s;
  s.r = swatchComponent(r, g, b);
  s.g = swatchComponent(g, r, b);
  s.b = swatchComponent(b, r, g);
  return s;
}

void linkedMaster(Reaction& r, std::string_view edited) {
  const LinkedFamily* f = familyOfMaster(edited);
  if (!f) return;
  const double master = r.read(r.params().*(f->master.handle));
  const LinkedValues spread = spreadMaster(*f, master, readChannels(r, *f));
  // The swatch is built from what the writes return, not from the spread values, since a write can
  // bring a value into its parameter's range.
  LinkedValues written{};
  for (std::size_t i = 0; i < f->size(); ++i)
    written[i] = r.writeInEditBlock(r.params().*(f->channels[i].handle), spread[i]);
  writeSwatch(r, *f, written);
}

void linkedChannel(Reaction& r, std::string_view edited) {
  const LinkedFamily* f = familyOfChannel(edited);
  if (!f) return;
  const LinkedValues channels = readChannels(r, *f);
  // The channels themselves are not written, so the user's edit stands as entered.
  r.writeInEditBlock(r.params().*(f->master.handle), linkedMean(*f, channels));
  writeSwatch(r, *f, channels);
}

}  // namespace qv::interaction
