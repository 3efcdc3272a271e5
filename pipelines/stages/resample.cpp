#include "pipelines/stages/resample.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "lanczos/ipp.h"
#include "pipelines/Resize.h"
#include "pipelines/stages/detail_pass.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"
#include "pipelines/stages/work.h"

namespace qv::stage {

namespace {

// An image of the Lanczos layer: 64-byte aligned rows of `step` bytes.
struct LanczosImage {
  HostOwner<Ipp32f, ippiFree> pixels;
  int step = 0;
};

LanczosImage lanczosImage(int width, int height, int channels) {
  LanczosImage image;
  image.pixels.reset(channels == 4 ? ippiMalloc_32f_C4(width, height, &image.step)
                                   : ippiMalloc_32f_C3(width, height, &image.step));
  if (!image.pixels) throw std::bad_alloc();
  return image;
}

// A region copy of the Lanczos layer between two images with their own row
// steps (in bytes).
void copyRegion(const float* from, int fromStep, float* to, int toStep, int width, int height, int channels) {
  const IppiSize region{width, height};
  const IppStatus status = channels == 4 ? ippiCopy_32f_C4R(from, fromStep, to, toStep, region)
                                         : ippiCopy_32f_C3R(from, fromStep, to, toStep, region);
  if (status < 0)
    throw std::runtime_error(std::string(channels == 4 ? "ippiCopy_32f_C4R" : "ippiCopy_32f_C3R") +
                             " failed with IPP status " + std::to_string(status));
}

int packedStep(int width, int channels) { return width * channels * int(sizeof(float)); }

// Sizes the stage cannot work with are refused before anything is made.
void requireSizes(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("resampling: ") + what);
}

bool overlap(const float* a, std::size_t aBytes, const float* b, std::size_t bBytes) {
  const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

// The 3-lobe Lanczos resize, its resize object made first (so that one that
// cannot be made leaves before anything else is allocated), then run on
// packed pictures, read and written where they are, with its specification
// in the stage's kept work memory (made again only when the sizes change).
// The output may be the input's own memory: the input is then first copied
// into an image of the Lanczos layer. (An image made per frame is not free:
// one of an HD frame is above the C library's mapping threshold, so it comes
// as fresh pages that the system clears at every frame; the stages below
// never ask for it.)
class LanczosResize {
 public:
  LanczosResize() : resize_(std::make_unique<ResizeTBB>()) {}

  void operator()(const float* input, int width, int height, int channels, float* output, int outWidth,
                  int outHeight, ResampleWork& work) {
    const int inStep = packedStep(width, channels), outStep = packedStep(outWidth, channels);
    LanczosImage copy;
    const float* source = input;
    int sourceStep = inStep;
    const std::size_t inBytes = std::size_t(inStep) * std::size_t(height);
    if (overlap(input, inBytes, output, std::size_t(outStep) * std::size_t(outHeight))) {
      copy = lanczosImage(width, height, channels);
      copyRegion(input, inStep, copy.pixels.get(), copy.step, width, height, channels);
      source = copy.pixels.get();
      sourceStep = copy.step;
    }
    resize_->m_numThreads = 0;
    resize_->m_interpolation = ippLanczos;
    resize_->m_numLobes = 3;
    resize_->m_srcWidth = width;
    resize_->m_srcHeight = height;
    resize_->m_dstWidth = outWidth;
    resize_->m_dstHeight = outHeight;
    resize_->m_srcSize = IppiSize{width, height};
    resize_->m_dstSize = IppiSize{outWidth, outHeight};
    resize_->m_channels = static_cast<std::uint8_t>(channels);
    resize_->m_srcStep = sourceStep;
    resize_->m_dstStep = outStep;
    const IppiSize from{width, height}, to{outWidth, outHeight};
    const bool built = work.specSource.width == width && work.specSource.height == height &&
                       work.specTarget.width == outWidth && work.specTarget.height == outHeight;
    if (!built) {
      work.specSource = work.specTarget = IppiSize{0, 0};
      const std::size_t bytes = Resize::specificationBytes(from, to);
      if (work.specBytes < bytes) {
        work.spec.reset();
        work.specBytes = 0;
        if (bytes > std::size_t(INT_MAX)) throw std::bad_alloc();
        work.spec.reset(ippsMalloc_8u(static_cast<int>(bytes)));
        if (!work.spec) throw std::bad_alloc();
        work.specBytes = bytes;
      }
    }
    resize_->m_callerSpec = work.spec.get();
    resize_->m_callerSpecBuilt = built;
    resize_->init(source, output);
    work.specSource = from;
    work.specTarget = to;
    resize_->resize(source, output);
  }

 private:
  std::unique_ptr<ResizeTBB> resize_;
};

std::size_t packedFloats(int width, int height, int channels) {
  return std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

// The resized image and the room for the detail pass's GPU rows out of it,
// in one page-locked block.
struct ResizedWithRows {
  PinnedBlock block;
  HostImage resized;
  RowStaging staging;
};

ResizedWithRows resizedWithRows(int width, int height, int channels, const AxisTable& rows, int outHeight) {
  ResizedWithRows r;
  Carving carving;
  const std::size_t image = carving.add<float>(packedFloats(width, height, channels));
  const RowStagingParts staging =
      addRowStaging(carving, gpuRowCount(rows, outHeight), std::size_t(width) * std::size_t(channels));
  r.block = PinnedBlock(carving);
  r.resized = HostImage{r.block.part<float>(image), width, height, channels};
  r.staging = rowStaging(r.block, staging);
  return r;
}

// The detail pass tables of a resize to one sample more on each axis with a
// gain, mapped back onto `outWidth` x `outHeight`, in the work memory.
struct DetailTables {
  const AxisTable& rows;
  const AxisTable& columns;
};

DetailTables detailTables(int width, int height, int outWidth, int outHeight, const DetailGains& gains,
                          const RenderSettings& s, ResampleWork& work) {
  AxisTable& rows = work.tables[0];
  AxisTable& columns = work.tables[1];
  if (gains.vertical != 0.0f)
    makeDetailTable(rows, height, outHeight, gains.vertical, s.m_table);
  else
    rows.makeIdentity();
  if (gains.horizontal != 0.0f)
    makeDetailTable(columns, width, outWidth, gains.horizontal, s.m_table);
  else
    columns.makeIdentity();
  return DetailTables{rows, columns};
}

// The detail pass from the resized image into `out` (outWidth x outHeight
// pixels of the resized image's channels, packed): an axis with a gain maps
// its N + 1 resized samples onto N with the luma detail, an axis without one
// is passed through. The rows the GPU makes go in batches, one launch and
// one wait a batch, into the room beside the resized image.
void detailPass(const ResizedWithRows& from, const DetailTables& tables, float* out, int outWidth, int outHeight,
                ResampleWork& work) {
  DetailPass pass;
  pass.source = from.resized;
  pass.destination = HostImage{out, outWidth, outHeight, from.resized.channels};
  pass.rows = &tables.rows;
  pass.columns = &tables.columns;
  pass.rowKernel = RowKernel::LumaDetail;
  pass.columnBlend = ColumnBlend::LumaDetail;
  pass.alpha = AlphaRule::Detail;
  pass.schedule = Schedule::Batched;
  pass.staging = from.staging;
  pass.work = &work.pass;
  RowTexture texture(from.resized.width * from.resized.channels, from.resized.height);
  texture.upload(pass.source);
  runDetailPass(pass, texture);
}

// The region resized to the target, with the detail pass by `gains` when an
// amount is set. The target is written into the region's own memory when it
// holds the target (the region is read only before anything is written).
PinnedImage resampleRegion(PinnedMemory<float>& source, const DetailGains& gains, const RenderSettings& s) {
  requireSizes(s.sourceWidth >= 1 && s.sourceHeight >= 1 && s.targetWidth >= 1 && s.targetHeight >= 1,
               "an empty source or target");
  requireSizes(source.size() / 4 / std::size_t(s.sourceWidth) >= std::size_t(s.sourceHeight),
               "the source staging image is smaller than the source");
  require(cudaDeviceSynchronize(), "wait for the front end");
  const int tw = s.targetWidth, th = s.targetHeight;
  LanczosResize resize;
  KeptWork work;
  PinnedImage target;
  target.width = tw;
  target.height = th;
  target.channels = 4;
  if (!enhancementRuns(s)) {
    // The target in memory of its own (pooled page-locked memory), so that
    // the resize reads the region where it is.
    target.pixels = PinnedMemory<float>(packedFloats(tw, th, 4));
    resize(source.get(), s.sourceWidth, s.sourceHeight, 4, target.get(), tw, th, *work);
    source.reset();
    endOfStage("resampling");
    return target;
  }
  const int w = resizedWidth(tw, gains), h = resizedHeight(th, gains);
  const DetailTables tables = detailTables(w, h, tw, th, gains, s, *work);
  const ResizedWithRows resized = resizedWithRows(w, h, 4, tables.rows, th);
  resize(source.get(), s.sourceWidth, s.sourceHeight, 4, resized.resized.data, w, h, *work);
  // The target in the region's memory when it holds that many (the region
  // is read only by the resize, before anything is written).
  if (source.size() >= packedFloats(tw, th, 4)) {
    target.pixels = std::move(source);
  } else {
    target.pixels = PinnedMemory<float>(packedFloats(tw, th, 4));
  }
  source.reset();
  detailPass(resized, tables, target.get(), tw, th, *work);
  endOfStage("resampling");
  return target;
}

// Each amount x the factor x the larger of the two ratios target / source.
DetailGains regionGains(const RenderSettings& s, float withGrain, float withoutGrain) {
  const float g = grainRuns(s) ? withGrain : withoutGrain;
  const float sx = float(s.targetWidth) / float(s.sourceWidth);
  const float sy = float(s.targetHeight) / float(s.sourceHeight);
  const float scale = sx > sy ? sx : sy;
  return DetailGains{s.enhanceHorizontal * g * scale, s.enhanceVertical * g * scale};
}

}  // namespace

DetailGains downscaleGains(const RenderSettings& s) { return regionGains(s, 1.6f, 1.4f); }

DetailGains upscaleGains(const RenderSettings& s) {
  const bool padded = s.targetWidth != s.frameWidth || s.targetHeight != s.frameHeight;
  return padded ? regionGains(s, 1.9f, 1.7f) : regionGains(s, 1.8f, 1.6f);
}

DetailGains texturesGains(const RenderSettings& s) {
  const float g = grainRuns(s) ? 2.2f : 1.9f;
  return DetailGains{s.enhanceHorizontal * g, s.enhanceVertical * g};
}

PinnedImage lanczosResize(const float* input, int width, int height, int channels, int outWidth, int outHeight) {
  LanczosResize resize;
  KeptWork work;
  PinnedImage resized;
  resized.pixels = PinnedMemory<float>(packedFloats(outWidth, outHeight, channels));
  resized.width = outWidth;
  resized.height = outHeight;
  resized.channels = channels;
  resize(input, width, height, channels, resized.get(), outWidth, outHeight, *work);
  return resized;
}

PinnedImage resampleDownscale(PinnedMemory<float>& source, const RenderSettings& s) {
  return resampleRegion(source, downscaleGains(s), s);
}

PinnedImage resampleUpscale(PinnedMemory<float>& source, const RenderSettings& s) {
  return resampleRegion(source, upscaleGains(s), s);
}

void resampleTextures(float* frame, bool writtenByKernel, const DetailGains& gains, const RenderSettings& s) {
  requireSizes(frame != nullptr && s.frameWidth >= 1 && s.frameHeight >= 1, "an empty frame");
  requireSizes(s.componentCount == 3 || s.componentCount == 4, "a frame of neither 3 nor 4 channels");
  if (writtenByKernel) require(cudaDeviceSynchronize(), "wait for the front end");
  const int c = s.componentCount, w = s.frameWidth, h = s.frameHeight;
  LanczosResize resize;
  KeptWork work;
  const int rw = resizedWidth(w, gains), rh = resizedHeight(h, gains);
  const DetailTables tables = detailTables(rw, rh, w, h, gains, s, *work);
  const ResizedWithRows resized = resizedWithRows(rw, rh, c, tables.rows, h);
  resize(frame, w, h, c, resized.resized.data, rw, rh, *work);
  detailPass(resized, tables, frame, w, h, *work);
  endOfStage("resampling");
}

}  // namespace qv::stage
