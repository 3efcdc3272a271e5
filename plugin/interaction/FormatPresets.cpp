#include "plugin/interaction/FormatPresets.h"

#include <memory>

#include "plugin/frame/Formats.h"
#include "plugin/interaction/Reaction.h"

namespace qv::interaction {
namespace {

// The extent of the Source image at the action's time, taken from its
// bounds; false when the host has no image then. The image is released
// before anything is written.
bool sourceImageSize(Reaction& r, int& width, int& height) {
  if (!r.sourceClip()) return false;
  const std::unique_ptr<OFX::Image> image(r.sourceClip()->fetchImage(r.time()));
  if (!image) return false;
  const OfxRectI b = image->getBounds();
  width = b.x2 - b.x1;
  height = b.y2 - b.y1;
  return true;
}

// The size an option gives: the Source image's for Timeline, the table's
// for a fixed format; none for Custom Size (the controls keep what the user
// entered), for Timeline without an image and for an unknown option.
bool optionSize(Reaction& r, int option, int& width, int& height) {
  if (option == kFormatTimeline) return sourceImageSize(r, width, height);
  const FormatSize* f = fixedFormat(option);
  if (!f) return false;
  width = f->width;
  height = f->height;
  return true;
}

void apply(Reaction& r, const FormatSide& side) {
  InstanceParams& p = r.params();
  const int option = r.read(side.choice.choiceIn(p));
  int width = 0, height = 0;
  if (optionSize(r, option, width, height)) {
    // Kept within the controls' range (10 to 12288), as every write is.
    r.write(side.width.intIn(p), width);
    r.write(side.height.intIn(p), height);
  }
  OFX::Param* const controls[] = {side.width.in(p), side.height.in(p), side.widthOffset.in(p),
                                  side.heightOffset.in(p)};
  if (option == kFormatCustomSize) {
    for (OFX::Param* c : controls) r.show(c);
    r.show(p.m_SpatialEnhancement);
    return;
  }
  for (OFX::Param* c : controls) r.hide(c);
  // Timeline leaves the resize group's enhancer as it was.
  if (option != kFormatTimeline) r.show(p.m_SpatialEnhancement);
  r.write(side.widthOffset.doubleIn(p), kCentredOffset);
  r.write(side.heightOffset.doubleIn(p), kCentredOffset);
}

}  // namespace

void formatChoice(Reaction& r, std::string_view edited) {
  for (const FormatSide& side : kFormatSides)
    if (edited == side.choice.name) return apply(r, side);
}

}  // namespace qv::interaction
