// Grain set-up: the lookup tables at every grain depth, and the per-channel
// settings, seeds,
// luminance set, GPU cap and plane reuse as a live instance's parameters
// give them, read into a record filled with a sentinel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/common/GrainChannel.h"
#include "gpu/common/hash.h"
#include "gpu/grain/setup.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/settings/GrainSetup.h"
#include "plugin/SharedRecord.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/settings/live_instance.h"

namespace {

using qv::GrainTableJob;
using qv::RenderSettings;

// ------------------------------------------------------- channel fields

// Each channel's accessor reaches the record field of its own name (the
// luminance set's seed is red's), for a writable and a read-only record.
TEST(GrainChannelFields, EachChannelReachesTheFieldsOfItsName) {
  // A field name is prefix + stem + suffix, so the stem Radius becomes grainRadiusRed for red and
  // grainLumaRadius for the luminance set. Seed and active flag are given in full because they do
  // not follow that pattern for luminance; an empty active name means that the accessor must
  // return a null pointer.
  struct Channel {
    qv::GrainChannel channel;
    std::string prefix, suffix, seed, active;
  } const channels[] = {
      {qv::GrainChannel::Red, "grain", "Red", "grainSeedRed", "grainActiveRed"},
      {qv::GrainChannel::Green, "grain", "Green", "grainSeedGreen", "grainActiveGreen"},
      {qv::GrainChannel::Blue, "grain", "Blue", "grainSeedBlue", "grainActiveBlue"},
      {qv::GrainChannel::Luma, "grainLuma", "", "grainSeedRed", ""},
  };
  RenderSettings rs{};
  // An alias of the same record, so the addresses from the read-only accessor can be compared
  // directly with those from the writable one.
  const RenderSettings& readOnly = rs;
  // Turns an address into its byte distance from the start of the record. If the accessor handed
  // out copies instead of references, the distance would match no field's offset.
  const auto offsetOf = [&](const void* field) {
    return static_cast<std::size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&rs));
  };
  const auto offsetNamed = [](const std::string& name) {
    for (const auto& f : qv::test::recordFields())
      if (name == f.name) return f.offset;
    ADD_FAILURE() << "no field " << name;
    // No field can have this offset, so an unknown name also fails the comparison that asked for
    // it. The cast keeps both return types alike, as the lambda's deduced type requires.
    return std::size_t(-1);
  };
  for (const Channel& c : channels) {
    SCOPED_TRACE(static_cast<int>(c.channel));
    const auto f = qv::grainChannel(rs, c.channel);
    const auto r = qv::grainChannel(readOnly, c.channel);
    const std::pair<const char*, const void*> fields[] = {
        {"FilterSigma", &f.filterSigma}, {"Iterations", &f.iterations},     {"HitWeight", &f.hitWeight},
        {"InvCellSize", &f.invCellSize}, {"RadiusSigma", &f.radiusSigma},   {"ImageWeight", &f.imageWeight},
        {"RadiusSquared", &f.radiusSquared}, {"Radius", &f.radius},         {"CellSize", &f.cellSize},
        {"LogSigma", &f.logSigma},       {"LogMu", &f.logMu},               {"MaxRadius", &f.maxRadius}};
    for (const auto& [stem, address] : fields)
      EXPECT_EQ(offsetOf(address), offsetNamed(c.prefix + stem + c.suffix)) << stem;
    EXPECT_EQ(offsetOf(&f.seed), offsetNamed(c.seed));
    if (c.active.empty())
      EXPECT_EQ(f.active, nullptr);
    else
      EXPECT_EQ(offsetOf(f.active), offsetNamed(c.active));
    EXPECT_EQ(&r.radius, &f.radius);
    EXPECT_EQ(&r.logMu, &f.logMu);
    EXPECT_EQ(&r.seed, &f.seed);
    // For the luminance set both pointers are null, and the comparison still holds.
    EXPECT_EQ(r.active, f.active);
  }
}

// ------------------------------------------------------------- tables

