// The effect instance and its render entry.
#include "plugin/frame/QuorvelinPluginCUDA.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "ofx/ofxsProcessing.h"
#include "plugin/gpu/GpuConfig.h"
#include "plugin/gpu/GpuDiscovery.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/gpu/InstanceSetup.h"
#include "plugin/gpu/PooledMemory.h"
#include "plugin/frame/Dispatch.h"
#include "plugin/frame/Identity.h"
#include "plugin/frame/Render.h"
#include "plugin/settings/ParamAt.h"
#include "plugin/settings/RenderDefaults.h"
#include "plugin/SharedRecord.h"
#include "plugin/frame/SourceClip.h"
#include "plugin/interaction/Visibility.h"
#include "plugin/schema/names.h"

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
  namespace name = qv::schema::name;

  // The configuration file: the GPU selection and the grain depth.
  const qv::GpuConfigRead config = qv::readGpuConfig();
  sendMessages(config.messages);
  int gpuSelection = config.gpuSelection;
  const int grainDepth = config.grainDepth;

  // Discovery's verdict; with GPUs found, the driver check and the GPU slots
  // (assigned whatever the driver check decided).
  bool gpuReady = false;
  bool slotsAssigned = false;
  qv::GpuSlots slots;
  if (qv::GpuDeviceStatus == qv::kGpuDiscoveryOk) {
    const qv::DriverCheck driver = qv::checkDriver();
    sendMessages(driver.messages);
    gpuReady = driver.passed;
    slots = qv::assignGpuSlots(qv::GpuDeviceList(), qv::UsableGpuCount, gpuSelection, grainDepth);
    sendMessages(slots.messages);
    gpuSelection = slots.gpuSelection;
    slotsAssigned = true;
  } else {
    const std::string message = qv::discoveryStatusMessage(qv::GpuDeviceStatus);
    if (!message.empty()) sendMessages({message});
  }

  // The handles; GrainDepth shows the file's depth.
  fetchParams(*this, [&](const char* fetched) {
    if (std::strcmp(fetched, name::GrainDepth) != 0) return;
    beginEditBlock(name::GrainDepth);
    m_GrainDepth->setValue(grainDepth);
    endEditBlock();
  });
  dstClip = fetchClip(kOfxImageEffectOutputClipName);
  srcClip = getContext() == OFX::eContextGenerator ? nullptr : fetchClip(kOfxImageEffectSimpleSourceClipName);

  const qv::InitialParamValues initial = qv::showInitialParams(*this);

  beginEditBlock(name::NatronGPU);
  m_NatronGPU->setValue(gpuSelection);
  endEditBlock();

  qv::TableSetup tables = qv::prepareGrainTables(grainDepth, gpuReady);
  sendMessages(tables.messages);

  const bool processLinear = qv::kParamNow(m_ProcessLinear);
  const bool grainLinear = qv::kParamNow(m_GrainLinear);

  // Everything the renders share changes in one step, so that no render sees
  // a grain table mask without its planes or half a record. No host call is
  // made while the guard is held.
  qv::GrainTables replaced;  // freed after the guard is let go
  std::lock_guard<std::mutex> lock(qv::gRenderGuard);
  qv::RenderSettings& rs = qv::gRenderSettings;
  rs.gpuSelection = gpuSelection;
  rs.grainDepth = grainDepth;
  rs.gpuReady = tables.gpuReady ? 1 : 0;
  if (slotsAssigned) {
    rs.gpuPrimary = slots.gpuPrimary;
    if (slots.hasSecond) rs.gpuSecond = slots.gpuSecond;
    if (slots.hasThird) rs.gpuThird = slots.gpuThird;
    rs.gpuCount = slots.gpuCount;
  }
  rs.grainTableMask = qv::grainTableMask(grainDepth);
  qv::writeInitialSettings(rs, initial);
  replaced = qv::adoptGrainTables(tables.tables);
  qv::writeConstantDefaults(rs, processLinear, grainLinear);
}

QuorvelinPlugin::~QuorvelinPlugin() {
  // This instance's packed frames join those kept for the instances that
  // follow; with the last instance the shared tables go, and the frames the
  // renders kept for the next frame (the runtime's pools, the kept packed
  // frames) go back to the system.
  packedBuffers_.giveUp();
  if (qv::releaseGrainTables()) qv::releaseRenderMemory();
}

void QuorvelinPlugin::sendMessages(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) sendMessage(OFX::Message::eMessageMessage, "", message);
}

void QuorvelinPlugin::fail(OfxStatus status, const std::string& message) {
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

  // A render that fails for want of memory or on the GPU is never a
  // success: it says so and fails with the status that fits.
  try {
    renderImages(args, *src, *dst, componentCount);
  } catch (const std::bad_alloc&) {
    fail(kOfxStatErrMemory, "Quorvelin : Not enough memory to render this frame");
  } catch (const qv::PipelineFailure& e) {
    fail(kOfxStatFailed, std::string("Quorvelin : This frame could not be rendered : ") + e.what());
  }
}

void QuorvelinPlugin::renderImages(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst,
                                   int componentCount) {
  qv::renderFrame(*this, args.time, args.renderScale, src, dst, componentCount, packedBuffers_);
}

bool QuorvelinPlugin::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip,
                                 double& /*identityTime*/) {
  const OfxRectI& w = args.renderWindow;
  const int frameWidth = std::max(0, w.x2 - w.x1), frameHeight = std::max(0, w.y2 - w.y1);
  if (!srcClip ||
      !qv::isIdentityAt(*this, args.time, qv::gpuReady(), frameWidth, frameHeight, args.renderScale))
    return false;
  identityClip = srcClip;
  return true;
}

void QuorvelinPlugin::changedClip(const OFX::InstanceChangedArgs& args, const std::string& clipName) {
  qv::changeSourceClip(*this, srcClip, *this, args, clipName);
}
