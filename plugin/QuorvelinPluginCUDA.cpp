// The effect instance and its render entry.
#include "plugin/QuorvelinPluginCUDA.h"

#include <cstring>
#include <memory>

#include "ofx/ofxsProcessing.h"
#include "plugin/PackedFrame.h"

namespace {
int componentCountOf(OFX::PixelComponentEnum components) {
  switch (components) {
    case OFX::ePixelComponentRGBA:
      return 4;
    case OFX::ePixelComponentRGB:
      return 3;
    default:
      return 0;
  }
}
}  // namespace

QuorvelinPlugin::QuorvelinPlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {
  dstClip = fetchClip(kOfxImageEffectOutputClipName);
  srcClip = getContext() == OFX::eContextGenerator ? nullptr : fetchClip(kOfxImageEffectSimpleSourceClipName);
}

void QuorvelinPlugin::fail(OfxStatus status, const char* message) {
  setPersistentMessage(OFX::Message::eMessageError, "", message);
  throw OFX::Exception::Suite(status);
}

void QuorvelinPlugin::render(const OFX::RenderArguments& args) {
  std::unique_ptr<OFX::Image> dst(dstClip->fetchImage(args.time));
  if (!dst) fail(kOfxStatFailed, "Quorvelin : Natron gave Target clip with wrong render scale properties");

  std::unique_ptr<OFX::Image> src;
  if (srcClip && srcClip->isConnected()) src.reset(srcClip->fetchImage(args.time));

  if (!src) {
    const int components = componentCountOf(dst->getPixelComponents());
    if (components == 0) throw OFX::Exception::Suite(kOfxStatErrUnsupported);
    OFX::BlackFiller<float> filler(*this, components);
    filler.setDstImg(dst.get());
    filler.setRenderWindow(args.renderWindow);
    filler.process();
    return;
  }

  if (src->getPixelDepth() != dst->getPixelDepth() ||
      src->getPixelComponentsProperty() != dst->getPixelComponentsProperty())
    fail(kOfxStatErrImageFormat,
         "Quorvelin : Natron gave Input and Output images with different channel counts or pixel depths");

  const int componentCount = componentCountOf(dst->getPixelComponents());
  if (componentCount == 0) fail(kOfxStatErrUnsupported, "Quorvelin : Quorvelin only supports RGB and RGBA clips");

  // The clip's depth is the one the host promised; the images must carry it
  // too, since their memory is read as 32-bit floats.
  if (dstClip->getPixelDepth() != OFX::eBitDepthFloat || dst->getPixelDepth() != OFX::eBitDepthFloat)
    fail(kOfxStatErrUnsupported, "Quorvelin : Quorvelin only supports floating point pixel depths");

  renderImages(args, *src, *dst, componentCount);
}

void QuorvelinPlugin::renderImages(const OFX::RenderArguments& /*args*/, OFX::Image& src, OFX::Image& dst,
                                   int componentCount) {
  // The film look is not rendered yet: the frame is the source, copied.
  qv::PackedFrame frame(&src, dst, componentCount);
  std::memmove(frame.destination(), frame.source(), frame.floatCount() * sizeof(float));
  frame.finish();
}