TEST(GrainTable, FiniteAtEveryDepth) {
  // The largest constant a channel gives (cell = radius) and a small one.
  for (float k : {1.0f / 3.14159265f, 0.01f}) {
    for (int depth = 0; depth <= 7; ++depth) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " k " << k);
      const std::size_t length = qv::grainTableLength(depth);
      std::vector<float> p(length), n(length);
      qv::fillGrainTable(k, length, p.data(), n.data());
      // The first entry is log(1) * -k = 0 for P, and N = exp(-P) is then 1, whatever k is.
      EXPECT_EQ(p[0], 0.0f);
      EXPECT_EQ(n[0], 1.0f);
      // Violations are counted and checked once after the loop, so a broken table gives one
      // message rather than one for each entry.
      std::size_t bad = 0, falling = 0;
      for (std::size_t i = 0; i < length; ++i) {
        // The last entries carry the risk: if 1 - u rounded to zero, the logarithm would be
        // infinite and N would be 0. N is exp(-P) with P not negative, hence the range (0, 1].
        if (!std::isfinite(p[i]) || !std::isfinite(n[i]) || n[i] <= 0.0f || n[i] > 1.0f) ++bad;
        if (i > 0 && p[i] < p[i - 1]) ++falling;
      }
      EXPECT_EQ(bad, 0u) << "entries not finite or N out of (0, 1]";
      EXPECT_EQ(falling, 0u) << "P must not fall";
      // Every entry is the formula's, in single precision.
      const float step = qv::grain::grainTableStep(length);
      // The second entry, the middle and the last stand for the whole table; the first was checked
      // above.
      for (std::size_t i : {std::size_t(1), length / 2, length - 1}) {
        // The whole expression has to stay in float. Evaluated in double and narrowed at the end,
        // it could differ in the last bit and break the exact comparison.
        const float expected = std::log(1.0f - qv::grain::grainTableU(i, step)) * -k;
        EXPECT_EQ(p[i], expected) << i;
        EXPECT_EQ(n[i], std::exp(-expected)) << i;
      }
    }
  }
}

// --------------------------------------------- settings from an instance

class GrainSetup : public qv::test::LiveInstanceTest {
 protected:
  // The base class sets up first because live() is used straight after it. The bypass is then
  // switched off so that each test starts with grain on; a test that calls live().reset() has to
  // switch it off again.
  void SetUp() override {
    LiveInstanceTest::SetUp();
    live().set("GrainBypass", 0);
  }

  // The geometry and GPU count are the render's inputs.
  GrainTableJob setUp(double time = 0.0, int width = 1920, int height = 1080, int gpus = 1) {
    // The sentinel goes in first, since filling later would wipe the geometry and GPU count. Each
    // call thus starts from a fresh record, while parameters set on live() carry over from one
    // call to the next.
    qv::test::fillWithSentinel(rs_);
    rs_.targetWidth = width;
    rs_.targetHeight = height;
    rs_.gpuCount = gpus;
    return qv::setUpGrain(live().params(), time, rs_);
  }
  bool isWritten(const char* name) const { return !qv::test::holdsSentinel(rs_, *qv::test::findField(name)); }
  double value(const std::string& name) const { return qv::test::fieldValue(rs_, *qv::test::findField(name)); }

  // Has no meaningful content until setUp() has run, and holds the result of the latest call only.
  RenderSettings rs_;
};

TEST_F(GrainSetup, NeutralGrainWritesOnlyItsBypass) {
  for (const char* off : {"GrainBypass", "SizeRGB", "StrengthRGB"}) {
    SCOPED_TRACE(off);
    live().reset();
    live().set("GrainBypass", 0);
    // The bypass switches grain off when set to 1, the two overall controls when set to 0.
    live().set(off, std::string(off) == "GrainBypass" ? 1 : 0);
    const GrainTableJob job = setUp();
    for (const auto& f : qv::test::recordFields()) {
      const std::string name = f.name;
      // These three were written by setUp() itself as inputs, so they say nothing about the code
      // under test.
      if (name == "targetWidth" || name == "targetHeight" || name == "gpuCount") continue;
      // Comparing the two truth values checks both directions: grainBypass must be written and
      // every other field must be left alone.
      EXPECT_EQ(!qv::test::holdsSentinel(rs_, f), name == "grainBypass") << name;
    }
    EXPECT_TRUE(rs_.grainBypass);
    EXPECT_FALSE(job.fill[0] || job.fill[1] || job.fill[2]);
  }
}

