// The curves that OpenColorIO 2.1 ships as built-in transforms, compared
// with it in both directions. A camera built-in is the curve followed by the
// camera gamut's matrix to ACES2065-1; the test keeps the curve steps of it
// (the built-in's steps before that matrix). Some built-ins hold their curve
// as a 4096-entry table with linear interpolation, which bounds how closely
// they can agree.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/colour/transfer.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

struct OcioCase {
  std::string name;
  std::string style;   // built-in transform
  int index;           // InputGamut option
  int dropTail;        // steps after the curve: the gamut matrix (and a final range)
  double codeLo, codeHi;
  std::function<float(float)> toOcioCode;  // our code value as the built-in's input
  double scale;        // the built-in's linear value times scale is ours
  double tolerance;    // relative above 1, absolute below
  double codeStep = 0.0;     // codes are whole multiples of this (ACESproxy)
  double encodeLo = -1e30;   // lowest linear value the 49-case encode takes unclamped
};
void PrintTo(const OcioCase& c, std::ostream* os) { *os << c.name; }

float same(float v) { return v; }

const std::vector<OcioCase>& ocioCases() {
  static const std::vector<OcioCase> cases = {
      {"ACEScct", "CURVE - ACEScct-LOG_to_LINEAR", 7, 0, 0.0, 1.0, same, 1.0, 2e-5},
      {"ACEScc", "ACEScc_to_ACES2065-1", 6, 2, -0.35, 1.0, same, 1.0, 1e-4, 0.0, 0.001185},
      // OCIO has the 10-bit ACESproxy: its code c10 / 1023 with c10 = c12 / 4
      // decodes exactly as the 12-bit code c12 / 4095.
      {"ACESproxy", "ACESproxy10i_to_ACES2065-1", 8, 1, 256.0 / 4095.0, 3760.0 / 4095.0,
       [](float v) { return v * (4095.0f / 4092.0f); }, 1.0, 2e-5, 1.0 / 4095.0, 0.001185},
      // OCIO scales the ADX10 code by 1023 / 500, the plug-in by 1024 / 500:
      // the built-in is given the code that lands on the same density.
      // Compared above density 0.6 (code 0.4), where both use the published
      // line; below it the plug-in has a closed form, OCIO the ACES table.
      {"ADX", "ADX10_to_ACES2065-1", 9, 0, 0.4, 1.0, [](float v) { return v * (2.048f / 2.046f); }, 1.0, 1e-4},
      {"LogC3", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", 11, 1, 0.0, 1.0, same, 1.0, 2e-5},
      {"Log3G10", "RED_LOG3G10-RWG_to_ACES2065-1", 12, 1, 0.0, 1.0, same, 1.0, 2e-5},
      {"SLog3", "SONY_SLOG3-SGAMUT3_to_ACES2065-1", 15, 1, 0.0, 1.0, same, 1.0, 2e-5},
      {"VLog", "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", 19, 1, 0.0, 1.0, same, 1.0, 2e-5},
      // Canon's input transforms scale the decoded value by 0.9 (reflectance);
      // the plug-in's curves do not.
      {"CanonLog2", "CANON_CLOG2-CGAMUT_to_ACES2065-1", 22, 1, 0.0, 1.0, same, 1.0 / 0.9, 1e-4},
      {"CanonLog3", "CANON_CLOG3-CGAMUT_to_ACES2065-1", 24, 1, 0.0, 1.0, same, 1.0 / 0.9, 1e-4},
      {"REDLogFilm", "RED_REDLOGFILM-RWG_to_ACES2065-1", 35, 1, 0.0, 1.0, same, 1.0, 2e-5},
  };
  return cases;
}

// The built-in's steps up to its curve, as one processor.
OCIO::ConstCPUProcessorRcPtr curveProcessor(const std::string& style, int dropTail, OCIO::TransformDirection dir) {
  auto config = OCIO::Config::CreateRaw();
  auto builtin = OCIO::BuiltinTransform::Create();
  builtin->setStyle(style.c_str());
  auto steps = config->getProcessor(builtin)->createGroupTransform();
  auto curve = OCIO::GroupTransform::Create();
  for (int i = 0; i < steps->getNumTransforms() - dropTail; ++i) curve->appendTransform(steps->getTransform(i));
  return config->getProcessor(curve, dir)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_NONE);
}

float applyOcio(const OCIO::ConstCPUProcessorRcPtr& p, float v) {
  float rgb[3] = {v, v, v};
  p->applyRGB(rgb);
  return rgb[0];
}

double tolerance(double reference, double relative) { return relative * std::max(1.0, std::fabs(reference)); }

class OcioBuiltin : public ::testing::TestWithParam<OcioCase> {};

TEST_P(OcioBuiltin, DecodeAgrees) {
  const OcioCase& c = GetParam();
  const auto ocio = curveProcessor(c.style, c.dropTail, OCIO::TRANSFORM_DIR_FORWARD);
  for (int i = 0; i <= 40; ++i) {
    const float v = static_cast<float>(c.codeLo + (c.codeHi - c.codeLo) * i / 40.0);
    const double expected = applyOcio(ocio, c.toOcioCode(v)) * c.scale;
    const float got = qv::colour::transferToLinear<qv::colour::kDecode49Guarded>(make_float3(v, v, v), c.index).x;
    EXPECT_NEAR(got, expected, tolerance(expected, c.tolerance)) << "code " << v;
  }
}

TEST_P(OcioBuiltin, EncodeAgrees) {
  const OcioCase& c = GetParam();
  const auto ocioDecode = curveProcessor(c.style, c.dropTail, OCIO::TRANSFORM_DIR_FORWARD);
  for (int i = 0; i <= 40; ++i) {
    // linear values over the code range, each encoded back to its code
    double code = c.codeLo + (c.codeHi - c.codeLo) * i / 40.0;
    if (c.codeStep > 0.0) code = std::round(code / c.codeStep) * c.codeStep;
    const float v = static_cast<float>(code);
    const float x = applyOcio(ocioDecode, c.toOcioCode(v)) * static_cast<float>(c.scale);
    if (x < c.encodeLo) continue;
    const float got = qv::colour::transferToLog<qv::colour::kEncode49>(make_float3(x, x, x), c.index).x;
    EXPECT_NEAR(c.toOcioCode(got), c.toOcioCode(v), c.tolerance) << "linear " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Builtins, OcioBuiltin, ::testing::ValuesIn(ocioCases()),
                         [](const auto& info) { return info.param.name; });

// ST 2084 without the system gamma: the per-channel curve in cd/m2 against
// OCIO's PQ curve in units of 100 cd/m2.
TEST(OcioBuiltinPq, St2084CurveAgrees) {
  const auto decode = curveProcessor("CURVE - ST-2084_to_LINEAR", 0, OCIO::TRANSFORM_DIR_FORWARD);
  const auto encode = curveProcessor("CURVE - LINEAR_to_ST-2084", 0, OCIO::TRANSFORM_DIR_FORWARD);
  for (int i = 0; i <= 40; ++i) {
    const float v = i / 40.0f;
    const double nits = applyOcio(decode, v) * 100.0;
    EXPECT_NEAR(qv::colour::curves::PQ::eotf(v), nits, 1e-4 * std::max(1.0, nits)) << "code " << v;
    const float back = qv::colour::curves::PQ::inverseEotf(static_cast<float>(nits));
    EXPECT_NEAR(back, applyOcio(encode, static_cast<float>(nits / 100.0)), 1e-4) << "code " << v;
  }
}

}  // namespace
