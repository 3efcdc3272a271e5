#include "pipelines/stages/grain.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "gpu/colour/layout_launch.h"
#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/render_launch.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

constexpr int kPrimary = 0, kSecond = 1, kThird = 2;

bool lumaPattern(const RenderSettings& s) { return s.dispersionPattern == 2 || s.dispersionPattern == 4; }

// The plane a channel renders into: Y is plane 0.
int planeOf(GrainChannel c) { return c == GrainChannel::Luma ? 0 : static_cast<int>(c); }

// The tables a channel reads: luminance reads the red ones.
int tablesOf(GrainChannel c) { return c == GrainChannel::Luma ? 0 : static_cast<int>(c); }

}  // namespace

GrainPlan planGrain(const RenderSettings& s, int h) {
  GrainPlan plan;
  const auto add = [&](int slot, GrainChannel c, int first, int rows) {
    if (rows > 0) plan.renders.push_back(GrainRender{slot, c, first, rows});
  };
  const int half = h / 2;
  if (lumaPattern(s)) {
    const GrainChannel y = GrainChannel::Luma;
    if (s.gpuCount >= 3) {
      const int b1 = h / 3, b2 = (h - b1) / 2;
      add(kThird, y, b1 + b2, h - b1 - b2);
      add(kSecond, y, b1, b2);
      add(kPrimary, y, 0, b1);
    } else if (s.gpuCount == 2) {
      add(kSecond, y, half, h - half);
      add(kPrimary, y, 0, half);
    } else {
      add(kPrimary, y, 0, h);
    }
    return plan;
  }
  const GrainChannel R = GrainChannel::Red, G = GrainChannel::Green, B = GrainChannel::Blue;
  const bool r = s.grainActiveRed != 0, g = s.grainActiveGreen != 0, b = s.grainActiveBlue != 0;
  const GrainChannel firstActive = r ? R : (g ? G : B);
  const int count = s.grainChannelCount;
  if (s.gpuCount >= 3 && count == 3) {
    plan.block = 1;
    add(kThird, G, 0, h);
    add(kSecond, B, 0, h);
    add(kPrimary, R, 0, h);
  } else if (s.gpuCount == 2 && count == 3) {
    plan.block = 2;
    add(kSecond, G, 0, h);
    add(kSecond, B, half, h - half);
    add(kPrimary, R, 0, h);
    add(kPrimary, B, 0, half);
  } else if (s.gpuCount >= 2) {
    if (r && g) {
      plan.block = 3;
      add(kSecond, G, 0, h);
      add(kPrimary, R, 0, h);
    } else if (r && b) {
      plan.block = 4;
      add(kSecond, B, 0, h);
      add(kPrimary, R, 0, h);
    } else if (g && b) {
      plan.block = 5;
      add(kSecond, B, 0, h);
      add(kPrimary, G, 0, h);
    } else {
      plan.block = 6;
      add(kSecond, firstActive, half, h - half);
      add(kPrimary, firstActive, 0, half);
    }
  } else if (count == 3) {
    plan.block = 7;
    add(kPrimary, R, 0, h);
    add(kPrimary, G, 0, h);
    add(kPrimary, B, 0, h);
  } else if (count == 2) {
    plan.block = 8;
    if (r) add(kPrimary, R, 0, h);
    if (g) add(kPrimary, G, 0, h);
    if (b) add(kPrimary, B, 0, h);
  } else {
    plan.block = 9;
    add(kPrimary, firstActive, 0, h);
  }
  return plan;
}

int grainSlotDevice(const RenderSettings& s, int slot) {
  return slot == kPrimary ? s.gpuPrimary : (slot == kSecond ? s.gpuSecond : s.gpuThird);
}

float grainIndexScale(int mask) { return static_cast<float>(mask) + 0.1f; }

bool fixedRadiusGrain(const RenderSettings& s, GrainChannel channel) {
  return grainChannel(s, channel).radiusSigma == 0.0f;
}

namespace {

// A frame plane texture: rows of one plane in a CUDA array, read through a
// 2-D texture (declared after the array: it goes first).
struct PlaneSource {
  CudaArray array;
  TextureObject texture;
  int rows = 0;
};

// Where one render reads and writes.
struct Prepared {
  PlaneSource* source = nullptr;
  float* output = nullptr;
  DeviceMemory<float>* staging = nullptr;  // staging route only
};

// One render's way through the engine, from its rows to its launch.
class Engine {
 public:
  Engine(const GrainPlanes& planes, const RenderSettings& s, const SharedTables& tables)
      : planes_(planes), s_(s), tables_(tables), primary_(currentDevice()) {}

