#pragma once
// A plug-in driven as MLT's openfx module (the engine of Kdenlive and
// Shotcut) drives an OFX filter, frame by frame:
//  - every frame is a fresh instance: the load, describe and
//    describe-in-context (filter) actions are sent again first, the
//    instance is destroyed after its one render;
//  - the filter's properties are set as the parameters' values before the
//    render, a choice by its option's label; no instance-changed action and
//    no identity action is ever sent, so the plug-in's reactions never run;
//  - the source and output images are stored top row first, so that their
//    row bytes are negative (row y1, the bottom row, is last in memory).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ofx/host/host.h"

namespace qv::host {

class MltFilter {
 public:
  // Frames of `frame`'s bounds with `components` (kOfxImageComponentRGBA or
  // kOfxImageComponentRGB) float pixels, rendered through `plugin`.
  MltFilter(Plugin& plugin, OfxRectI frame, std::string components = kOfxImageComponentRGBA);

  // A filter property, as text: a number, numbers separated by blanks for
  // a colour, a choice's option label, a string parameter's text. Checked
  // when a frame is rendered (an unknown parameter or label throws
  // std::invalid_argument there).
  void set(const std::string& name, const std::string& value) { properties_[name] = value; }

  struct Frame {
    OfxStatus status = kOfxStatOK;  // of the first action that failed, else of the render
    std::shared_ptr<HostImage> output;  // null when no render was sent
  };
  // One frame at `time`, the source's pixels from fn(x, y, c).
  Frame render(double time, const std::function<float(int x, int y, int c)>& source);

 private:
  Plugin& plugin_;
  OfxRectI frame_;
  std::string components_;
  std::map<std::string, std::string> properties_;
};

}  // namespace qv::host
