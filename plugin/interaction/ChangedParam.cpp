// The instance's answer to a parameter change: the reaction that dispatch.def
// gives the parameter, run for a user's edit at the action's time.
#include "plugin/frame/QuorvelinPluginCUDA.h"
#include "plugin/interaction/ChangeDispatch.h"
#include "plugin/interaction/Reaction.h"

void QuorvelinPlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
  qv::interaction::Reaction reaction(*this, *this, srcClip, args.time, dstClip, args.renderScale);
  qv::interaction::dispatchChange(reaction, args.reason, paramName);
}
