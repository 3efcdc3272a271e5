#include "pipelines/stages/resample.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "lanczos/ipp.h"
#include "pipelines/Resize.h"
#include "pipelines/stages/detail_pass.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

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

// The detail pass from the resized image into `out` (outWidth x outHeight
// pixels of the resized image's channels, packed): an axis with a gain maps
// its N + 1 resized samples onto N with the luma detail, an axis without one
// is passed through. The rows the GPU makes go in batches, one launch and
// one wait a batch.
void detailPass(const PinnedImage& resized, float* out, int outWidth, int outHeight, const DetailGains& gains,
                const RenderSettings& s) {
  const AxisTable rows = gains.vertical != 0.0f ? detailTable(resized.height, outHeight, gains.vertical, s.m_table)
                                                : AxisTable::identity();
  const AxisTable columns = gains.horizontal != 0.0f
                                ? detailTable(resized.width, outWidth, gains.horizontal, s.m_table)
                                : AxisTable::identity();
  DetailPass pass;
  pass.source = HostImage{resized.get(), resized.width, resized.height, resized.channels};
  pass.destination = HostImage{out, outWidth, outHeight, resized.channels};
  pass.rows = &rows;
  pass.columns = &columns;
  pass.rowKernel = RowKernel::LumaDetail;
  pass.columnBlend = ColumnBlend::LumaDetail;
  pass.alpha = AlphaRule::Detail;
  pass.schedule = Schedule::Batched;
  RowTexture texture(resized.width * resized.channels, resized.height);
  texture.upload(pass.source);
  runDetailPass(pass, texture);
}

// The region resized to the target, with the detail pass by `gains` when an
// amount is set.
PinnedImage resampleRegion(PinnedMemory<float>& source, const DetailGains& gains, const RenderSettings& s) {
  requireSizes(s.sourceWidth >= 1 && s.sourceHeight >= 1 && s.targetWidth >= 1 && s.targetHeight >= 1,
               "an empty source or target");
  requireSizes(source.size() / 4 / std::size_t(s.sourceWidth) >= std::size_t(s.sourceHeight),
               "the source staging image is smaller than the source");
  require(cudaDeviceSynchronize(), "wait for the front end");
  const bool plain = !enhancementRuns(s);
  const int w = plain ? s.targetWidth : resizedWidth(s.targetWidth, gains);
  const int h = plain ? s.targetHeight : resizedHeight(s.targetHeight, gains);
  PinnedImage resized = lanczosResize(source.get(), s.sourceWidth, s.sourceHeight, 4, w, h);
  source.reset();
  if (plain) {
    endOfStage("resampling");
    return resized;
  }
  PinnedImage target;
  target.pixels = PinnedMemory<float>(std::size_t(s.targetWidth) * std::size_t(s.targetHeight) * 4);
  target.width = s.targetWidth;
  target.height = s.targetHeight;
  target.channels = 4;
  detailPass(resized, target.get(), target.width, target.height, gains, s);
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
  // First, before any image: a resize object that cannot be made leaves
  // nothing behind.
  auto resize = std::make_unique<ResizeTBB>();

  const LanczosImage from = lanczosImage(width, height, channels);
  copyRegion(input, packedStep(width, channels), from.pixels.get(), from.step, width, height, channels);
  const LanczosImage to = lanczosImage(outWidth, outHeight, channels);

  resize->m_numThreads = 0;
  resize->m_interpolation = ippLanczos;
  resize->m_numLobes = 3;
  resize->m_srcWidth = width;
  resize->m_srcHeight = height;
  resize->m_dstWidth = outWidth;
  resize->m_dstHeight = outHeight;
  resize->m_srcSize = IppiSize{width, height};
  resize->m_dstSize = IppiSize{outWidth, outHeight};
  resize->m_channels = static_cast<std::uint8_t>(channels);
  resize->m_srcStep = from.step;
  resize->m_dstStep = to.step;
  resize->init(from.pixels.get(), to.pixels.get());
  resize->resize(from.pixels.get(), to.pixels.get());

  PinnedImage resized;
  resized.pixels = PinnedMemory<float>(std::size_t(outWidth) * std::size_t(outHeight) * std::size_t(channels));
  resized.width = outWidth;
  resized.height = outHeight;
  resized.channels = channels;
  copyRegion(to.pixels.get(), to.step, resized.get(), packedStep(outWidth, channels), outWidth, outHeight, channels);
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
  const int c = s.componentCount;
  const PinnedImage resized =
      lanczosResize(frame, s.frameWidth, s.frameHeight, c, resizedWidth(s.frameWidth, gains),
                    resizedHeight(s.frameHeight, gains));
  detailPass(resized, frame, s.frameWidth, s.frameHeight, gains, s);
  endOfStage("resampling");
}

}  // namespace qv::stage
