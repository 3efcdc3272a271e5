#pragma once
// A plug-in driven as MLT's openfx module (the engine of Kdenlive and
// Shotcut) drives an OFX filter, frame by frame, and as strictly:
//  - the host is MLT: it names itself "MLT" and is a background host
//    (mltHostOptions; a filter refuses any other host);
//  - the filter's properties are the parameters the description in the
//    filter context offers: one described as secret is not offered, and
//    setting it (or a name no parameter bears) fails the frame before the
//    instance is made, with std::invalid_argument naming it;
//  - every frame is a fresh instance: the load, describe and
//    describe-in-context (filter) actions are sent again first, the
//    instance is destroyed after its one render; the filter sends one unload
//    per load when it goes;
//  - the properties are set as the parameters' values once the instance
//    exists, a choice by its option's label, a colour as MLT reads one (8
//    bits a channel); no instance-changed action and no identity action is
//    ever sent, so the plug-in's reactions never run;
//  - the source and output images are stored top row first, so that their
//    row bytes are negative (row y1, the bottom row, is last in memory).
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ofx/host/host.h"

namespace qv::host {

// The host options of MLT: name and label "MLT", a background host.
HostOptions mltHostOptions();

class MltFilter {
 public:
  // Frames of `frame`'s bounds with `components` (kOfxImageComponentRGBA or
  // kOfxImageComponentRGB) float pixels, rendered through `plugin`, whose
  // host must have been made with mltHostOptions() (std::invalid_argument
  // otherwise).
  MltFilter(Plugin& plugin, OfxRectI frame, std::string components = kOfxImageComponentRGBA);
  ~MltFilter();
  MltFilter(const MltFilter&) = delete;
  MltFilter& operator=(const MltFilter&) = delete;

  // A filter property, as text: a number, a choice's option label, a string
  // parameter's text, a colour as MLT reads it (see mltColour). Checked
  // when a frame is rendered (an unknown, secret or unvalued parameter or an
  // unknown label throws std::invalid_argument there).
  void set(const std::string& name, const std::string& value) { properties_[name] = value; }
  void clear() { properties_.clear(); }

  // The properties the plug-in's description offers (the parameters that
  // hold a value and are not secret), described anew.
  std::set<std::string> offered();

  struct Frame {
    OfxStatus status = kOfxStatOK;  // of the first action that failed, else of the render
    std::shared_ptr<HostImage> output;  // null when no render was sent
  };
  // One frame at `time`, the source's pixels from fn(x, y, c).
  Frame render(double time, const std::function<float(int x, int y, int c)>& source);

 private:
  // Load, describe and describe in the filter context; the first status
  // that is not OK.
  OfxStatus describe();

  Plugin& plugin_;
  OfxRectI frame_;
  std::string components_;
  std::map<std::string, std::string> properties_;
  int loads_ = 0;
};

// A colour property's text as MLT reads it, red, green, blue and alpha from
// 0 to 1 in steps of 1/255: "#rrggbb" (opaque), "#aarrggbb", "0xrrggbbaa",
// a decimal integer 0xrrggbbaa, or "red", "green", "blue", "black", "white".
// Any other text reads as its leading decimal integer: "0.2 0.4 0.6" is 0,
// black and transparent.
std::vector<double> mltColour(const std::string& text);

// Name and text of a filter property, as MltFilter::set takes them.
using MltProperties = std::vector<std::pair<std::string, std::string>>;

// Sends each edit (parameter name and value) to `instance` as a user's edit
// in a host with change actions, so that the plug-in's reactions run, and
// returns the filter properties that give MLT, where they never run, the
// state the edits left: every parameter the edits or the plug-in's
// reactions to them set, in the parameters' order, whether or not its value
// equals the default, so that the list applied to a filter that holds other
// values (an earlier list's, say) overwrites every value the edits decide.
// Values are read at the host's current time, numbers in their shortest
// exact form, a choice by its option's label. Colours are left out: MLT
// holds them at 8 bits a channel, and no render of the plug-in reads one
// (its colours are swatches that act through the values their reactions
// write, which are listed). Throws std::runtime_error naming the first
// edit the plug-in refuses.
MltProperties editForMlt(Instance& instance, const std::vector<std::pair<std::string, std::vector<double>>>& edits);
// The same after `first`, sent to the instance before the edits (a file
// loaded through a push button, say): every parameter it or the plug-in
// sets is listed with the edits' values. What `first` throws leaves through.
MltProperties editForMlt(Instance& instance, const std::function<void(Instance&)>& first,
                         const std::vector<std::pair<std::string, std::vector<double>>>& edits);

}  // namespace qv::host
