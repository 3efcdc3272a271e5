#pragma once
// The description of the effect in context: the clips "Source" and "Output",
// the page "Controls" and every group and parameter of the schema table, in
// its order. The context is not read: every context receives the same
// description.
#include "plugin/gpu/GpuDiscovery.h"

namespace OFX {
class ImageEffectDescriptor;
struct ImageEffectHostDescription;
}  // namespace OFX

namespace qv::schema {

// How the controls that the page starts without are described.
enum class Offer {
  // As the page starts: Hidden entries secret and disabled, Secret ones
  // secret; the instance shows a control when the modes call for it, in
  // reply to the host's change actions.
  AsModesCall,
  // Every control offered (neither secret nor disabled), the print-stock
  // state included, internal state aside: for a host that sends no change
  // actions and offers no secret parameter, where nothing hidden at describe
  // time would ever be shown, no preset or linked control would write its
  // values, and the user sets them instead.
  Everything,
};

// Everything for a background host (kOfxImageEffectHostPropIsBackground 1)
// and for MLT (host name "MLT", the engine of Kdenlive and Shotcut), which
// never send change actions; AsModesCall for every other host, and before the
// host is known.
Offer offerFor(const OFX::ImageEffectHostDescription* host);

// The GPU choice offers the first four entries of `gpus` (placeholders where
// the list has none).
void describeInContext(OFX::ImageEffectDescriptor& desc, const GpuDeviceInfoList& gpus = GpuDeviceList(),
                       Offer offer = Offer::AsModesCall);

}  // namespace qv::schema