// The defaults on a 1920 x 1080 target: size 0.01 snaps to 0.095.
TEST_F(GrainSetup, DefaultChannel) {
  const GrainTableJob job = setUp();
  EXPECT_FALSE(rs_.grainBypass);
  EXPECT_EQ(rs_.grainChannelCount, 3);
  EXPECT_EQ(rs_.grainActiveRed, 1);
  // The radius is 0.095 * 0.02 = 0.0019.
  EXPECT_EQ(rs_.grainRadiusRed, static_cast<float>(0.095 * 0.02));
  EXPECT_EQ(rs_.grainRadiusSquaredRed, static_cast<float>(0.095 * 0.02 * 0.095 * 0.02));
  // 1 / 0.0019 is about 526.3, and 527 is the next whole number of cells, so a cell is slightly
  // smaller than the radius.
  EXPECT_EQ(rs_.grainCellSizeRed, static_cast<float>(1.0 / 527));
  // The inverse is taken from the cell size already rounded to float, so it may miss 527 by a
  // rounding error; the next check allows for that.
  EXPECT_EQ(rs_.grainInvCellSizeRed, 1.0f / static_cast<float>(1.0 / 527));
  EXPECT_NEAR(rs_.grainInvCellSizeRed, 527.0f, 1e-3);
  // This is int(exp2(5)) + 7 = 32 + 7.
  EXPECT_EQ(rs_.grainIterationsRed, 39);
  EXPECT_EQ(rs_.grainHitWeightRed, static_cast<float>(10 * 0.1 / 39));
  // The default strength of 10 gives 1 - 10 * 0.1 = 0, so the grain replaces the image completely.
  EXPECT_EQ(rs_.grainImageWeightRed, 0.0f);
  EXPECT_EQ(rs_.grainFilterSigmaRed, 0.8f);
  EXPECT_EQ(rs_.grainRadiusSigmaRed, 0.0f);
  EXPECT_EQ(rs_.grainScaleX, 1920.0f / 1919.0f);
  EXPECT_EQ(rs_.grainScaleY, 1080.0f / 1079.0f);
  // Fixed radius: the log-normal fields are not written.
  EXPECT_FALSE(isWritten("grainLogSigmaRed"));
  EXPECT_FALSE(isWritten("grainLogMuRed"));
  EXPECT_FALSE(isWritten("grainMaxRadiusRed"));
  // k = cell^2 / (pi * r^2), in single precision.
  const float cell = rs_.grainCellSizeRed;
  EXPECT_EQ(job.k[0], cell * cell / (3.14159265f * rs_.grainRadiusSquaredRed));
  EXPECT_TRUE(job.fill[0] && job.fill[1] && job.fill[2]);
  // The luminance set is not the colour patterns' business.
  EXPECT_FALSE(isWritten("grainLumaRadius"));
}

TEST_F(GrainSetup, IterationsSoftnessAndWeights) {
  struct Row {
    double granularity, soft, strength;
    int iterations;
    float filter;
  };
  // The filter is softness * 0.4 with a floor of 0.16: softness 0.2 would give 0.08 and 0.39 would
  // give 0.156, so both are raised, while 0.4 just reaches the floor. Iterations are truncated
  // before 7 is added: exp2(0.5) = 1.41 gives 1 + 7 = 8, and exp2(9.99) = 1016.9 gives 1023.
  const Row rows[] = {
      {0.0, 0.2, 10.0, 8, 0.16f},   {0.5, 0.39, 5.0, 8, 0.16f},  {1.0, 0.4, 2.5, 9, static_cast<float>(0.4 * 0.4)},
      {5.0, 2.0, 10.0, 39, 0.8f},   {9.99, 10.0, 1.0, int(std::exp2(9.99)) + 7, 4.0f},
      {10.0, 0.0, 0.1, 1031, 0.16f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "granularity " << r.granularity);
    // Each row sets all three parameters, so no reset is needed between rows.
    live().set("GranularityGreen", r.granularity);
    live().set("SoftGreen", r.soft);
    live().set("StrengthGreen", r.strength);
    setUp();
    EXPECT_EQ(rs_.grainIterationsGreen, r.iterations);
    EXPECT_EQ(rs_.grainIterationsGreen, static_cast<int>(std::exp2(r.granularity)) + 7);
    EXPECT_EQ(rs_.grainFilterSigmaGreen, r.filter);
    // The hits share the grain's part of the result evenly. Strength 5 with 8 iterations gives 0.5
    // / 8 = 0.0625 a hit, and the image keeps the other 0.5, so the weights add up to 1.
    EXPECT_EQ(rs_.grainHitWeightGreen, static_cast<float>(r.strength * 0.1 / r.iterations));
    EXPECT_EQ(rs_.grainImageWeightGreen, static_cast<float>(1 - r.strength * 0.1));
  }
}

