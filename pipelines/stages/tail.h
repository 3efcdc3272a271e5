#pragma once
// The output tail without grain, shared by every pipeline that renders no
// grain: the picture brought back to its input encoding, the negative soft
// clip, the film (development and print), the luma range expansion that
// undoes the front end's compression, the padding into the frame when the
// picture is smaller than it, and the result left in the frame that is read
// back.
//
// The tail's decisions are data (TailPlan) made from where the picture
// stands; the runner then walks the buffers so that every step writes where
// the next one reads, with a device copy only when no step runs at all.
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"

namespace qv::stage {

// The form the picture has when the tail starts. A picture in linear light
// names the curves that took it there: the decodes differ at PLogLin, whose
// codes some of them pass unchanged, and the way back to the input's
// encoding is the inverse of the decode that ran.
enum class Entry {
  Lab,  // normalised CIE L*a*b* (the same-size sharpening road)
  // Linear light of the input's primaries from the curves that leave PLogLin
  // codes as they are: the pitches' linear entry, the front end's plain crop
  // (a linear input's own light too). Encoded back in place.
  Linear,
  // Linear light from the curves that decode PLogLin as well: the front
  // end's whole-frame decodes and its soft-clip crop. Encoded back into
  // another picture by the encode that encodes PLogLin.
  LinearWithPLogLin,
  Encoded,  // the input's own encoding (a linear working space is its own encoding)
};

// A picture in linear light, whichever curves decoded it.
inline bool linearEntry(Entry e) { return e == Entry::Linear || e == Entry::LinearWithPLogLin; }

// Where the tail starts: the picture's form and whether the front end
// compressed the luma range. Whether the film runs, the negative soft clip
// and the input come from the record.
struct TailCase {
  Entry entry = Entry::Encoded;
  bool frontCompress = false;
  bool padded = false;  // the picture is smaller than the frame
};

// The steps, in this order, each when set.
struct TailPlan {
  bool fromLab = false;          // L*a*b* back to the input encoding (to the linear working space)
  bool fromLabExpanding = false; // ... with the range expansion in the same kernel (film off, compressed)
  bool toEncoding = false;       // linear light back to the input encoding: the inverse of the decode that ran
  bool encodesPLogLin = false;   // ... with the encode that encodes PLogLin too, into another picture
  bool negativeSoftClip = false; // never on a compressed picture: the front end ran it before compressing
  bool film = false;
  bool expand = false;           // compression and expansion always pair
  bool pad = false;
};

TailPlan tailPlan(const TailCase& c, const RenderSettings& s);

// The buffers of the tail. `picture` and `scratch` are of the picture's
// size (or larger, used from their start); `result` is the frame the
// pipeline reads back, at frame size. `result` may be the same memory as
// `picture` or `scratch` when nothing is padded; a padded tail needs it
// apart from both.
struct TailFrames {
  ImageView picture;
  ImageView scratch;
  ImageView result;
};

// The film launch helper's size selector for a picture: 1 for the frame's
// size, 2 for the target's.
int filmSizeSelector(const ImageView& picture, const RenderSettings& s);

// A picture in normalised L*a*b* brought back in place to the input's
// encoding (a linear input to its working space), with the luma range
// expansion in the same kernel when `expanding` (linear inputs only): the
// tail's first step, which the grain stage shares.
void fromLab(const ImageView& picture, bool expanding, const RenderSettings& s);

// Runs the plan; the finished frame is in `frames.result` at frame size.
void outputTail(const TailCase& c, const TailFrames& frames, const RenderSettings& s);

// Places a picture into the frame: the whole frame cleared to 0 in every
// channel, the picture copied at the origin the target offsets give (clamped
// into the frame), by a memory clear and one strided device copy rather than
// a kernel. Throws std::invalid_argument when the picture does not fit.
void padIntoFrame(const ImageView& picture, const ImageView& frame, const RenderSettings& s);

}  // namespace qv::stage
