#pragma once
// The effect instance: its clips and the render entry.
#include "ofx/ofxsImageEffect.h"

class QuorvelinPlugin : public OFX::ImageEffect {
 public:
  explicit QuorvelinPlugin(OfxImageEffectHandle handle);

  // Fetches the images, checks them (float RGB or RGBA, source and output
  // alike), fills the render window with black when there is no source and
  // otherwise renders the frame. A failure sets a persistent error message
  // and throws OFX::Exception::Suite with the status the host gets.
  void render(const OFX::RenderArguments& args) override;

 private:
  // Renders the frame (the output image's bounds) from the source.
  void renderImages(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst, int componentCount);
  [[noreturn]] void fail(OfxStatus status, const char* message);

  OFX::Clip* dstClip = nullptr;  // "Output"
  OFX::Clip* srcClip = nullptr;  // "Source"
};
