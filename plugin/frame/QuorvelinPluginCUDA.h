#pragma once
// The effect instance: its clips, its parameter handles (m_<Name>, one per
// parameter that holds a value), the construction that re-establishes the
// process-wide GPU set-up, and the render entry.
#include <string>
#include <vector>

#include "ofx/ofxsImageEffect.h"
#include "plugin/frame/InstanceParams.h"
#include "plugin/frame/PackedFrame.h"

class QuorvelinPlugin : public OFX::ImageEffect, public qv::InstanceParams {
 public:
  // Fetches the clips and parameters and, for every instance alike, rereads
  // the GPU configuration file, reports the discovery status and the driver
  // check, assigns the GPU slots, shows the parameters the current values
  // call for, prepares the shared product table and grain planes and gives
  // the render record its defaults. Problems become messages and a GPU that
  // is not ready; only the host's calls throw.
  explicit QuorvelinPlugin(OfxImageEffectHandle handle);
  // Releases the handles; with the last instance, the shared tables.
  ~QuorvelinPlugin() override;

  // Fetches the images, checks them (float RGB or RGBA, source and output
  // alike), fills the render window with black when there is no source and
  // otherwise renders the frame. A failure sets a persistent error message
  // and throws OFX::Exception::Suite with the status the host gets.
  void render(const OFX::RenderArguments& args) override;
  // The source passes unchanged at the action's time: with the GPU not
  // ready, or when no stage would touch the frame there, as the render
  // decides (plugin/frame/Identity.h); the render window stands for the
  // frame.
  bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
  // A new source sets the formats and sizes (plugin/frame/SourceClip.h).
  void changedClip(const OFX::InstanceChangedArgs& args, const std::string& clipName) override;
  // A user's edit runs the parameter's reaction (plugin/interaction/).
  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

 private:
  // Renders the frame (the output image's bounds) from the source.
  void renderImages(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst, int componentCount);
  [[noreturn]] void fail(OfxStatus status, const std::string& message);
  // Plain messages, in order.
  void sendMessages(const std::vector<std::string>& messages);

  OFX::Clip* dstClip = nullptr;  // "Output"
  OFX::Clip* srcClip = nullptr;  // "Source"
  // The packed copies of images the host does not hand packed, reused from
  // frame to frame; only this instance's renders use them.
  qv::PackedBuffers packedBuffers_;
};
