#pragma once
// What a parameter reaction works with, and the only ways it touches the
// host: reads at the action's time, plain writes, single writes inside an
// edit block named after the written parameter, showing and hiding, plain
// messages, and stores into the shared render record.
//
// Every numeric write is first clamped to the written parameter's declared
// range (DeclaredRange.h) and returns the value it wrote, so that a value
// derived from it (a swatch, say) is derived from what the host holds.
// Host failures are not caught here: the support layer's exception leaves
// the reaction at the failing call, and what was written before stays.
#include <cstdint>
#include <string>

#include "gpu/common/RenderSettings.h"
#include "ofx/ofxsImageEffect.h"
#include "plugin/frame/InstanceParams.h"
#include "plugin/interaction/Hue.h"
#include "plugin/schema/hidden.h"

namespace qv::interaction {

// An edit block open for one scope: opened by the constructor, closed by
// close() or, on any other way out (an exception included), by the
// destructor, which then swallows a failure to close so that the first
// failure is the one that leaves.
class EditBlock {
 public:
  EditBlock(OFX::ParamSet& params, const std::string& name);
  ~EditBlock();
  EditBlock(const EditBlock&) = delete;
  EditBlock& operator=(const EditBlock&) = delete;
  // Ends the block; a host refusal raises the support layer's exception.
  void close();

 private:
  OFX::ParamSet& params_;
  bool open_ = true;
};

class Reaction {
 public:
  // `effect` owns `params` (the instance's handles); either clip may be
  // null; `renderScale` is the action's.
  Reaction(OFX::ImageEffect& effect, InstanceParams& params, OFX::Clip* sourceClip, double time,
           OFX::Clip* outputClip = nullptr, OfxPointD renderScale = {1.0, 1.0})
      : effect_(effect),
        params_(params),
        sourceClip_(sourceClip),
        outputClip_(outputClip),
        time_(time),
        renderScale_(renderScale) {}

  InstanceParams& params() const { return params_; }
  OFX::Clip* sourceClip() const { return sourceClip_; }
  OFX::Clip* outputClip() const { return outputClip_; }
  double time() const { return time_; }
  OfxPointD renderScale() const { return renderScale_; }

  // Read: the value at the action's time.
  double read(const OFX::DoubleParam* p) const;
  int read(const OFX::IntParam* p) const;
  int read(const OFX::ChoiceParam* p) const;  // the option index
  bool read(const OFX::BooleanParam* p) const;
  RgbTriple read(const OFX::RGBParam* p) const;

  // Plain write: setValue without a time and without an edit block.
  double write(OFX::DoubleParam* p, double value);
  int write(OFX::IntParam* p, int value);
  int write(OFX::ChoiceParam* p, int value);
  bool write(OFX::BooleanParam* p, bool value);
  RgbTriple write(OFX::RGBParam* p, const RgbTriple& value);

  // Write in an edit block: the same write, alone in a block named after
  // the parameter; the block is closed on every path.
  template <class P, class V>
  auto writeInEditBlock(P* p, const V& value) {
    EditBlock block(effect_, p->getName());
    const auto written = write(p, value);
    block.close();
    return written;
  }

  // Show: visible and enabled. Hide: secret and disabled.
  void show(OFX::Param* p) { setParamHidden(p, false); }
  void hide(OFX::Param* p) { setParamHidden(p, true); }

  // A plain message with an empty id; the reply is ignored, and a host
  // without the message suite shows nothing.
  void message(const std::string& text);

  // Stores one field of the process-wide render record, holding the render
  // guard for that store alone (no host call is made under it).
  static void writeShared(std::int32_t RenderSettings::*field, std::int32_t value);
  // Loads one such field, holding the guard for that load alone.
  static std::int32_t readShared(std::int32_t RenderSettings::*field);

 private:
  OFX::ImageEffect& effect_;
  InstanceParams& params_;
  OFX::Clip* sourceClip_;
  OFX::Clip* outputClip_;
  double time_;
  OfxPointD renderScale_;
};

}  // namespace qv::interaction
