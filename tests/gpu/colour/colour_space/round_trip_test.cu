// Round trips through the colour-space kernels on the cpu back-end, over all
// 49 input options: every way into L*a*b* or into compressed planes that the
// render pipelines take, followed by every way back they take, returns the
// frame it read, within 1e-4 of the pixel's largest channel. The grid holds
// code values 0.2 to 0.8 in each channel (every option's encoding is
// invertible there; ACESproxy's on its 12-bit code lattice) and linear values
// from -0.05 to 4 for the kernels that read linear light. Code values further
// apart make channel ratios beyond 1:1000 in linear light (ACEScc codes 0.1
// and 0.9 are 14 stops apart), where single-precision L*a*b* and YCoCg keep
// the weaker channel only to a few 1e-4. Through the planes, a pixel whose
// luma is at or below 0 comes back too: the planes pass it unchanged.
//
// One option's pair is not an exact inverse, as its definition stands:
//   26 (D-Gamut): the published four-digit inverse matrix inverts the forward
//      one to 8e-5 an element; saturated colours come back within 0.5 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gpu/colour/colour_space.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/soft_clip.h"
#include "tests/gpu/colour/frames.h"
#include "tests/gpu/device_buffer.h"

namespace {

namespace qc = qv::colour;  // the launch functions
using namespace qv::colour;
using qv::test::DeviceBuffer;
using qv::test::PlaneSet;
using qv::test::pixelOf;
using qv::test::setPixel;

constexpr int kW = 25, kH = 5, kN = kW * kH;  // 5 levels in each of R, G, B
constexpr int kAcesProxy = 8;
constexpr float kTolerance = 1e-4f;  // relative to the pixel's largest channel
constexpr int kDGamut = 26;
constexpr float kDGamutTolerance = 5e-3f;
constexpr float kHc = 0.6f, kHr = 3.0f, kSf = 0.8f, kSr = -0.5f;

std::vector<float> grid(const float (&levels)[5], int channels, bool snapToProxyCodes) {
  std::vector<float> v(kN * channels);
  for (int p = 0; p < kN; ++p) {
    float3 c = make_float3(levels[p / 25], levels[(p / 5) % 5], levels[p % 5]);
    if (snapToProxyCodes) {
      const auto snap = [](float x) { return std::round(x * 4095.0f) / 4095.0f; };
      c = make_float3(snap(c.x), snap(c.y), snap(c.z));
    }
    setPixel(v, p, channels, c);
    if (channels >= 4) v[p * channels + 3] = 0.25f + 0.001f * p;
  }
  return v;
}

std::vector<float> codeGrid(int option, int channels) {
  static const float kCodes[5] = {0.2f, 0.35f, 0.5f, 0.65f, 0.8f};
  return grid(kCodes, channels, option == kAcesProxy);
}

std::vector<float> linearGrid(int channels) {
  static const float kLinear[5] = {-0.05f, 0.02f, 0.18f, 1.0f, 4.0f};
  return grid(kLinear, channels, false);
}

// What a round trip should give back: the grid, soft-clipped where the way in
// applies the soft clip.
std::vector<float> softClipped(std::vector<float> v, int channels) {
  for (int p = 0; p < kN; ++p) setPixel(v, p, channels, softClip(pixelOf(v, p, channels), kHc, kHr, kSf, kSr));
  return v;
}

// Compares R, G, B (and the fourth float where both frames carry it) of every
// kept pixel; reports the worst pixel of the option.
void expectReturned(const std::vector<float>& want, int wantChannels, const std::vector<float>& got, int gotChannels,
                    const std::vector<bool>& keep, bool alphaCarried, int option, const std::string& what) {
  const float tolerance = option == kDGamut ? kDGamutTolerance : kTolerance;
  float worst = 0.0f;
  int worstPixel = -1, compared = 0;
  for (int p = 0; p < kN; ++p) {
    if (!keep[p]) continue;
    ++compared;
    const float3 w = pixelOf(want, p, wantChannels), g = pixelOf(got, p, gotChannels);
    const float largest = std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)});
    const float err = std::max({std::fabs(g.x - w.x), std::fabs(g.y - w.y), std::fabs(g.z - w.z)}) / largest;
    if (!(err <= worst)) {
      worst = err;
      worstPixel = p;
    }
    if (alphaCarried) EXPECT_EQ(got[p * gotChannels + 3], want[p * wantChannels + 3]) << what << " pixel " << p;
  }
  EXPECT_GT(compared, kN / 2) << what;
  if (worstPixel >= 0) {
    const float3 w = pixelOf(want, worstPixel, wantChannels), g = pixelOf(got, worstPixel, gotChannels);
    EXPECT_LE(worst, tolerance) << what << ": pixel " << worstPixel << " (" << w.x << ", " << w.y << ", " << w.z
                                 << ") came back as (" << g.x << ", " << g.y << ", " << g.z << ")";
  }
}