  void run(const GrainPlan& plan) {
    const std::size_t n = plan.renders.size();
    prepared_.resize(n);
    // A plane that several GPUs write is copied out for every one of them
    // before any of them writes: a band's halo rows belong to its
    // neighbour's band.
    std::vector<bool> early(n, false);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (plan.renders[i].slot != plan.renders[j].slot &&
            planeOf(plan.renders[i].channel) == planeOf(plan.renders[j].channel))
          early[i] = true;
    for (std::size_t i = 0; i < n; ++i)
      if (early[i]) prepare(plan.renders[i], prepared_[i], false);
    for (std::size_t i = 0; i < n; ++i) {
      if (!early[i]) prepare(plan.renders[i], prepared_[i], true);
      launch(plan.renders[i], prepared_[i]);
      last_[plan.renders[i].slot] = prepared_[i].source;
    }
    // The primary is current again: staged bands come back in order, then
    // the GPUs that wrote the planes directly are waited for.
    for (std::size_t i = 0; i < n; ++i) {
      const Prepared& p = prepared_[i];
      if (!p.staging) continue;
      const GrainRender& r = plan.renders[i];
      require(cudaMemcpy(row(r.channel, r.firstRow), p.output, bytesOf(r.rows), cudaMemcpyDefault),
              "grain copy-back");
      p.staging->reset();
    }
    for (int slot = kSecond; slot <= kThird; ++slot) {
      if (!wrotePeer_[slot]) continue;
      CurrentDevice on(grainSlotDevice(s_, slot));
      require(cudaDeviceSynchronize(), "grain wait for a secondary GPU");
    }
  }

 private:
  float* row(GrainChannel c, int r) const {
    return planes_.plane[planeOf(c)] + std::size_t(r) * std::size_t(planes_.width);
  }
  std::size_t bytesOf(int rows) const { return std::size_t(rows) * std::size_t(planes_.width) * sizeof(float); }

  // Whether a secondary slot reaches the primary's memory directly; asked
  // once per render and slot, peer access enabled on the first yes. An
  // earlier render's enable is success; its error is cleared.
  bool peerRoute(int slot) {
    if (asked_[slot]) return peer_[slot];
    asked_[slot] = true;
    int can = 0;
    require(cudaDeviceCanAccessPeer(&can, currentDevice(), primary_), "cudaDeviceCanAccessPeer");
    if (can) {
      const cudaError_t enabled = cudaDeviceEnablePeerAccess(primary_, 0);
      if (enabled == cudaErrorPeerAccessAlreadyEnabled)
        cudaGetLastError();
      else
        require(enabled, "cudaDeviceEnablePeerAccess");
    }
    peer_[slot] = can != 0;
    return peer_[slot];
  }

  // The source texture of a render's rows (with the rows around them the
  // kernels read), and where its output goes. A later render on a GPU
  // refills that GPU's last array when it has as many rows; the texture
  // stays.
  void prepare(const GrainRender& r, Prepared& p, bool mayRefill) {
    const int device = grainSlotDevice(s_, r.slot);
    CurrentDevice on(device);
    const GrainChannelFields<const RenderSettings> f = grainChannel(s_, r.channel);
    const grain::GrainBandRows span =
        grain::grainBandRows(r.firstRow, r.rows, planes_.height, f.filterSigma, s_.grainScaleY);
    PlaneSource* source = mayRefill ? last_[r.slot] : nullptr;
    if (!source || source->rows != span.count) {
      sources_.push_back(std::make_unique<PlaneSource>());
      source = sources_.back().get();
      source->array = CudaArray(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat),
                                std::size_t(planes_.width), std::size_t(span.count));
      source->texture = TextureObject::overArray(source->array);
      source->rows = span.count;
    }
    p.source = source;
    const float* from = row(r.channel, span.first);
    p.output = row(r.channel, r.firstRow);
    if (r.slot != kPrimary && !peerRoute(r.slot)) {
      staging_.push_back(std::make_unique<DeviceMemory<float>>(std::size_t(span.count) * std::size_t(planes_.width)));
      p.staging = staging_.back().get();
      require(cudaMemcpy(p.staging->get(), from, bytesOf(span.count), cudaMemcpyDefault), "grain staging copy");
      from = p.staging->get();
      p.output = p.staging->get() + std::size_t(r.firstRow - span.first) * std::size_t(planes_.width);
    } else if (r.slot != kPrimary) {
      wrotePeer_[r.slot] = true;
    }
    const std::size_t pitch = std::size_t(planes_.width) * sizeof(float);
    require(cudaMemcpy2DToArray(source->array.get(), 0, 0, from, pitch, pitch, std::size_t(span.count),
                                cudaMemcpyDefault),
            "grain plane texture");
  }