// Log-normal radius against a computation of its own, in double.
TEST_F(GrainSetup, LogNormalRadius) {
  for (double variance : {0.5, 2.0, 10.0}) {
    for (double size : {0.01, 1.0, 7.5}) {
      SCOPED_TRACE(testing::Message() << "variance " << variance << " size " << size);
      live().set("VarianceBlue", variance);
      live().set("SizeBlue", size);
      const GrainTableJob job = setUp(0.0, 3840, 2160);
      const double r = qv::grain::snapGrainRadius(size * 0.25, 3840) * 0.02;
      // The deviation is proportional to the radius, so s / r depends on the variance alone: 0.3
      // for a variance of 2, which makes sigma sqrt(log(1.09)), about 0.294.
      const double s = variance * r * 0.15;
      const double sigma = std::sqrt(std::log1p((s / r) * (s / r)));
      // Subtracting half of sigma squared makes the mean of the log-normal distribution equal r;
      // without it the grains would be larger on average than the set size.
      const double mu = std::log(r) - sigma * sigma / 2;
      // For a variance of 2 the maximum is about 2.37 times r.
      const double maximum = std::exp(mu + 3.0902 * sigma);
      EXPECT_EQ(rs_.grainRadiusSigmaBlue, static_cast<float>(s));
      EXPECT_NEAR(rs_.grainLogSigmaBlue, sigma, 1e-7 * sigma + 1e-12);
      // The radius is below 1 in every case, so mu is negative and its absolute value is needed
      // for the tolerance.
      EXPECT_NEAR(rs_.grainLogMuBlue, mu, 1e-6 * std::fabs(mu));
      EXPECT_NEAR(rs_.grainMaxRadiusBlue, maximum, 1e-6 * maximum);
      const float cell = rs_.grainCellSizeBlue, sf = rs_.grainRadiusSigmaBlue;
      // With a varying radius the mean of its square is r squared plus s squared, and that sum
      // takes the place of the fixed radius squared in k.
      EXPECT_EQ(job.k[2], cell * cell / (3.14159265f * (sf * sf + rs_.grainRadiusSquaredBlue)));
    }
  }
}

TEST_F(GrainSetup, SeedsOfThePatterns) {
  const auto h = qv::hashUint(100u);
  const std::int32_t bits = static_cast<std::int32_t>(h);
  // The product is formed in double and truncated. Half of any 32-bit unsigned value fits a signed
  // 32-bit integer, so this conversion cannot overflow.
  const std::int32_t half = static_cast<std::int32_t>(h * 0.5);
  const std::int32_t third = static_cast<std::int32_t>(h * 0.3333);
  // The expected seeds below come from the same hash function as the code's, so a change in that
  // function would go unnoticed without this fixed number. The test stops here if it fails.
  ASSERT_EQ(h, 1938693194u);  // Wang's hash of 100, computed apart

  struct Row {
    int pattern;
    double time;
    double sizeGreen;
    std::int32_t red, green, blue;  // kept: the sentinel's value
  };
  std::int32_t kept;
  {
    RenderSettings s;
    qv::test::fillWithSentinel(s);
    // Read from a separate filled record, so a seed that was left alone can be compared like any
    // other expected value.
    kept = s.grainSeedGreen;
  }
  // In pattern 0 the channels get the full hash, its half and its 0.3333 part, so their grain
  // differs; in pattern 1 all three share the full hash. Pattern 3 ignores the time.
  const Row rows[] = {
      {0, 100.0, 0.01, bits, half, third},
      {0, 100.7, 0.01, bits, half, third},  // the frame time is truncated
      {0, 100.0, 0.0, bits, kept, third},   // an inactive channel keeps its seed
      {1, 100.0, 0.01, bits, bits, bits},
      {3, 100.0, 0.01, 2016, 2016, 2016},   // UniformPattern 5 x 403.2
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "pattern " << r.pattern << " time " << r.time);
    live().set("DispersionPattern", r.pattern);
    live().set("SizeGreen", r.sizeGreen);
    setUp(r.time);
    EXPECT_EQ(rs_.grainSeedRed, r.red);
    EXPECT_EQ(rs_.grainSeedGreen, r.green);
    EXPECT_EQ(rs_.grainSeedBlue, r.blue);
    EXPECT_EQ(rs_.dispersionPattern, r.pattern);
  }
  // Another frame, other seeds.
  live().set("DispersionPattern", 0);
  // The last row left pattern 3 in place, under which a new time would change nothing, so pattern
  // 0 is restored along with the green size before frame 101 is tried.
  live().set("SizeGreen", 0.01);
  setUp(101.0);
  EXPECT_EQ(rs_.grainSeedRed, static_cast<std::int32_t>(qv::hashUint(101u)));
}

