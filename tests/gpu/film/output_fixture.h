#pragma once
// A small fixture for the film output kernels: a render record in which
// every setting those kernels read has an effect on an 8 x 8 frame of
// colours round the hue circle at several levels, the frame's layers, and
// the one-field perturbations the kernel tables apply.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gpu/common/RenderSettings.h"
#include "gpu/film/corrector_fields.h"
#include "gpu/film/output_fields.h"
#include "tests/gpu/device_buffer.h"

// List entry macros of the tests: perturbation entries, packing from a
// record named `settings`, and skipping literals.
#define QV_LITERAL_SKIP(Type, role, name, value)
#define QV_PERTURB_ENTRY(Type, role, field)                                                              \
  ::qv::test::film::Entry{#field, [](::qv::RenderSettings& s) { ::qv::test::film::perturb(s.field, #field); }},
#define QV_RECORD_PACK(Type, role, field) stage.role = static_cast<Type>(settings.field);
// A kernel list's parameter names (after the first, `first`) and its
// perturbation entries.
#define QV_PARAMETER_NAMES(first, LIST) \
  { first LIST(QV_BUFFER_STRING, QV_FIELD_STRING, QV_FIELD_STRING, QV_FIELD_STRING, QV_LITERAL_STRING) }
#define QV_FIELD_ENTRIES(LIST) \
  { LIST(QV_BUFFER_SKIP, QV_PERTURB_ENTRY, QV_PERTURB_ENTRY, QV_PERTURB_ENTRY, QV_LITERAL_SKIP) }
#define QV_RECORD_FILM_PACK(Type, role, field) film.role = static_cast<Type>(settings.field);
#define QV_RECORD_CORRECTOR_PACK(Type, role, field) corrector.role = static_cast<Type>(settings.field);
#define QV_RECORD_LITERAL_PACK(Type, role, name, value) stage.role = static_cast<Type>(value);

namespace qv::test::film {

constexpr int kSize = 8;
constexpr int kPixels = kSize * kSize;

// AWG4 linear colours: hue round the circle along x, saturation and level
// along y; the last pixel is black.
inline std::vector<float> fixtureColours() {
  std::vector<float> rgb;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double h = (x + 0.37 * y) / kSize * 6.0;
      const double s = 0.15 + 0.1 * y;
      const double v = 0.03 * std::pow(2.2, y % 6) + 0.01 * x;
      double c[3];
      for (int i = 0; i < 3; ++i) {
        // six-sector HSV
        const double k = std::fmod(5.0 - 2.0 * i + h, 6.0);
        c[i] = v * (1.0 - s * std::max(0.0, std::min({k, 4.0 - k, 1.0})));
      }
      const bool black = y == kSize - 1 && x == kSize - 1;
      for (int i = 0; i < 3; ++i) rgb.push_back(black ? 0.0f : static_cast<float>(c[i]));
    }
  }
  return rgb;
}

// The development layers that give fixtureColours: silver 0.02 everywhere,
// exposure = colour / (silver^2 2058).
constexpr float kSilver = 0.02f;
inline std::vector<float> fixtureExposure() {
  std::vector<float> e = fixtureColours();
  for (float& v : e) v /= kSilver * kSilver * 2058.0f;
  return e;
}
inline std::vector<float> fixtureSilver() { return std::vector<float>(kPixels * 3, kSilver); }

// Alpha values whose bits a copy must keep: signed zero, a NaN payload,
// a denormal, ordinary values.
inline std::vector<float> fixtureAlpha() {
  std::vector<float> a(kPixels);
  for (int i = 0; i < kPixels; ++i) a[i] = 0.25f + 0.01f * i;
  const std::uint32_t payload = 0x7fc01234u, denormal = 0x00000321u;
  std::memcpy(&a[1], &payload, 4);
  std::memcpy(&a[2], &denormal, 4);
  a[3] = -0.0f;
  return a;
}

