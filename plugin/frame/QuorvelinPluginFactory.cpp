// The plug-in factory and the library's start-up.
//
// Static objects, built in this order when the library is loaded and
// destroyed newest first when it is unloaded:
//  1. the GPU code's registration with the CUDA runtime (the device unit's
//     objects come first in the library);
//  2. the support layer's globals (constant-initialised, so they exist
//     before any constructor runs);
//  3. the GPU list, from one run of GPU discovery;
//  4. the factory;
//  5. its registration in the support layer's list of factories.
// The build links this unit after every other unit of the plug-in's code,
// so that its objects come after theirs. Nothing runs in an entry function.
#include "plugin/frame/QuorvelinPluginFactory.h"

#include "dialog/nfd.h"
#include "ofx/ofxsCore.h"
#include "ofx/ofxsMultiThread.h"
#include "plugin/gpu/GpuDiscovery.h"
#include "plugin/gpu/PooledMemory.h"
#include "plugin/frame/QuorvelinPluginCUDA.h"
#include "plugin/schema/describe.h"

void QuorvelinPluginFactory::load() { OFX::MultiThread::checkHostSuite(); }

void QuorvelinPluginFactory::unload() { qv::releaseUnloadMemory(); }

void QuorvelinPluginFactory::describe(OFX::ImageEffectDescriptor& desc) {
  desc.setLabel(qv::kPluginLabel);
  desc.setPluginGrouping(qv::kPluginGrouping);
  desc.setPluginDescription(qv::kPluginDescription, false);  // a host without descriptions still describes
  // Hosts show the version from the descriptor (the plug-in record's numbers
  // are not what every host reads); one that does not take it still describes.
  desc.setVersion({int(qv::kPluginVersionMajor), int(qv::kPluginVersionMinor), qv::kPluginVersionMicro},
                  qv::kPluginVersionLabel);
  desc.addSupportedContext(OFX::eContextFilter);
  desc.addSupportedContext(OFX::eContextGeneral);
  desc.addSupportedBitDepth(OFX::eBitDepthFloat);
  desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
  desc.setHostFrameThreading(true);
  desc.setSupportsMultiResolution(false);
  desc.setSupportsTiles(false);
  desc.setRenderTwiceAlways(false);
  desc.setSupportsMultipleClipPARs(false);
  desc.setSupportsMultipleClipDepths(false);

  // The Look file dialogs need the file-dialog library: probe it once. A
  // back-end that cannot start (a display that is named but does not answer,
  // say) costs the Look dialogs only, never the effect: they give the
  // layer's reason when they are pressed, and try the display again then.
  if (NFD_Init() == NFD_OKAY) NFD_Quit();
  NFD_ClearError();
}

void QuorvelinPluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum /*context*/) {
  qv::schema::describeInContext(desc, qv::GpuDeviceList(),
                                 qv::schema::offerFor(OFX::getImageEffectHostDescription()));
}

OFX::ImageEffect* QuorvelinPluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/) {
  return new QuorvelinPlugin(handle);
}

namespace {
const qv::GpuDeviceInfoList& gGpuDevices = qv::GpuDeviceList();
QuorvelinPluginFactory gFactory(qv::kPluginIdentifier, qv::kPluginVersionMajor, qv::kPluginVersionMinor);
const OFX::PluginFactoryRegistration gRegistration(gFactory);
}  // namespace