TEST_F(GrainSetup, InactiveColourChannel) {
  live().set("SizeGreen", 0.0);
  const GrainTableJob job = setUp();
  EXPECT_EQ(rs_.grainChannelCount, 2);
  // An inactive channel has its flag written as 0, while the settings listed below stay unwritten.
  // Code that reads the record must therefore look at the flag first.
  EXPECT_EQ(rs_.grainActiveGreen, 0);
  EXPECT_FALSE(job.fill[1]);
  for (const char* name : {"grainRadiusGreen", "grainFilterSigmaGreen", "grainIterationsGreen", "grainImageWeightGreen"})
    EXPECT_FALSE(isWritten(name)) << name;

  // Red goes out by its size and blue by its strength, with green still off from above. Either one
  // at zero is enough.
  live().set("SizeRed", 0.0);
  live().set("StrengthBlue", 0.0);
  setUp();
  EXPECT_EQ(rs_.grainChannelCount, 0);
  // The bypass does not follow from the channel count: with no channel left, it is still written
  // as false.
  EXPECT_FALSE(rs_.grainBypass);
  EXPECT_FALSE(isWritten("grainSeedRed"));
}

TEST_F(GrainSetup, LuminanceSetWritesOnlyTheRedPlanes) {
  live().set("DispersionPattern", 2);
  live().set("SizeRed", 0.01);
  live().set("SizeGreen", 0.0);
  live().set("SizeBlue", 0.03);
  live().set("StrengthRed", 10.0);
  live().set("StrengthBlue", 6.0);
  live().set("GranularityRed", 3.0);
  live().set("GranularityBlue", 4.0);
  const GrainTableJob job = setUp(100.0, 640, 480);
  // Green has no size and is left out of the count and of the averages. The luminance set takes
  // the mean of red and blue: size (0.01 + 0.03) / 2 = 0.02, strength (10 + 6) / 2 = 8 and
  // granularity (3 + 4) / 2 = 3.5.
  EXPECT_EQ(rs_.grainChannelCount, 2);
  EXPECT_EQ(rs_.grainLumaRadius, static_cast<float>(qv::grain::snapGrainRadius(0.02 * 0.25, 640) * 0.02));
  EXPECT_EQ(rs_.grainLumaImageWeight, static_cast<float>(1 - 8.0 * 0.1));
  // exp2(3.5) is 11.3, so the count is 11 + 7 = 18.
  EXPECT_EQ(rs_.grainLumaIterations, static_cast<int>(std::exp2(3.5)) + 7);
  EXPECT_EQ(rs_.grainSeedRed, static_cast<std::int32_t>(qv::hashUint(100u)));
  EXPECT_FALSE(isWritten("grainSeedGreen"));
  for (const char* colour : {"Red", "Green", "Blue"})
    for (const char* stem : {"grainActive", "grainRadius", "grainFilterSigma", "grainIterations"})
      EXPECT_FALSE(isWritten((std::string(stem) + colour).c_str())) << stem << colour;
  // The luminance set uses the red pair of tables, so only the first slot of the job is to be
  // filled.
  EXPECT_TRUE(job.fill[0]);
  EXPECT_FALSE(job.fill[1] || job.fill[2]);

  // The tables: the red pair is written and pointed at; green and blue are
  // neither written nor pointed at.
  std::lock_guard<std::mutex> lock(qv::gRenderGuard);
  const auto planes = qv::currentGrainTables().planes;
  ASSERT_TRUE(planes && planes->complete());
  // P is never negative and N lies in (0, 1], so no fill can produce -7: finding it later proves
  // that a plane was not touched. Planes from index 2 on belong to green and blue.
  for (int k = 2; k < qv::kGrainPlaneCount; ++k) planes->plane(k)[1] = -7.0f;
  planes->plane(qv::kRedPositive)[1] = -7.0f;
  planes->plane(qv::kRedNegative)[1] = -7.0f;
  // The plane pointers go into a copy whose pointer fields still hold the sentinel, so those left
  // unset can be recognised.
  RenderSettings copy = rs_;
  qv::GrainTableJob other = job;
  // With an unchanged constant the fill could be skipped and the marks in the red planes would
  // remain.
  other.k[0] = job.k[0] * 0.5f;  // a constant the planes cannot hold yet
  qv::fillGrainPlanes(other, copy);
  EXPECT_EQ(copy.grainPlanePositiveRed, planes->plane(qv::kRedPositive));
  EXPECT_EQ(copy.grainPlaneNegativeRed, planes->plane(qv::kRedNegative));
  EXPECT_TRUE(qv::test::holdsSentinel(copy, *qv::test::findField("grainPlanePositiveGreen")));
  EXPECT_TRUE(qv::test::holdsSentinel(copy, *qv::test::findField("grainPlaneNegativeBlue")));
  EXPECT_NE(planes->plane(qv::kRedPositive)[1], -7.0f);
  for (int k = 2; k < qv::kGrainPlaneCount; ++k) EXPECT_EQ(planes->plane(k)[1], -7.0f) << qv::kGrainPlaneNames[k];
}