namespace detail {
// A value for a corrector field, chosen by its role so that each part runs
// and moves the fixture's colours without reaching a clamp.
inline void liveCorrector(bool& v, const std::string&, int) { v = true; }
inline void liveCorrector(std::int32_t& v, const std::string&, int) { v = 1; }  // zone mode 1, refine on
inline void liveCorrector(float& v, const std::string& role, int i) {
  auto ends = [&](const char* s) {
    const std::string t(s);
    return role.size() >= t.size() && role.compare(role.size() - t.size(), t.size(), t) == 0;
  };
  auto has = [&](const char* s) { return role.find(s) != std::string::npos; };
  const float sign = i % 2 == 0 ? 1.0f : -1.0f;
  if (ends("zones.low")) v = 1.15f;
  else if (ends("zones.lowRange")) v = 0.8f;
  else if (ends("zones.high")) v = 0.9f;
  else if (ends("zones.highRange")) v = 1.2f;
  else if (ends("customHue") || ends(".hue")) v = static_cast<float>(std::fmod(0.61 * i, 6.0));
  else if (ends("customWidth") || ends(".width")) v = 0.9f;
  else if (has("saturation.") || has(".sat.")) v = ends("trength") ? 1.15f : 1.0f + 0.1f * sign;
  else if (has("hue.")) v = ends("trength") ? 0.3f : 0.1f * sign;
  else if (has("chroma.") || has(".chr.")) v = ends("chroma.strength") ? 0.5f : (ends("trength") ? 1.2f : 0.08f * sign);
  else if (has("vibrance.") || has(".vib.")) v = ends("trength") ? 0.15f : 0.1f * sign;
  else v = 0.5f;
}
}  // namespace detail

// The record with every film output setting live: curves, densities, casts,
// every corrector part and refine group, bleach, gamma, print range.
inline RenderSettings liveSettings() {
  RenderSettings s{};
  int i = 0;
#define QV_LIVE(Type, role, field) detail::liveCorrector(s.field, #role, i++);
  QV_CAMERA_CORRECTOR_SIX(QV_LIVE)
  QV_PRINT_CORRECTOR_SIX(QV_LIVE)
#undef QV_LIVE
  // Negative stage.
  s.vozoToePivot = 0.2f;
  s.vozoToeRed = 0.2f, s.vozoToeGreen = 0.25f, s.vozoToeBlue = 0.3f;
  s.vozoKneeRed = 0.3f, s.vozoKneeGreen = 0.2f, s.vozoKneeBlue = 0.25f;
  s.vozoShoulderPivot = 0.36f;
  s.vozoShoulderRed = 0.3f, s.vozoShoulderGreen = 0.35f, s.vozoShoulderBlue = 0.4f;
  s.vozoCurvesActive = true;
  s.vozoMidGrey = 0.4f;
  s.vozoDminRed = 0.10f, s.vozoDminGreen = 0.12f, s.vozoDminBlue = 0.14f;
  s.vozoDmaxRed = 0.90f, s.vozoDmaxGreen = 0.85f, s.vozoDmaxBlue = 0.80f;
  s.vozoFilmicPivot = 2.7f;
  s.vozoFilmicSlope = 2.5f;
  s.cameraCastActive = true;
  s.cameraCast = 45;
  s.cameraTintGtoM = 0.1f;
  s.cameraTintRtoC = -0.08f;
  s.labBleachPivot = 0.3f;
  s.labBleachRed = 0.9f, s.labBleachGreen = 1.1f, s.labBleachBlue = 1.2f;
  s.labBleachNormRed = 1.05f, s.labBleachNormGreen = 0.95f, s.labBleachNormBlue = 1.1f;
  s.cameraStock = 4;
  s.inputGamut = 11;  // ARRI LogC3: a log encode with room above and below
  s.printBypass = true;
  s.vozoBypass = false;
  // Print stage.
  s.printCurveShadowPivot = 0.2f;
  s.printCurveShadowRed = 0.15f, s.printCurveShadowGreen = 0.2f, s.printCurveShadowBlue = 0.25f;
  s.printCurveMidtoneRed = 0.2f, s.printCurveMidtoneGreen = 0.3f, s.printCurveMidtoneBlue = 0.25f;
  s.printCurveHighlightPivot = 0.36f;
  s.printCurveHighlightRed = 0.3f, s.printCurveHighlightGreen = 0.25f, s.printCurveHighlightBlue = 0.35f;
  s.printCurvesActive = true;
  s.printMidGrey = 0.45f;
  s.printGammaPivot = 0.3f;
  s.printGammaRed = 1.2f, s.printGammaGreen = 0.9f, s.printGammaBlue = 1.1f;
  s.printGammaNormRed = 0.3f / std::pow(0.3f, 1.2f), s.printGammaNormGreen = 0.3f / std::pow(0.3f, 0.9f);
  s.printGammaNormBlue = 0.3f / std::pow(0.3f, 1.1f);
  s.printGammaActiveRed = s.printGammaActiveGreen = s.printGammaActiveBlue = true;
  s.printBleachPivot = 0.3f;
  s.printBleachRed = 1.1f, s.printBleachGreen = 0.9f, s.printBleachBlue = 1.05f;
  s.printBleachNormRed = 0.97f, s.printBleachNormGreen = 1.04f, s.printBleachNormBlue = 1.0f;
  s.printBlackRed = 0.02f, s.printBlackGreen = 0.03f, s.printBlackBlue = 0.025f;
  s.printerLightRed = 1.1f, s.printerLightGreen = 1.05f, s.printerLightBlue = 1.15f;
  s.printFilmicPivot = 2.0f;
  s.printFilmicSlope = 1.6f;
  s.outputDisplayGamut = 3;  // P3-D65: the two print sources adapt differently
  s.displayPeakNits = 100.0f;
  s.printCastActive = true;
  s.printCast = 58;
  s.printTintGtoM = -0.06f;
  s.printTintRtoC = 0.05f;
  s.printProfile = 2;
  s.printSaturation = 0.9f;
  return s;
}