  void launch(const GrainRender& r, const Prepared& p) {
    const int device = grainSlotDevice(s_, r.slot);
    CurrentDevice on(device);
    const DeviceTables* tables = tables_.on(device);
    const int t = tablesOf(r.channel);
    if (!tables || !tables->positive[t] || !tables->negative[t])
      throw std::runtime_error("grain render: no grain tables on the device");
    const cudaTextureObject_t P = tables->positive[t]->texture.get(), N = tables->negative[t]->texture.get();
    const GrainChannelFields<const RenderSettings> f = grainChannel(s_, r.channel);
    const float indexScale = grainIndexScale(s_.grainTableMask);
    const unsigned int seed = static_cast<unsigned int>(f.seed);
    const cudaError_t status =
        fixedRadiusGrain(s_, r.channel)
            ? grain::render_pixelR(p.source->texture.get(), P, N, p.output, planes_.width, r.rows, seed,
                                   f.iterations, f.filterSigma, f.radiusSquared, s_.grainScaleX, s_.grainScaleY,
                                   f.cellSize, f.radius, indexScale, s_.grainTableMask, f.imageWeight,
                                   f.hitWeight, f.invCellSize, r.firstRow)
            : grain::render_variance(p.source->texture.get(), P, N, p.output, planes_.width, r.rows, seed,
                                     f.iterations, f.filterSigma, s_.grainScaleX, s_.grainScaleY, f.cellSize,
                                     f.maxRadius, indexScale, s_.grainTableMask, f.logSigma, f.logMu,
                                     f.imageWeight, f.hitWeight, f.invCellSize, r.firstRow);
    require(status, "grain render");
  }

  const GrainPlanes& planes_;
  const RenderSettings& s_;
  const SharedTables& tables_;
  const int primary_;
  bool asked_[kGrainSlots] = {}, peer_[kGrainSlots] = {}, wrotePeer_[kGrainSlots] = {};
  PlaneSource* last_[kGrainSlots] = {};
  // Owners, released in reverse: staging buffers, then textures and arrays,
  // each with its own device current.
  std::vector<std::unique_ptr<PlaneSource>> sources_;
  std::vector<std::unique_ptr<DeviceMemory<float>>> staging_;
  std::vector<Prepared> prepared_;
};

// Whether the plan renders whole planes on the primary alone, few enough
// for one launch.
bool onePrimaryLaunch(const GrainPlan& plan, int height) {
  if (plan.renders.size() > std::size_t(grain::kGrainBatchChannels)) return false;
  for (const GrainRender& r : plan.renders)
    if (r.slot != kPrimary || r.firstRow != 0 || r.rows != height) return false;
  return true;
}

std::size_t roundUp(std::size_t v, std::size_t to) { return (v + to - 1) / to * to; }