TEST_F(GrainSetup, LuminanceWithoutStrengthHasNoChannel) {
  live().set("DispersionPattern", 4);
  live().set("SizeRed", 0.0);
  live().set("StrengthGreen", 0.0);
  live().set("StrengthBlue", 0.0);
  // Each channel is out for want of a size or a strength, so there is nothing to average: no
  // luminance field, no seed and no table is written.
  const GrainTableJob job = setUp();
  EXPECT_EQ(rs_.grainChannelCount, 0);
  EXPECT_FALSE(job.fill[0]);
  EXPECT_FALSE(isWritten("grainLumaRadius"));
  EXPECT_FALSE(isWritten("grainSeedRed"));
}

TEST_F(GrainSetup, BlueFilterCapWithSeveralGpus) {
  struct Row {
    int gpus;
    double soft, sizeGreen;
    float expected;
  };
  // Softness 2 gives 0.8, capped at 0.18 when there is more than one GPU and all three channels
  // are active. Softness 0.42 gives 0.168 and stays as it is, 0.45 lands on the cap, and 0.2 gives
  // 0.08 and is raised to the floor of 0.16.
  const Row rows[] = {
      {2, 2.0, 0.01, 0.18f},
      {3, 2.0, 0.01, 0.18f},
      {1, 2.0, 0.01, 0.8f},
      {2, 2.0, 0.0, 0.8f},  // two channels: no cap
      {2, 0.42, 0.01, static_cast<float>(0.42 * 0.4)},
      {2, 0.45, 0.01, 0.18f},
      {2, 0.2, 0.01, 0.16f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.gpus << " GPUs, soft " << r.soft << " green " << r.sizeGreen);
    live().set("SoftBlue", r.soft);
    // Set in every row, so green is active again after the row that switches it off.
    live().set("SizeGreen", r.sizeGreen);
    setUp(0.0, 1920, 1080, r.gpus);
    EXPECT_EQ(rs_.grainFilterSigmaBlue, r.expected);
  }
}

