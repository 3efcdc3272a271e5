#pragma once
// The description of the effect in context: the clips "Source" and "Output",
// the page "Controls" and every group and parameter of the schema table, in
// its order. The context is not read: every context receives the same
// description.
#include "plugin/gpu/GpuDiscovery.h"

namespace OFX {
class ImageEffectDescriptor;
}

namespace qv::schema {

// The GPU choice offers the first four entries of `gpus` (placeholders where
// the list has none).
void describeInContext(OFX::ImageEffectDescriptor& desc, const GpuDeviceInfoList& gpus = GpuDeviceList());

}  // namespace qv::schema
