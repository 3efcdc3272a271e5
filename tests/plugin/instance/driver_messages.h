#pragma once
// The driver check's messages for a driver older than 527.41.
#include <string>

namespace qv::test {

inline const std::string kMajorTooOld =
    "Quorvelin : Requires nVidia Studio - or Game Ready - Driver ver. 527.41 (M, m) or higher. Unable to process Clips";
inline const std::string kMinorTooOld =
    "Quorvelin : Requires nVidia Studio - or Game Ready - Driver ver. 527.41 (m, M), or higher. Unable to process "
    "Clips";

}  // namespace qv::test