// A target one pixel wide gives finite settings everywhere.
TEST_F(GrainSetup, OnePixelWideTarget) {
  live().set("VarianceRed", 3.0);
  setUp(0.0, 1, 1080);
  // The usual scale, width / (width - 1), would divide by zero here, so 1 is expected instead. The
  // height is still 1080 and keeps its normal ratio.
  EXPECT_EQ(rs_.grainScaleX, 1.0f);
  EXPECT_EQ(rs_.grainScaleY, 1080.0f / 1079.0f);
  for (const auto& f : qv::test::recordFields()) {
    // Only floating-point fields that were written are checked. The variance set above brings the
    // log-normal fields of red into the check as well.
    if (f.kind != qv::test::FieldKind::Real || qv::test::holdsSentinel(rs_, f)) continue;
    EXPECT_TRUE(std::isfinite(qv::test::fieldValue(rs_, f))) << f.name;
  }
  setUp(0.0, 1, 1);
  EXPECT_EQ(rs_.grainScaleY, 1.0f);
}

// The planes are rewritten only when the constant or the plane set changes.
TEST_F(GrainSetup, TablesAreReusedWhileUnchanged) {
  // The job is made by hand rather than by setUpGrain, so that the test controls the constant and
  // only green is asked for.
  GrainTableJob job;
  job.fill[1] = true;
  job.k[1] = 0.25f;
  RenderSettings rs;
  qv::test::fillWithSentinel(rs);

  qv::GrainTables swapped;  // dropped after the guard is let go
  {
    std::lock_guard<std::mutex> lock(qv::gRenderGuard);
    const auto planes = qv::currentGrainTables().planes;
    ASSERT_TRUE(planes && planes->complete());
    const float step = qv::grain::grainTableStep(planes->length());
    // The entry the fill should produce for k = 0.25, worked out with the same float steps as the
    // table code.
    const float p1 = std::log(1.0f - qv::grain::grainTableU(1, step)) * -0.25f;

    qv::fillGrainPlanes(job, rs);
    EXPECT_EQ(planes->plane(qv::kGreenPositive)[1], p1);
    // The record receives the address of the shared plane, not a copy of its values. The later
    // fills reuse the same storage as long as the plane set stays.
    EXPECT_EQ(rs.grainPlanePositiveGreen, planes->plane(qv::kGreenPositive));
    EXPECT_TRUE(qv::test::holdsSentinel(rs, *qv::test::findField("grainPlanePositiveRed")));

    planes->plane(qv::kGreenPositive)[1] = -1.0f;  // a mark the next fill must leave
    qv::fillGrainPlanes(job, rs);
    EXPECT_EQ(planes->plane(qv::kGreenPositive)[1], -1.0f) << "same constant: not rewritten";

    // The mark of -1 is still in the plane at this point, so finding the new value afterwards
    // shows that the changed constant alone caused a rewrite.
    job.k[1] = 0.125f;
    qv::fillGrainPlanes(job, rs);
    EXPECT_EQ(planes->plane(qv::kGreenPositive)[1], std::log(1.0f - qv::grain::grainTableU(1, step)) * -0.125f);

    // A new plane set (as a construction makes) is filled afresh.
    auto fresh = std::make_shared<qv::GrainPlaneSet>(planes->length());
    ASSERT_EQ(fresh->allocate(), -1);
    // The constant stays at 0.125, so only the change of plane set can make the next fill
    // overwrite this mark.
    fresh->plane(qv::kGreenPositive)[1] = -1.0f;
    // Adopting returns the tables that were current before; they are kept so that the instance
    // gets its own planes back at the end of the block.
    const qv::GrainTables original = qv::adoptGrainTables(qv::GrainTables{nullptr, fresh});
    qv::fillGrainPlanes(job, rs);
    EXPECT_EQ(fresh->plane(qv::kGreenPositive)[1], std::log(1.0f - qv::grain::grainTableU(1, step)) * -0.125f);
    EXPECT_EQ(rs.grainPlanePositiveGreen, fresh->plane(qv::kGreenPositive));
    // The instance's own planes again.
    swapped = qv::adoptGrainTables(original);
  }
  // The two adoptions counted two users more.
  qv::releaseGrainTables();
  qv::releaseGrainTables();
}

}  // namespace
