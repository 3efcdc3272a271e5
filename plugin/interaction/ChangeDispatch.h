#pragma once
// The choice of reaction for a parameter change: only a user's edit of a
// parameter listed in dispatch.def starts anything, and then exactly that
// parameter's reaction.
#include <cstddef>
#include <string_view>

#include "ofx/ofxsCore.h"
#include "plugin/schema/table.h"

namespace qv::interaction {

class Reaction;

using ReactionFn = void (*)(Reaction&, std::string_view edited);

struct ReactingParam {
  const char* name;
  schema::Kind kind;  // the kind its reaction reads it as
  ReactionFn react;
};

// The rows of dispatch.def, in order.
const ReactingParam* reactingParams();
std::size_t reactingParamCount();

// The row of `name`, or null.
const ReactingParam* findReacting(std::string_view name);

// Runs the reaction of `name` when `reason` is a user's edit and the name
// has one; does nothing otherwise. Host failures leave as the support
// layer's exceptions.
void dispatchChange(Reaction& r, OFX::InstanceChangeReason reason, std::string_view name);

}  // namespace qv::interaction