// ---- Ways in and ways back ---------------------------------------------------

// The device side of one round trip: the frame read, the accumulator, the
// planes and an output frame.
struct Work {
  Work(const std::vector<float>& in, int outChannels) : frame(in), acc(in.size(), 7.0f), planes(kN), out(kN * outChannels) {}
  DeviceBuffer frame, acc;
  PlaneSet planes;
  DeviceBuffer out;
};

struct WayIn {
  std::string name;
  int channels;  // of the frame it reads
  bool softClips;
  bool carriesAlpha;  // the fourth float reaches the frame or the A plane
  std::function<void(Work&, int option)> launch;
};

// Code values into L*a*b* (in place in the frame).
std::vector<WayIn> waysIntoLab() {
  return {
      {"ColorSpace_LAB", 4, false, true,
       [](Work& w, int g) { qc::ColorSpace_LAB(w.frame.get(), w.acc.get(), kW, kH, 4, g); }},
      {"ColorSpace_LAB_softclips", 4, true, true,
       [](Work& w, int g) { qc::ColorSpace_LAB_softclips(w.frame.get(), w.acc.get(), kW, kH, 4, g, kHc, kHr, kSf, kSr); }},
  };
}

// Code values (or L*a*b* made from them) into compressed planes.
std::vector<WayIn> waysIntoPlanes() {
  return {
      {"XYZ_compress_RGBA", 4, false, true,
       [](Work& w, int g) { qc::XYZ_compress_RGBA(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g); }},
      {"XYZ_compress_RGB", 3, false, false,
       [](Work& w, int g) { qc::XYZ_compress_RGB(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 3, g); }},
      {"Softclips_XYZ_compress_RGBA", 4, true, true,
       [](Work& w, int g) {
         qc::Softclips_XYZ_compress_RGBA(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g, kHc, kHr, kSf, kSr);
       }},
      {"Softclips_XYZ_compress_RGB", 3, true, false,
       [](Work& w, int g) {
         qc::Softclips_XYZ_compress_RGB(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 3, g, kHc, kHr, kSf, kSr);
       }},
      {"ColorSpace_LAB then LAB_XYZ_compress_RGBA", 4, false, true,
       [](Work& w, int g) {
         qc::ColorSpace_LAB(w.frame.get(), w.acc.get(), kW, kH, 4, g);
         qc::LAB_XYZ_compress_RGBA(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
       }},
      {"ColorSpace_LAB_softclips then LAB_XYZ_compress_RGB", 4, true, false,
       [](Work& w, int g) {
         qc::ColorSpace_LAB_softclips(w.frame.get(), w.acc.get(), kW, kH, 4, g, kHc, kHr, kSf, kSr);
         qc::LAB_XYZ_compress_RGB(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 4, g);
       }},
      // The frame decoded to linear light first (the pipelines' To_Linear
      // step, here the same decode on the host).
      {"RGB_compress_RGBA", 4, false, true,
       [](Work& w, int g) {
         std::vector<float> v = w.frame.read();
         for (int p = 0; p < kN; ++p) setPixel(v, p, 4, transferToLinear<kColourSpaceDecode>(pixelOf(v, p, 4), g));
         w.frame.write(v);
         qc::RGB_compress_RGBA(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
       }},
  };
}

struct WayBack {
  std::string name;
  int channels;  // of the frame it gives back
  std::function<std::vector<float>(Work&, int option)> launch;
};

// L*a*b* in the frame back to code values.
std::vector<WayBack> waysOutOfLab() {
  return {
      {"LAB_Colorspace", 4, [](Work& w, int g) { qc::LAB_Colorspace(w.frame.get(), kW, kH, 4, g); return w.frame.read(); }},
      {"LAB_Colorspace_RGB", 3,
       [](Work& w, int g) {
         qc::LAB_Colorspace_RGB(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 4, g);
         return w.planes.interleaved(3);
       }},
      {"LAB_Colorspace_RGBA", 4,
       [](Work& w, int g) {
         qc::LAB_Colorspace_RGBA(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
         return w.planes.interleaved(4);
       }},
  };
}

// Compressed planes back to code values.
std::vector<WayBack> waysOutOfPlanes() {
  return {
      {"RGB_expand_RGBA", 4,
       [](Work& w, int g) {
         qc::RGB_expand_RGBA(w.out.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
         return w.out.read();
       }},
      {"RGB_expand_RGB", 3,
       [](Work& w, int g) {
         qc::RGB_expand_RGB(w.out.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 3, g);
         return w.out.read();
       }},
      {"Y_RGB_expand_RGBA", 4,
       [](Work& w, int g) {
         w.planes.toYCoCg();
         qc::Y_RGB_expand_RGBA(w.out.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
         return w.out.read();
       }},
      {"Y_RGB_expand_RGB", 3,
       [](Work& w, int g) {
         w.planes.toYCoCg();
         qc::Y_RGB_expand_RGB(w.out.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 3, g);
         return w.out.read();
       }},
  };
}

// Soft-clipped values leave ACESproxy's code lattice, on which alone its
// encoding is invertible.
bool invertible(const WayIn& in, int option) { return !(in.softClips && option == kAcesProxy); }

// ---- The round trips ---------------------------------------------------------

TEST(ColourSpaceRoundTrip, EveryWayIntoLabAndBackReturnsTheCodeValues) {
  for (const WayIn& in : waysIntoLab()) {
    for (const WayBack& back : waysOutOfLab()) {
      for (int g = 0; g < kInputGamutCount; ++g) {
        if (!invertible(in, g)) continue;
        const std::vector<float> code = codeGrid(g, in.channels);
        Work w(code, back.channels);
        in.launch(w, g);
        const std::vector<float> got = back.launch(w, g);
        const std::vector<float> want = in.softClips ? softClipped(code, in.channels) : code;
        expectReturned(want, in.channels, got, back.channels, std::vector<bool>(kN, true),
                       in.carriesAlpha && back.channels == 4, g, in.name + " then " + back.name + ", option " + std::to_string(g));
      }
    }
  }
}

TEST(ColourSpaceRoundTrip, EveryCompressionAndExpansionReturnsTheCodeValues) {
  for (const WayIn& in : waysIntoPlanes()) {
    for (const WayBack& back : waysOutOfPlanes()) {
      for (int g = 0; g < kInputGamutCount; ++g) {
        if (!invertible(in, g)) continue;
        const std::vector<float> code = codeGrid(g, in.channels);
        const std::vector<float> want = in.softClips ? softClipped(code, in.channels) : code;
        Work w(code, back.channels);
        in.launch(w, g);
        const std::vector<float> got = back.launch(w, g);
        expectReturned(want, in.channels, got, back.channels, std::vector<bool>(kN, true),
                       in.carriesAlpha && back.channels == 4, g, in.name + " then " + back.name + ", option " + std::to_string(g));
      }
    }
  }
}

// N-Log code values below 0, as the sharpening leaves them, come back from
// the compressed planes like the others: the decode of the way in must be
// what the encode's cube root of the way back undoes.
TEST(ColourSpaceRoundTrip, NegativeNLogCodeValuesComeBackFromThePlanes) {
  constexpr int kNLog = 10;
  static const float kCodes[5] = {-0.156f, -0.05f, 0.1f, 0.35f, 0.8f};
  for (const WayIn& in : waysIntoPlanes()) {
    if (in.name.rfind("XYZ_compress", 0) != 0) continue;  // the ways in that decode code values themselves
    for (const WayBack& back : waysOutOfPlanes()) {
      const std::vector<float> code = grid(kCodes, in.channels, false);
      Work w(code, back.channels);
      in.launch(w, kNLog);
      const std::vector<float> got = back.launch(w, kNLog);
      expectReturned(code, in.channels, got, back.channels, std::vector<bool>(kN, true),
                     in.carriesAlpha && back.channels == 4, kNLog, in.name + " then " + back.name);
    }
  }
}

TEST(ColourSpaceRoundTrip, LinearLightIntoLabAndBackReturnsIt) {
  const std::vector<WayBack> ways = {
      {"LAB_Linear_Colorspace_in_out", 4,
       [](Work& w, int g) {
         qc::LAB_Linear_Colorspace_in_out(w.frame.get(), w.out.get(), kW, kH, 4, g);
         return w.out.read();
       }},
      {"LAB_Linear_Colorspace", 4, [](Work& w, int g) { qc::LAB_Linear_Colorspace(w.frame.get(), kW, kH, 4, g); return w.frame.read(); }},
      {"LAB_Linear_Colorspace_RGB_Kernel", 3,
       [](Work& w, int g) {
         qc::LAB_Linear_Colorspace_RGB_Kernel(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), kW, kH, 4, g);
         return w.planes.interleaved(3);
       }},
      {"LAB_Linear_Colorspace_RGBA_Kernel", 4,
       [](Work& w, int g) {
         qc::LAB_Linear_Colorspace_RGBA_Kernel(w.frame.get(), w.planes.r.get(), w.planes.g.get(), w.planes.b.get(), w.planes.a.get(), kW, kH, 4, g);
         return w.planes.interleaved(4);
       }},
  };
  const std::vector<float> linear = linearGrid(4);
  for (const WayBack& back : ways) {
    for (int g = 0; g < kInputGamutCount; ++g) {
      Work w(linear, back.channels);
      qc::ColorSpace_Linear_LAB(w.frame.get(), w.acc.get(), kW, kH, 4, g);
      expectReturned(linear, 4, back.launch(w, g), back.channels, std::vector<bool>(kN, true), back.channels == 4, g,
                     "ColorSpace_Linear_LAB then " + back.name + ", option " + std::to_string(g));
    }
  }
}

}  // namespace