// The primary alone: each rendered plane copied once into its own part of
// one block of linear memory (rows and parts at the device's texture
// alignments; the caller's scratch when it is large enough), a texture over
// each part, and one launch for every plane and the interleaving.
void renderOnPrimary(const GrainPlan& plan, const GrainPlanes& planes, const RenderSettings& s,
                     const SharedTables& tables, const GrainInterleave& into, const GrainScratch& scratch) {
  const int device = currentDevice();
  int pitchAlignment = 0, startAlignment = 0;
  require(cudaDeviceGetAttribute(&pitchAlignment, cudaDevAttrTexturePitchAlignment, device),
          "cudaDeviceGetAttribute");
  require(cudaDeviceGetAttribute(&startAlignment, cudaDevAttrTextureAlignment, device), "cudaDeviceGetAttribute");
  const std::size_t start = roundUp(std::size_t(startAlignment > 0 ? startAlignment : 1), sizeof(float));
  const std::size_t rowBytes = std::size_t(planes.width) * sizeof(float);
  const std::size_t pitch = roundUp(rowBytes, roundUp(std::size_t(pitchAlignment > 0 ? pitchAlignment : 1),
                                                      sizeof(float)));
  const std::size_t part = roundUp(pitch * std::size_t(planes.height), start);
  const std::size_t count = plan.renders.size();
  const auto aligned = [&](void* data) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(data);
    return static_cast<float*>(data) + (roundUp(base, start) - base) / sizeof(float);
  };
  const std::uintptr_t scratchStart = reinterpret_cast<std::uintptr_t>(scratch.data);
  const bool fits = scratch.data && scratchStart % sizeof(float) == 0 &&
                    roundUp(scratchStart, start) - scratchStart + part * count <= scratch.bytes;
  // Room to move the first part to an aligned start.
  DeviceMemory<float> memory(fits ? 0 : (part * count + start) / sizeof(float));
  float* const first = aligned(fits ? scratch.data : memory.get());
  TextureObject textures[grain::kGrainBatchChannels];  // after the memory: they go first

  const DeviceTables* deviceTables = tables.on(device);
  grain::GrainBatch batch{};
  batch.count = static_cast<int>(count);
  batch.width = planes.width;
  batch.height = planes.height;
  batch.scaleX = s.grainScaleX;
  batch.scaleY = s.grainScaleY;
  batch.indexScale = grainIndexScale(s.grainTableMask);
  batch.maxIndex = s.grainTableMask;
  for (std::size_t k = 0; k < count; ++k) {
    const GrainChannel channel = plan.renders[k].channel;
    const int t = tablesOf(channel);
    if (!deviceTables || !deviceTables->positive[t] || !deviceTables->negative[t])
      throw std::runtime_error("grain render: no grain tables on the device");
    float* plane = planes.plane[planeOf(channel)];
    float* source = first + k * (part / sizeof(float));
    require(cudaMemcpy2D(source, pitch, plane, rowBytes, rowBytes, std::size_t(planes.height),
                         cudaMemcpyDeviceToDevice),
            "grain plane texture");
    textures[k] = TextureObject::overPitchedFloats(source, std::size_t(planes.width), std::size_t(planes.height),
                                                   pitch);
    const GrainChannelFields<const RenderSettings> f = grainChannel(s, channel);
    grain::GrainChannelJob& job = batch.channel[k];
    job.source = textures[k].get();
    job.lambdaTable = deviceTables->positive[t]->texture.get();
    job.expNegTable = deviceTables->negative[t]->texture.get();
    job.plane = plane;
    job.frameSeed = static_cast<unsigned int>(f.seed);
    job.iterations = f.iterations;
    job.filterSigma = f.filterSigma;
    job.cellSize = f.cellSize;
    job.invCellSize = f.invCellSize;
    job.fixedRadius = fixedRadiusGrain(s, channel);
    job.reach = job.fixedRadius ? f.radius : f.maxRadius;
    job.radiusSquared = f.radiusSquared;
    job.logSigma = f.logSigma;
    job.logMu = f.logMu;
    job.imageWeight = f.imageWeight;
    job.hitWeight = f.hitWeight;
  }
  if (into.frame) {
    batch.frame = into.frame;
    batch.channels = into.channels;
    batch.yCoCg = plan.block == 0;
    for (int k = 0; k < 4; ++k) batch.planes[k] = planes.plane[k];
  }
  require(grain::render_channels(batch), "grain render");
}

}  // namespace

bool renderGrain(const GrainPlanes& planes, const RenderSettings& s, const SharedTables& tables,
                 const GrainInterleave& into, const GrainScratch& scratch) {
  const GrainPlan plan = planGrain(s, planes.height);
  if (plan.renders.empty() || planes.width <= 0) return false;
  if (plan.block == 0)
    require(launchPixels(::RGB_RGB_Kernel_Y, planes.width, planes.height, planes.width,
                       planes.height, planes.plane[0], planes.plane[1], planes.plane[2]),
            "luma split");
  const bool batched = onePrimaryLaunch(plan, planes.height);
  if (batched) {
    renderOnPrimary(plan, planes, s, tables, into, scratch);
  } else {
    Engine engine(planes, s, tables);
    engine.run(plan);
  }
  endOfStage("grain");
  return batched && into.frame != nullptr;
}

}  // namespace qv::stage
