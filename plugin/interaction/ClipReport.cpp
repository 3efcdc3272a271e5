/*
 * Builds one text from the properties of the source and output clips and hands it to the
 * reaction's message. The source goes first because its connection state also decides what the
 * output section may show. Both clips share one section writer, and the render scale closes the
 * text.
 */
#include "plugin/interaction/ClipReport.h"

#include <locale>
#include <sstream>

#include "plugin/interaction/Labels.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Reactions.h"

namespace qv::interaction {
namespace {

// An offset of the format's origin: "+" in front of 0 and up, the number's
// own sign otherwise.
void signedOffset(std::ostringstream& out, int value) {
  // An origin of -8, 16 reads "-8+16", straight after the resolution.
  if (value >= 0) out << '+';
  out << value;
}

// One clip's section; `source` picks the source's words and forms.
void clipSection(std::ostringstream& out, OFX::Clip& clip, bool source, bool sourceConnected, double time) {
  out << "    " << componentLabel(clip.getPixelComponentsProperty()) << bitDepthLabel(clip.getPixelDepth());
  out << "\n    Premultiplication : " << premultLabel(clip.getPreMultiplication());
  out << "\n    Field order : " << fieldOrderLabel(clip.getFieldOrder()) << "\n";
  // The source's state was already read by the caller, so only the output is asked here.
  const bool connected = source ? sourceConnected : clip.isConnected();
  out << (source ? "    Node input : " : "    Node output : ") << (connected ? "Connected" : "Not connected") << "\n";
  if (clip.hasContinuousSamples())
    out << (source ? "   Continuous samples" : "    Continuous samples");
  else
    out << "    Discontinuous samples";

  const OfxRectI format = clip.getFormat();
  // Widened before the subtraction, so that extreme bounds cannot overflow an int.
  out << "\n    Resolution : " << (static_cast<long long>(format.x2) - format.x1) << "x"
      << (static_cast<long long>(format.y2) - format.y1);
  if (format.x1 != 0 && format.y1 != 0) {
    signedOffset(out, format.x1);
    signedOffset(out, format.y1);
  }
  out << "\n    Pixel aspect ratio : " << clip.getPixelAspectRatio();
  // The stream's default precision keeps six significant digits: 23.976024 prints as 23.976.
  out << "\n    Frame rate : " << clip.getFrameRate();
  // The source's range is always written, the output's only when both clips are connected.
  if (source || (connected && sourceConnected)) {
    const OfxRangeD range = clip.getFrameRange();
    out << "\n    Frame range : " << range.min << (source ? "..." : " ... ") << range.max;
  }
  const OfxRectD rod = clip.getRegionOfDefinition(time);
  out << "\n    Region of definition : " << rod.x1 << " " << rod.y1 << " " << rod.x2 << " " << rod.y2 << "\n\n";
}

}  // namespace

std::string clipReport(OFX::Clip* source, OFX::Clip* output, double time, OfxPointD renderScale) {
  std::ostringstream out;
  // Keeps the point as decimal mark and leaves out digit grouping, whatever the global locale.
  out.imbue(std::locale::classic());
  out << "Quorvelin Clip Info :\n\nInput : \n";
  // Stays false for a null source, which also leaves the output's frame range out.
  bool sourceConnected = false;
  if (!source) {
    out << "    Input Clip info is unavailable\n\n";
  } else {
    sourceConnected = source->isConnected();
    clipSection(out, *source, true, sourceConnected, time);
  }
  out << "Output : \n";
  if (!output)
    out << "    Output Clip info unavailable\n\n";
  else
    clipSection(out, *output, false, sourceConnected, time);
  out << "    Render Scale : " << renderScale.x << "x" << renderScale.y << "\n\n\n";
  return out.str();
}

void reportClips(Reaction& r, std::string_view) {
  r.message(clipReport(r.sourceClip(), r.outputClip(), r.time(), r.renderScale()));
}

}  // namespace qv::interaction
