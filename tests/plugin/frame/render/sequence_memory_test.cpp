// A long sequence of HD frames through every pipeline, in one process as a
// host renders a timeline: the resident set must level off after the first
// frames. Device memory that went back to the C library's heap used to grow
// the process by about a frame for every frame rendered, through the
// fragmentation of freed frame-sized blocks.
//
// Each pipeline renders HD frames with its cheap stages (the film off),
// which allocates the frames, targets and page-locked blocks of a real
// render: 200 frames where a frame costs a few tens of milliseconds, fewer
// where it costs more (the detail passes, grain, the film, halation and
// pitches, whose frames cost up to seconds on the cpu back-end), which still
// shows a growth of a frame per frame. Grain and all the stages together
// cost seconds a frame: they run only when QUORVELIN_SEQUENCE_FRAMES=n asks,
// which renders n frames in every case.
//
// Skipped under AddressSanitizer: its allocator holds freed memory in a
// quarantine of its own, so the resident set measures the sanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "platform/ofx/host/session.h"
#include "tests/support/config_folder.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

namespace {

const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

using Values = std::map<std::string, double>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// One HD RGBA float frame.
constexpr long long kFrameBytes = 4LL * 4 * kWidth * kHeight;
// Frames rendered before the resident set is taken as the base: the first
// frames set up what a sequence keeps (grain tables, the runtime's cached
// blocks, the C library's arenas of the worker threads). The detail passes'
// host rows fill those arenas over the first eight or ten frames.
constexpr int kWarmUp = 6;
constexpr int kDetailWarmUp = 12;

int framesOf(int frames) {
  const char* value = std::getenv("QUORVELIN_SEQUENCE_FRAMES");
  const int forced = value ? std::atoi(value) : 0;
  return forced > kDetailWarmUp ? forced : frames;
}

long long residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

struct Case {
  const char* name;
  Values values;
  int frames;
  int warmUp = kWarmUp;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Values resize(bool up, int enhancement) {
  const int small[2] = {kWidth * 2 / 3, kHeight * 2 / 3};
  Values v{{"InResolution", 1}, {"OutResolution", 1}};
  v["SourceWidth"] = up ? small[0] : kWidth;
  v["SourceHeight"] = up ? small[1] : kHeight;
  v["TargetWidth"] = up ? kWidth : small[0];
  v["TargetHeight"] = up ? kHeight : small[1];
  if (enhancement) v["SpatialEnhancement"] = enhancement;
  return v;
}

Values with(Values v, const Values& more) {
  for (const auto& [name, value] : more) v[name] = value;
  return v;
}

const Values kFilm{{"VozoBypass", 0}, {"PrintDisplayBypass", 0}};
const Values kAllStages{{"VozoBypass", 0},      {"PrintDisplayBypass", 0}, {"HalationBypass", 0},
                        {"PitchBypass", 0},     {"SopranoPitch", 1.6},     {"MezzoSopranoPitch", 0.7},
                        {"AltoPitch", 1.4},     {"TenorPitch", 1.2},       {"BaritonePitch", 0.8},
                        {"BassPitch", 1.1},     {"EnsemblePitch", 1.5}};

class SequenceMemory : public testing::TestWithParam<Case> {};

TEST_P(SequenceMemory, TheResidentSetLevelsOffAfterTheFirstFrames) {
#if QV_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's quarantine holds freed memory";
#endif
  const Case& c = GetParam();
  const int frames = framesOf(c.frames);
  if (frames == 0) GTEST_SKIP() << "seconds a frame: run with QUORVELIN_SEQUENCE_FRAMES=200";
  setenv("QUORVELIN_DIALOG", "scripted", 1);
  qv::host::Session session;
  auto instance = session.instance();
  for (const auto& [name, value] : c.values) instance->param(name).setStatic({value});
  const OfxRectI frame{0, 0, kWidth, kHeight};
  auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA);
  source->fill([](int x, int y, int ch) {
    return ch == 3 ? 1.0f : 0.02f + 1.2f * float(x + ch * 7) / float(kWidth) * float(y + 1) / float(kHeight);
  });
  auto output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGBA);
  instance->clip("Source")->setImage(source);
  instance->clip("Source")->setConnected(true);
  instance->clip("Output")->setImage(output);

  long long base = 0, highest = 0;
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(instance->render(frame), kOfxStatOK) << "frame " << i;
    const long long resident = residentBytes();
    ASSERT_GT(resident, 0);
    if (i + 1 == c.warmUp) base = resident;
    if (i + 1 >= c.warmUp && resident > highest) highest = resident;
  }
  EXPECT_LT(highest - base, kFrameBytes) << "the resident set grew from " << base / 1e6 << " MB after " << c.warmUp
                                         << " frames to " << highest / 1e6 << " MB over " << frames << " frames";
  unsetenv("QUORVELIN_DIALOG");
}

INSTANTIATE_TEST_SUITE_P(
    EveryPipeline, SequenceMemory,
    testing::Values(Case{"SameSize", {{"Exposure", 0.1}}, 200},
                    Case{"Downscale", resize(false, 0), 200},
                    Case{"Upscale", resize(true, 1), 24, kDetailWarmUp},
                    Case{"UpscaleDetails", resize(true, 2), 24, kDetailWarmUp},
                    Case{"Textures", {{"SpatialEnhancement", 1}}, 24, kDetailWarmUp},
                    Case{"Details", {{"SpatialEnhancement", 2}}, 24, kDetailWarmUp},
                    Case{"Grain", {{"GrainBypass", 0}}, 0},
                    Case{"FilmDownscale", with(kFilm, resize(false, 0)), 14},
                    Case{"AllStages", kAllStages, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
