#pragma once
// Reading and writing frames through OpenImageIO (EXR, TIFF, PNG, DPX and
// whatever else it reads), as 32-bit float RGB or RGBA.
#include <string>
#include <vector>

#include "chart.h"

namespace qv::render {

// One to four channels become RGB (grey repeated) or RGBA; more keep the
// first four. Throws std::runtime_error with OpenImageIO's text.
Frame readFrame(const std::string& path, std::vector<std::string>* channelNames = nullptr);
// Float data for EXR and TIFF, 8 bits for PNG and JPEG, the nearest the
// format allows otherwise.
void writeFrame(const std::string& path, const Frame& frame, const std::vector<std::string>& channelNames = {});

}  // namespace qv::render
