#pragma once
// The grain stage around the grain engine: the film lab that belongs before
// the grain (or the encoding grain is added in), the split of the picture
// into four channel planes, the engine (pipelines/stages/grain.h), and the
// merge that brings the planes back into one picture; then the padding into
// the frame when the picture is smaller than it. When no grain runs
// (grainRuns of runs.h) the stage is the output tail without grain.
//
// What happens to the picture before the grain and what undoes it after are
// one row of one table (grainRoads): the prelude runs a row's steps and
// split, the merge runs the same row's merge, so a split can never be paired
// with a merge that is not its inverse (or its continuation, for the film
// output that runs after the grain). A merge other than the plain one takes
// the planes through a curve: it runs on the planes without grain too, and
// the grained picture is brought to the means of that picture's tones
// (gpu/grain/mean.h), so that grain moves no flat patch's mean.
//
// A pipeline calls it with its buffers:
//
//   const ImageView done = grainStage(GrainCase{...}, GrainFrames{...}, settings, tables);
//   download(done, spare, destination, settings);
#include <vector>

#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/shared_tables.h"
#include "pipelines/stages/tail.h"

namespace qv::stage {

// The size the stage works at, with the film helpers' size selector as its
// value: the frame (frameWidth x frameHeight) or the target (targetWidth x
// targetHeight).
enum class GrainSize : int { Frame = 1, Target = 2 };

// Where the picture stands when the stage starts, and where it ends.
struct GrainCase {
  // Linear or LinearWithPLogLin: linear light in the input's primaries (the
  // pitches ran, or the front end decoded it), by the curves the entry
  // names (tail.h); Encoded: the input's own encoding.
  Entry entry = Entry::Encoded;
  bool frontCompress = false;  // the front end compressed the luma range of the working space
  // The picture is the pitches' result. No road depends on it: a linear
  // picture goes back to its encoding alike whichever stage made it linear.
  bool pitchApplied = false;
  GrainSize size = GrainSize::Frame;
  bool padded = false;  // the finished picture is placed into the frame (frames.frame)
  // HDR compensation where the front end did not compress (a linear input,
  // no film stage): the split compresses the luma range of the working
  // space, and the merge expands it, whatever grainLinear says.
  bool compressAtSplit = false;
};

// The buffers. Every picture is packed from its buffer's start at the
// working size (W x H of the size selector).
struct GrainFrames {
  // The picture, 4 channels, or 3 (an RGB host's picture never widened:
  // with grain, merged into 3 channels, not in L*a*b*); the film helpers
  // also write their results here.
  ImageView picture;
  ImageView work;     // the film helpers' second picture, W x H pixels of the picture's channels at least
  // Where the merge writes: 4 channels (RGBA forms, alpha from the alpha
  // plane) or 3 (packed RGB forms, the alpha plane not read). Its memory
  // holds W x H x 4 floats: without grain the tail leaves RGBA there.
  ImageView merge;
  // Padded only: the frame (frameWidth x frameHeight x 4 floats, apart from
  // `merge`) that receives the placed picture, cleared around it.
  ImageView frame;
  // The channel planes when the caller owns them (W x H floats each): red,
  // green, blue, and alpha or null. Without alpha every split writes the
  // three colour planes (from a picture of 3 or 4 channels) and the merge
  // must write 3 channels. Null red: the stage makes its own four planes.
  float* planes[4] = {};
  // The detail frame or target buffer (W x H x 4 floats at least): released
  // right after the split on every road, read or not (null: nothing to
  // release). `picture` may lie in it. Without grain it is released after
  // the tail, which may use it as its scratch when padded.
  DeviceImage* release = nullptr;
};

// Runs the stage; returns where the finished picture lies: `merge` (at W x
// H, its channels; RGBA without grain) unpadded, `frame` (frame size, 4
// channels) padded. download() of frame.h takes either.
// Unless the caller gives its planes, the four planes (one allocation) are
// made for every picture, alpha included, and released on every path, as is
// everything the engine makes. Throws per the
// stages' status policy; a film helper's exception leaves as it was thrown.
ImageView grainStage(const GrainCase& c, const GrainFrames& frames, const RenderSettings& s,
                     const SharedTables& tables);

// ---- The table of roads (read by the prelude and the merge, and by tests) ----

// The film lab a road runs before the split.
enum class GrainFilm {
  None,
  Print,          // launch_film_vozo_print, when a film stage is on; the picture then holds its result
  LabDisplay,     // launch_film_lab_grain_display: writes the planes, the display finish after the grain
  LabRangeCompress,  // launch_film_lab_grain_rangecompress: writes the planes, the negative finish after
};

// How the picture becomes the four planes (the film lab helpers write them
// themselves: ByFilm).
enum class GrainSplit {
  Plain,          // src_RGBA_Kernel: unchanged
  LogC4,          // Linear_to_RGBA_log
  WorkingCompress,  // Lin_<working space>_compress_RGBA
  EncodedCompress,  // XYZ_compress_RGBA: decoded from the input's encoding, compressed in its primaries
  ByFilm,
};

// How the planes come back: each the inverse (or the finish) of a split.
enum class GrainMerge {
  Expand,      // luma range expansion in the working space
  LogC4,       // LogC4 decode
  Reencode,    // luma range expansion in the input's primaries, then the input's curve
  Plain,       // interleaved unchanged
  FilmNegative,  // the negative's finish (launch_grain_vozo_expand family)
  FilmDisplay,   // the print and display finish (launch_grain_display_only_expand family)
};

struct GrainRoad {
  const char* name;
  bool (*applies)(const GrainCase&, const RenderSettings&);
  // Before the film: a linear picture of a non-linear input back to its own
  // encoding, as the output tail encodes it (the inverse of the decode the
  // entry names: To_Log_Kernel in place, or To_Log_Kernel_in_out into the
  // second picture when PLogLin was decoded too), and the negative's soft
  // clip when it runs.
  bool toEncoding;
  bool negativeSoftClip;
  GrainFilm film;
  GrainSplit split;
  GrainMerge merge;
};

// The roads in the order they are tested; the first that applies is taken.
const std::vector<GrainRoad>& grainRoads();
const GrainRoad& grainRoad(const GrainCase& c, const RenderSettings& s);

}  // namespace qv::stage
