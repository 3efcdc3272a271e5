// The shared helpers: the hash on host and device, the key/value reader, the
// number texts, the hue conversions against Python's colorsys, the clip-report
// labels and the CUDA status check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/compat.h"
#include "gpu/common/geometry.h"
#include "gpu/common/hash.h"
#include "plugin/files/KeyValue.h"
#include "plugin/gpu/CudaStatus.h"
#include "plugin/interaction/Hue.h"
#include "plugin/interaction/Labels.h"
#include "plugin/schema/hidden.h"

namespace {

#include "colorsys_table.inc"

// ---- hashUint -----------------------------------------------------------------

// The same hash written from its published definition with 64-bit arithmetic
// reduced modulo 2^32 at every step.
std::uint32_t referenceHash(std::uint32_t seed) {
  std::uint64_t x = seed;
  x = (x ^ 61u) ^ (x >> 16);
  x = (x * 9u) & 0xffffffffu;
  x = x ^ (x >> 4);
  x = (x * 0x27d4eb2dull) & 0xffffffffu;
  x = x ^ (x >> 15);
  return static_cast<std::uint32_t>(x);
}

__global__ void hashOnDevice(const unsigned int* in, unsigned int* out, int n) {
  int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  out[i] = qv::hashUint(in[i]);
}

TEST(HashUint, KnownValues) {
  EXPECT_EQ(qv::hashUint(0u), 0xc0a9496au);
  EXPECT_EQ(qv::hashUint(1u), 0x27922c9du);
  EXPECT_EQ(qv::hashUint(100u), 0x738e1c4au);
}

TEST(HashUint, HostAndDeviceAgreeWithAnIndependentImplementation) {
  std::vector<unsigned int> inputs;
  for (std::uint32_t k = 0; k < 20000; ++k) inputs.push_back(k);
  for (std::uint64_t k = 0; k < 20000; ++k) inputs.push_back(static_cast<std::uint32_t>(k * 2654435761u));
  inputs.push_back(0xffffffffu);
  inputs.push_back(0x80000000u);
  for (unsigned int v : inputs) ASSERT_EQ(qv::hashUint(v), referenceHash(v)) << v;

  const int n = static_cast<int>(inputs.size());
  unsigned int *dIn = nullptr, *dOut = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&dIn), n * sizeof(unsigned int)), cudaSuccess);
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&dOut), n * sizeof(unsigned int)), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(dIn, inputs.data(), n * sizeof(unsigned int), cudaMemcpyHostToDevice), cudaSuccess);
  ASSERT_EQ(qv::launch(hashOnDevice, qv::lineGrid(n), qv::lineBlock(), dIn, dOut, n), cudaSuccess);
  std::vector<unsigned int> outputs(inputs.size());
  ASSERT_EQ(cudaMemcpy(outputs.data(), dOut, n * sizeof(unsigned int), cudaMemcpyDeviceToHost), cudaSuccess);
  cudaFree(dIn);
  cudaFree(dOut);
  for (int i = 0; i < n; ++i) ASSERT_EQ(outputs[i], referenceHash(inputs[i])) << inputs[i];
}

// ---- findKeyValue ---------------------------------------------------------------

struct KeyCase {
  const char* title;
  const char* key;
  const char* line;
  int found;
  const char* output;    // expected output (when found)
  const char* lineAfter;  // expected line buffer afterwards
};

const char* const kSel = "Natron GPU selection(0,1,2,3)----------|";

