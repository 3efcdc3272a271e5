#pragma once
// Loading a Look: the user picks a Look file in the open dialog; the whole
// file is read and checked first (every label in its place, every value
// parsed), and only a file that passes is applied, line by line in file
// order with each line's rule and update, then the end of the load (the
// printer-light master, the print and display visibility and the state of
// camera stock None). A file that fails the check gives one message and
// changes nothing.
#include <string_view>

#include "plugin/interaction/LookText.h"

namespace qv::interaction {

class Reaction;

// Applies a parse that holds every line (LookParse::complete()): the
// messages of the replaced values, the 372 lines and their updates, the end
// of the load. The host's refusals leave through the support layer's
// exception, the writes made before them staying.
void applyLook(Reaction& r, const LookParse& look);

// The reaction to LoadLooks.
void loadLook(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
