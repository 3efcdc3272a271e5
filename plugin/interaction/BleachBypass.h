#pragma once
// The two skip-bleach switches: LableachBypass for the negative's
// development, Bleach for the print. Switching one on loads the chosen
// stock's bleach look and hides the other switch; switching it off resets
// its silver retention, writes the stock's own values back over what the
// look moved and offers the other switch again. One switch turned on while
// the other is on is set back off and hidden, and nothing else changes.
#include <string_view>

namespace qv::interaction {

class Reaction;

void labBleachBypass(Reaction& r, std::string_view edited);
void printBleachBypass(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