TEST(FindKeyValue, Cases) {
  const std::string selTwo = std::string(kSel) + "2\n";
  const std::string selTwoNoFeed = std::string(kSel) + "2";
  const std::string selTwoCrLf = std::string(kSel) + "2\r\n";
  const std::string selAlone = std::string("  ") + kSel;
  const std::string selBlanks = std::string(kSel) + "  2abc\n";
  const std::string selAloneLower = "natron gpu selection(0,1,2,3)----------|";
  const KeyCase cases[] = {
      {"label, digit, line feed", kSel, selTwo.c_str(), 1, "2", "2"},
      {"last line without a line feed keeps its digit", kSel, selTwoNoFeed.c_str(), 1, "2", "2"},
      {"carriage return before the line feed is dropped", kSel, selTwoCrLf.c_str(), 1, "2", "2"},
      {"key in the middle keeps the text before it", "=", "  Abc=5\n", 1, "abc5", "Abc5"},
      {"key ending the line: the whole line, trimmed, lower-cased", kSel, selAlone.c_str(), 1,
       selAloneLower.c_str(), kSel},
      {"blanks and letters after the key", kSel, selBlanks.c_str(), 1, "2abc", "2abc"},
      {"a lone carriage return is not a line end", "k=", "k=7\r", 1, "7\r", "7\r"},
      {"empty line", kSel, "", 0, nullptr, ""},
      {"key absent", kSel, "Film Grain Depth(0,1,2,3,4,5,6,7)------|3\n", 0, nullptr,
       "Film Grain Depth(0,1,2,3,4,5,6,7)------|3\n"},
      {"key longer than the line", "abcdef", "abc", 0, nullptr, "abc"},
      {"key cut by the line end", "Natron", "xx Natr", 0, nullptr, "xx Natr"},
  };
  for (const auto& c : cases) {
    char line[128];
    std::snprintf(line, sizeof(line), "%s", c.line);
    char output[128];
    std::memset(output, '#', sizeof(output));
    output[sizeof(output) - 1] = '\0';
    const std::string before = output;
    int found = qv::findKeyValue(output, sizeof(output), c.key, line);
    EXPECT_EQ(found, c.found) << c.title;
    if (c.found) EXPECT_STREQ(output, c.output) << c.title;
    else EXPECT_EQ(std::string(output), before) << c.title << ": output must stay untouched";
    EXPECT_STREQ(line, c.lineAfter) << c.title;
  }
}

TEST(FindKeyValue, OutputTooSmallIsNeverOverrun) {
  const std::string text = std::string(kSel) + "12345\n";
  struct Guarded {
    char output[4];
    char guard[8];
  } buffer;
  for (std::size_t capacity : {std::size_t(1), std::size_t(4), std::size_t(5)}) {
    std::memset(&buffer, 'G', sizeof(buffer));
    char line[64];
    std::snprintf(line, sizeof(line), "%s", text.c_str());
    int found = qv::findKeyValue(buffer.output, capacity < 5 ? capacity : 4, kSel, line);
    EXPECT_EQ(found, 0) << capacity;
    EXPECT_EQ(std::string(buffer.output, 4), "GGGG") << capacity;
    EXPECT_EQ(std::string(buffer.guard, 8), "GGGGGGGG") << capacity;
    EXPECT_EQ(std::string(line), text) << "the line stays as it was";
  }
  // A value that fits exactly (four characters and the terminator).
  char exact[5];
  char line[64];
  std::snprintf(line, sizeof(line), "%s1234\n", kSel);
  EXPECT_EQ(qv::findKeyValue(exact, sizeof(exact), kSel, line), 1);
  EXPECT_STREQ(exact, "1234");
  EXPECT_EQ(qv::findKeyValue(exact, 0, kSel, line), 0);
}

// ---- number texts ---------------------------------------------------------------