// One-field perturbations: a flag flips, an int steps (1 to 0, the print
// profile to the other white's class), a float moves by a small amount.
inline void perturb(bool& v, const char*) { v = !v; }
inline void perturb(std::int32_t& v, const char* field) {
  if (std::string(field) == "printProfile") v = v <= 5 ? v + 5 : v - 5;
  else v = v == 1 ? 0 : v + 1;
}
inline void perturb(float& v, const char* field) {
  const std::string f(field);
  const bool band = f.size() > 3 && f.compare(f.size() - 3, 3, "Hue") == 0;
  v += band ? 0.3f : 0.05f * std::max(1.0f, std::fabs(v));
}

// A kernel's two output buffers: channels floats per pixel, then a guard of
// kPixels floats.
struct Output {
  std::vector<float> frame, second;
};

// One record field a kernel takes, and its perturbation.
struct Entry {
  const char* field;
  void (*perturb)(RenderSettings&);
};

// A parameter's documented position (from 1) and name.
struct Position {
  int at;
  const char* name;
};

inline bool differs(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!qv::test::sameBits(a[i], b[i])) return true;
  return false;
}

// The one-field table of a kernel: `run` renders the fixture with a record
// (three channels, the frame's floats), `host` computes pixel p from a
// record. Changing a field the kernel reads changes the frame, which stays
// the host computation of the same record; changing one of `unread` changes
// nothing.
template <typename Run, typename Host>
void expectPerturbationTable(const char* kernel, const std::vector<Entry>& fields,
                             const std::set<std::string>& unread, const Run& run, const Host& host) {
  const RenderSettings base = liveSettings();
  const std::vector<float> before = run(base);
  for (const Entry& f : fields) {
    RenderSettings s = base;
    f.perturb(s);
    const std::vector<float> after = run(s);
    const bool read = unread.count(f.field) == 0;
    EXPECT_EQ(differs(before, after), read) << kernel << ": " << f.field;
    if (!read) continue;
    for (int p = 0; p < kPixels; ++p) {
      const float3 want = host(s, p);
      const float w[3] = {want.x, want.y, want.z};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(after[3 * p + c], w[c], 1e-5f * std::max(1.0f, std::fabs(w[c]))) << kernel << ": " << f.field;
      }
    }
  }
}

// Deferred execution (queued until the read-back) gives the same bits as
// eager execution; `run` renders and reads back an Output.
template <typename Run>
void expectDeferredMatchesEager(const char* kernel, const Run& run) {
  const Output eager = run();
  qv::test::ExecutionMode deferred(true);
  const Output queued = run();
  EXPECT_FALSE(differs(eager.frame, queued.frame)) << kernel;
  EXPECT_FALSE(differs(eager.second, queued.second)) << kernel;
}

}  // namespace qv::test::film