TEST(NumberTexts, DecimalAndHexadecimal) {
  EXPECT_EQ(qv::intToString(0), "0");
  EXPECT_EQ(qv::intToString(-42), "-42");
  EXPECT_EQ(qv::intToString(2147483647), "2147483647");
  EXPECT_EQ(qv::intToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(qv::toHex2(1), "01");
  EXPECT_EQ(qv::toHex2(255), "FF");
  EXPECT_EQ(qv::toHex2(4096), "1000");
  EXPECT_EQ(qv::toHex2(-1), "FFFFFFFF");
  EXPECT_EQ(qv::toHex4(1), "0001");
  EXPECT_EQ(qv::toHex4(0xabcde), "ABCDE");
  EXPECT_EQ(qv::toHex4(-2), "FFFFFFFE");
}

// ---- hue conversions --------------------------------------------------------------

TEST(RgbToHue, AgreesWithColorsysOnAGrid) {
  for (const auto& row : kHueRows) {
    double hue = -1.0;
    qv::rgbToHue(row.r, row.g, row.b, hue);
    EXPECT_NEAR(hue, row.hue, 1e-12) << row.r << "," << row.g << "," << row.b;
    EXPECT_GE(hue, 0.0);
    EXPECT_LT(hue, 1.0);
  }
}

TEST(RgbToHue, NamedColoursAndTies) {
  struct Row {
    double r, g, b, hue;
  };
  const Row rows[] = {{1, 0, 0, 0.0},       {0, 1, 0, 1.0 / 3},     {0, 0, 1, 2.0 / 3}, {1, 1, 0, 1.0 / 6},
                      {1, 0, 1, 5.0 / 6},   {1, 0, 0.5, 11.0 / 12}, {0.4, 0.4, 0.4, 0}, {0, 1, 1, 0.5},
                      {1, 0, 1e-17, 0.0}};  // a hue a hair below a whole turn is hue 0
  for (const auto& r : rows) {
    double hue = -1.0;
    qv::rgbToHue(r.r, r.g, r.b, hue);
    EXPECT_NEAR(hue, r.hue, 1e-15) << r.r << "," << r.g << "," << r.b;
    EXPECT_LT(hue, 1.0);
  }
}

TEST(HsvToRgb, AgreesWithColorsysOnAGrid) {
  for (const auto& row : kHsvRows) {
    double r = -1, g = -1, b = -1;
    qv::hsvToRgb(row.h, row.s, row.v, r, g, b);
    EXPECT_NEAR(r, row.r, 1e-12) << row.h << "," << row.s << "," << row.v;
    EXPECT_NEAR(g, row.g, 1e-12) << row.h << "," << row.s << "," << row.v;
    EXPECT_NEAR(b, row.b, 1e-12) << row.h << "," << row.s << "," << row.v;
  }
}

TEST(HsvToRgb, EveryHueWraps) {
  auto rgb = [](double h, double s, double v) {
    double r, g, b;
    qv::hsvToRgb(h, s, v, r, g, b);
    return std::vector<double>{r, g, b};
  };
  using testing::DoubleNear;
  using testing::ElementsAre;
  EXPECT_THAT(rgb(0, 1, 1), ElementsAre(1, 0, 0));
  EXPECT_THAT(rgb(1.0 / 3, 1, 1), ElementsAre(DoubleNear(0, 1e-15), 1, 0));
  EXPECT_THAT(rgb(1, 0.75, 0.75), ElementsAre(0.75, 0.1875, 0.1875));
  EXPECT_THAT(rgb(0.4, 0, 0.3), ElementsAre(0.3, 0.3, 0.3));
  struct Pair {
    double h, same;
  };
  const Pair pairs[] = {{-0.25, 0.75}, {-1.0, 0.0}, {-2.9, 0.1}, {2.5, 0.5}, {7.0 / 6, 1.0 / 6}, {1e9 + 0.5, 0.5}};
  for (const auto& p : pairs) {
    auto a = rgb(p.h, 0.6, 0.8), b = rgb(p.same, 0.6, 0.8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << p.h;
  }
  for (double h : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e300}) {
    auto c = rgb(h, 0.6, 0.8);
    for (double x : c) {
      EXPECT_TRUE(std::isfinite(x)) << h;
      EXPECT_GE(x, 0.0) << h;
      EXPECT_LE(x, 0.8) << h;
    }
  }
}

// ---- clip-report labels -------------------------------------------------------------

TEST(ClipLabels, ByEnumerationValue) {
  EXPECT_STREQ(qv::bitDepthLabel(OFX::eBitDepthHalf), " - 16f BitDepthHalf");
  EXPECT_STREQ(qv::premultLabel(OFX::eImageOpaque), "Opaque");
  EXPECT_STREQ(qv::fieldOrderLabel(OFX::eFieldUpper), "Upper");
  EXPECT_STREQ(qv::bitDepthLabel(1), " - 8u BitDepthUByte:");
  EXPECT_STREQ(qv::bitDepthLabel(4), " - 32f BitDepthFloat");
  EXPECT_STREQ(qv::bitDepthLabel(6), "[Unknown bit depth]");
  EXPECT_STREQ(qv::bitDepthLabel(-1), "[Unknown bit depth]");
  EXPECT_STREQ(qv::premultLabel(2), "UnPreMultiplied");
  EXPECT_STREQ(qv::premultLabel(3), "[Unknown premult]");
  EXPECT_STREQ(qv::fieldOrderLabel(5), "Doubled");
  EXPECT_STREQ(qv::fieldOrderLabel(6), "[Unknown field order]");
}

TEST(ClipLabels, ComponentLabel) {
  EXPECT_EQ(qv::componentLabel("OfxImageComponentAlpha"), "Alpha");
  EXPECT_EQ(qv::componentLabel("OfxImageComponentRGBA"), "RGBA");
  // A host's own component name passes unchanged.
  EXPECT_EQ(qv::componentLabel("uk.co.thefoundry.OfxImageComponentMotionVectors"), "uk.co.thefoundry.MotionVectors");
  EXPECT_EQ(qv::componentLabel("HostPlanarXY"), "HostPlanarXY");
  EXPECT_EQ(qv::componentLabel(""), "");
}

// ---- hiding and showing parameters -------------------------------------------------

// A host's property and parameter suites that record every integer property
// set, and can refuse one property.
struct RecordingHost {
  static std::vector<std::pair<std::string, int>> sets;
  static std::string refused;
  static OfxStatus setInt(OfxPropertySetHandle, const char* property, int index, int value) {
    if (index != 0) return kOfxStatErrBadIndex;
    if (refused == property) return kOfxStatErrValue;
    sets.emplace_back(property, value);
    return kOfxStatOK;
  }
  static OfxStatus paramProps(OfxParamHandle, OfxPropertySetHandle* props) {
    *props = reinterpret_cast<OfxPropertySetHandle>(0x1);
    return kOfxStatOK;
  }
};
std::vector<std::pair<std::string, int>> RecordingHost::sets;
std::string RecordingHost::refused;

class ParamVisibility : public testing::Test {
 protected:
  void SetUp() override {
    propertySuite_ = OfxPropertySuiteV1{};
    propertySuite_.propSetInt = &RecordingHost::setInt;
    parameterSuite_ = OfxParameterSuiteV1{};
    parameterSuite_.paramGetPropertySet = &RecordingHost::paramProps;
    OFX::Private::gPropSuite = &propertySuite_;
    OFX::Private::gParamSuite = &parameterSuite_;
    RecordingHost::sets.clear();
    RecordingHost::refused.clear();
  }
  void TearDown() override {
    OFX::Private::gPropSuite = nullptr;
    OFX::Private::gParamSuite = nullptr;
  }
  using Sets = std::vector<std::pair<std::string, int>>;
  OfxPropertySuiteV1 propertySuite_{};
  OfxParameterSuiteV1 parameterSuite_{};
};

TEST_F(ParamVisibility, HidingDisablesThenMakesSecretShowingTheReverse) {
  OFX::ParamDescriptor descriptor("Exposure", OFX::eDoubleParam, reinterpret_cast<OfxPropertySetHandle>(0x2));
  qv::setParamDescriptorHidden(&descriptor, true);
  qv::setParamDescriptorHidden(&descriptor, false);
  OFX::Param param("Exposure", OFX::eDoubleParam, reinterpret_cast<OfxParamHandle>(0x3));
  qv::setParamHidden(&param, true);
  qv::setParamHidden(&param, false);
  qv::setParamHidden(nullptr, true);
  qv::setParamDescriptorHidden(nullptr, false);
  EXPECT_EQ(RecordingHost::sets, (Sets{{"OfxParamPropEnabled", 0}, {"OfxParamPropSecret", 1},
                                       {"OfxParamPropEnabled", 1}, {"OfxParamPropSecret", 0},
                                       {"OfxParamPropEnabled", 0}, {"OfxParamPropSecret", 1},
                                       {"OfxParamPropEnabled", 1}, {"OfxParamPropSecret", 0}}));
}

TEST_F(ParamVisibility, AHostRefusalRaisesAfterTheEnabledStateChanged) {
  RecordingHost::refused = "OfxParamPropSecret";
  OFX::Param param("Exposure", OFX::eDoubleParam, reinterpret_cast<OfxParamHandle>(0x3));
  EXPECT_ANY_THROW(qv::setParamHidden(&param, true));
  EXPECT_EQ(RecordingHost::sets, (Sets{{"OfxParamPropEnabled", 0}}));
}

// ---- checkCudaError -------------------------------------------------------------------

TEST(CheckCudaError, SuccessIsSilent) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(qv::checkCudaError(cudaSuccess, "cudaSetDevice(0)", "report.cpp", 12));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CheckCudaError, AFailureIsReportedAndTheProcessGoesOn) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qv::checkCudaError(cudaErrorInvalidDevice, "cudaDeviceCanAccessPeer(&can, 0, 1)", "report.cpp", 77));
  const std::string expected = std::string("CUDA error at report.cpp:77 code=") +
                               std::to_string(static_cast<int>(cudaErrorInvalidDevice)) + "(" +
                               cudaGetErrorName(cudaErrorInvalidDevice) +
                               ") \"cudaDeviceCanAccessPeer(&can, 0, 1)\" \n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  EXPECT_STREQ(qv::cudaErrorName(cudaErrorInvalidDevice), cudaGetErrorName(cudaErrorInvalidDevice));
}

}  // namespace
