#pragma once
// Gamut matrices: the RGB-to-CIE-XYZ matrix of every colour space that the
// input options name, as the kernels hold them (single-precision literals),
// their inverses, and the few fixed matrices of the film working space.
//
// A matrix acts on column vectors and is stored row by row:
//   X = m[0] R + m[1] G + m[2] B,  Y = m[3] R + ...,  Z = m[6] R + ...
// Every matrix is returned by a constexpr function, so that device code gets
// it as immediate operands of the case that uses it (a constexpr local of the
// calling function), never as a table in memory.
//
// Whites: "D65" entries encode (0.3127, 0.3290); "ACES white" entries encode
// (0.32168, 0.33767) without adaptation. The D65 forms of the camera gamuts
// whose makers publish an ACES-white matrix are the Bradford adaptation of
// that matrix to D65.
//
// S-Gamut3.Cine is the normalised primary matrix of its primaries
// (0.766, 0.275) (0.225, 0.800) (0.089, -0.087), D65, to seven digits, and
// inverts to its published inverse below within 1e-7.
#include "device/compat.h"
#include "gpu/common/math.h"

namespace qv::colour {

// A 3 x 3 matrix acting on column vectors, stored row by row.
struct Mat3 {
  float m[9];
};

// The catalogue of RGB-to-XYZ matrices.
enum class GamutMatrix : int {
  Rec709Published,  // Rec.709 with the commonly published values (white 0.95047, 1.08883)
  Rec709,
  AcesAp0,
  AcesAp0ToD65,
  AcesAp1,
  AcesAp1ToD65,
  Rec2020,
  ArriWideGamut3,
  RedWideGamutRgb,
  SGamut3,
  SGamut3Cine,
  EGamut,
  VeniceSGamut3AcesWhite,
  VeniceSGamut3CineAcesWhite,
  VeniceSGamut3,
  VeniceSGamut3Cine,
  VGamut,
  CinemaGamutDaylightAcesWhite,
  CinemaGamutTungstenAcesWhite,
  CinemaGamutDaylight,
  CinemaGamutTungsten,
  DGamut,
  P3D60,        // P3 primaries, white (0.3217, 0.3378)
  P3D65,
  P3Dci,
  P3White3198,  // P3 primaries, white (0.3198, 0.3360)
  RedColor2AcesWhite,
  RedColor3AcesWhite,
  RedColor4AcesWhite,
  DragonColorAcesWhite,
  DragonColor2AcesWhite,
  RedColor2,
  RedColor3,
  RedColor4,
  DragonColor,
  DragonColor2,
  GoProColorAcesWhite,
  ProtuneNativeAcesWhite,
  ProtuneNative,
  DaVinciWideGamut,
  BlackmagicWideGamut,
  EToD65,  // Bradford adaptation of XYZ from the equal-energy white to D65
  ArriWideGamut4,
  // Not matrices: markers used by the colour-space selector.
  Identity,  // the values are already in the target space; no matrix
  None,      // the set has no entry for the option
};
inline constexpr int kGamutMatrixCount = static_cast<int>(GamutMatrix::ArriWideGamut4) + 1;

__host__ __device__ constexpr Mat3 identityMatrix() { return Mat3{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}}; }

// The forward matrix of a catalogue entry (the identity for the markers).
__host__ __device__ constexpr Mat3 gamutMatrix(GamutMatrix entry) {
  switch (entry) {
    case GamutMatrix::Rec709Published:  // Rec.709 (published values)
      return Mat3{{0.4124564f, 0.3575761f, 0.1804375f,
                   0.2126729f, 0.7151522f, 0.072175f,
                   0.0193339f, 0.119192f, 0.9503041f}};
    case GamutMatrix::Rec709:  // Rec.709
      return Mat3{{0.4123908f, 0.3575843f, 0.1804808f,
                   0.212639f, 0.7151687f, 0.07219232f,
                   0.01933082f, 0.1191948f, 0.9505321f}};
    case GamutMatrix::AcesAp0:  // ACES AP0
      return Mat3{{0.9525524f, 0.0f, 0.00009367863f,
                   0.3439665f, 0.7281661f, -0.07213254f,
                   0.0f, 0.0f, 1.008825f}};
    case GamutMatrix::AcesAp0ToD65:  // ACES AP0 to D65
      return Mat3{{0.9382798f, -0.004451476f, 0.01662754f,
                   0.3373684f, 0.7295205f, -0.06689037f,
                   0.001173948f, -0.003710698f, 1.091594f}};
    case GamutMatrix::AcesAp1:  // ACES AP1
      return Mat3{{0.6624542f, 0.1340042f, 0.1561877f,
                   0.2722287f, 0.6740817f, 0.05368952f,
                   -0.00557465f, 0.00406073f, 1.010339f}};
    case GamutMatrix::AcesAp1ToD65:  // ACES AP1 to D65
      return Mat3{{0.6522375f, 0.1282361f, 0.1699823f,
                   0.2676718f, 0.674339f, 0.05798774f,
                   -0.005381814f, 0.001369065f, 1.09307f}};
    case GamutMatrix::Rec2020:  // Rec.2020
      return Mat3{{0.6369581f, 0.1446169f, 0.168881f,
                   0.2627002f, 0.6779981f, 0.05930172f,
                   0.0f, 0.02807269f, 1.060985f}};
    case GamutMatrix::ArriWideGamut3:  // ARRI Wide Gamut 3
      return Mat3{{0.638008f, 0.214704f, 0.097744f,
                   0.291954f, 0.823841f, -0.115795f,
                   0.002798f, -0.067034f, 1.153294f}};
    case GamutMatrix::RedWideGamutRgb:  // REDWideGamutRGB
      return Mat3{{0.735275f, 0.068609f, 0.146571f,
                   0.286694f, 0.842979f, -0.129673f,
                   -0.079681f, -0.347343f, 1.516082f}};
    case GamutMatrix::SGamut3:  // S-Gamut3
      return Mat3{{0.7064827f, 0.128801f, 0.1151722f,
                   0.2709797f, 0.7866064f, -0.05758608f,
                   -0.00967785f, 0.00460004f, 1.094136f}};
    case GamutMatrix::SGamut3Cine:  // S-Gamut3.Cine (from its primaries; see above)
      return Mat3{{0.5990839f, 0.2489255f, 0.1024465f,
                   0.2150758f, 0.8850685f, -0.1001443f,
                   -0.03206585f, -0.02765839f, 1.148782f}};
    case GamutMatrix::EGamut:  // E-Gamut
      return Mat3{{0.7053968f, 0.1640413f, 0.08101775f,
                   0.2801307f, 0.8202067f, -0.1003374f,
                   -0.1037815f, -0.07290726f, 1.265747f}};
    case GamutMatrix::VeniceSGamut3AcesWhite:  // Venice S-Gamut3, ACES white
      return Mat3{{0.7556864f, 0.08485325f, 0.1121064f,
                   0.2855852f, 0.7817051f, -0.06729023f,
                   -0.01903123f, 0.0128821f, 1.014974f}};
    case GamutMatrix::VeniceSGamut3CineAcesWhite:  // Venice S-Gamut3.Cine, ACES white
      return Mat3{{0.6422616f, 0.2101043f, 0.1002802f,
                   0.2278968f, 0.8824847f, -0.1103815f,
                   -0.03854696f, -0.01809648f, 1.065469f}};
    case GamutMatrix::VeniceSGamut3:  // Venice S-Gamut3
      return Mat3{{0.7439823f, 0.07919591f, 0.1272777f,
                   0.280273f, 0.7825829f, -0.06285738f,
                   -0.01971913f, 0.0102115f, 1.098565f}};
    case GamutMatrix::VeniceSGamut3Cine:  // Venice S-Gamut3.Cine
      return Mat3{{0.632048f, 0.2017366f, 0.1166713f,
                   0.2232344f, 0.8824335f, -0.1056694f,
                   -0.04088268f, -0.02342636f, 1.153366f}};
    case GamutMatrix::VGamut:  // V-Gamut
      return Mat3{{0.679644f, 0.152211f, 0.1186f,
                   0.260686f, 0.774894f, -0.03558f,
                   -0.00931f, -0.004612f, 1.10298f}};
    case GamutMatrix::CinemaGamutDaylightAcesWhite:  // Cinema Gamut daylight, ACES white
      return Mat3{{0.726858f, 0.14193f, 0.08385807f,
                   0.2658104f, 0.8730618f, -0.1388723f,
                   -0.00949082f, -0.2203106f, 1.238627f}};
    case GamutMatrix::CinemaGamutTungstenAcesWhite:  // Cinema Gamut tungsten, ACES white
      return Mat3{{0.7786328f, 0.08642152f, 0.08759173f,
                   0.2546653f, 0.8288038f, -0.0834692f,
                   0.01048206f, -0.3019122f, 1.300255f}};
    case GamutMatrix::CinemaGamutDaylight:  // Cinema Gamut daylight
      return Mat3{{0.7157953f, 0.1312648f, 0.1033958f,
                   0.2607313f, 0.8724331f, -0.1331658f,
                   -0.009387264f, -0.2423185f, 1.340763f}};
    case GamutMatrix::CinemaGamutTungsten:  // Cinema Gamut tungsten
      return Mat3{{0.7672954f, 0.0754342f, 0.1077263f,
                   0.2492786f, 0.8280796f, -0.07735962f,
                   0.01243288f, -0.3305304f, 1.407155f}};
    case GamutMatrix::DGamut:  // D-Gamut
      return Mat3{{0.6482f, 0.194f, 0.1082f,
                   0.283f, 0.8132f, -0.0962f,
                   -0.0183f, -0.0832f, 1.1903f}};
    case GamutMatrix::P3D60:  // P3-D60
      return Mat3{{0.5047396f, 0.264744f, 0.182855f,
                   0.2375245f, 0.6893334f, 0.073142f,
                   0.0f, 0.04495653f, 0.9630364f}};
    case GamutMatrix::P3D65:  // P3-D65
      return Mat3{{0.486571f, 0.2656677f, 0.1982173f,
                   0.2289746f, 0.6917385f, 0.07928691f,
                   0.0f, 0.04511338f, 1.043944f}};
    case GamutMatrix::P3Dci:  // P3-DCI
      return Mat3{{0.4451698f, 0.2771344f, 0.1722827f,
                   0.2094917f, 0.7215952f, 0.06891306f,
                   0.0f, 0.04706056f, 0.9073554f}};
    case GamutMatrix::P3White3198:  // P3, white 0.3198/0.3360
      return Mat3{{0.5008529f, 0.2649689f, 0.1859639f,
                   0.2356955f, 0.6899189f, 0.07438558f,
                   0.0f, 0.04499471f, 0.9794101f}};
    case GamutMatrix::RedColor2AcesWhite:  // REDcolor2, ACES white
      return Mat3{{0.4581609f, 0.3832048f, 0.1112804f,
                   0.1694421f, 0.8648282f, -0.0342703f,
                   -0.106185f, 0.02554353f, 1.089467f}};
    case GamutMatrix::RedColor3AcesWhite:  // REDcolor3, ACES white
      return Mat3{{0.4878301f, 0.3432737f, 0.1215423f,
                   0.2289038f, 0.7808598f, -0.00976364f,
                   -0.02100759f, 0.01782699f, 1.012006f}};
    case GamutMatrix::RedColor4AcesWhite:  // REDcolor4, ACES white
      return Mat3{{0.4516947f, 0.3178467f, 0.1831047f,
                   0.2119479f, 0.7230198f, 0.06503236f,
                   -0.01945091f, 0.01650642f, 1.01177f}};
    case GamutMatrix::DragonColorAcesWhite:  // DRAGONcolor, ACES white
      return Mat3{{0.5070148f, 0.3587784f, 0.08685292f,
                   0.220724f, 0.839188f, -0.05991208f,
                   -0.05445194f, -0.0003228254f, 1.0636f}};
    case GamutMatrix::DragonColor2AcesWhite:  // DRAGONcolor2, ACES white
      return Mat3{{0.4462154f, 0.3157557f, 0.190675f,
                   0.1942558f, 0.7385569f, 0.06718734f,
                   -0.04792267f, -0.0002844886f, 1.057032f}};
    case GamutMatrix::RedColor2:  // REDcolor2
      return Mat3{{0.4495776f, 0.3734296f, 0.1274487f,
                   0.16571f, 0.8636612f, -0.02937271f,
                   -0.1143139f, 0.02440023f, 1.178971f}};
    case GamutMatrix::RedColor3:  // REDcolor3
      return Mat3{{0.4798631f, 0.3343988f, 0.136194f,
                   0.2255109f, 0.7797989f, -0.005311311f,
                   -0.02239108f, 0.01635861f, 1.09509f}};
    case GamutMatrix::RedColor4:  // REDcolor4
      return Mat3{{0.4443178f, 0.3096292f, 0.1965089f,
                   0.2088063f, 0.7220374f, 0.06915478f,
                   -0.02073187f, 0.0151468f, 1.094642f}};
    case GamutMatrix::DragonColor:  // DRAGONcolor
      return Mat3{{0.4983191f, 0.3490593f, 0.1030775f,
                   0.2169919f, 0.8380211f, -0.05501444f,
                   -0.05846654f, -0.003523282f, 1.151047f}};
    case GamutMatrix::DragonColor2:  // DRAGONcolor2
      return Mat3{{0.4385625f, 0.3072021f, 0.2046913f,
                   0.1909712f, 0.7375298f, 0.07149749f,
                   -0.05145589f, -0.003101193f, 1.143614f}};
    case GamutMatrix::GoProColorAcesWhite:  // GoPro Color, ACES white
      return Mat3{{0.4187751f, 0.3648272f, 0.1690437f,
                   0.2153259f, 0.7160081f, 0.06866599f,
                   0.01769597f, 0.112531f, 0.8785982f}};
    case GamutMatrix::ProtuneNativeAcesWhite:  // Protune Native, ACES white
      return Mat3{{0.5081443f, 0.3087323f, 0.1357695f,
                   0.1413969f, 0.9157519f, -0.05714904f,
                   0.07204995f, -0.2930859f, 1.229861f}};
    case GamutMatrix::ProtuneNative:  // Protune Native
      return Mat3{{0.501918f, 0.294524f, 0.154014f,
                   0.138173f, 0.913553f, -0.051725f,
                   0.078774f, -0.320766f, 1.331049f}};
    case GamutMatrix::DaVinciWideGamut:  // DaVinci Wide Gamut
      return Mat3{{0.7006224f, 0.1487748f, 0.1010587f,
                   0.2741185f, 0.8736319f, -0.1477504f,
                   -0.09896291f, -0.1378953f, 1.325916f}};
    case GamutMatrix::BlackmagicWideGamut:  // Blackmagic Wide Gamut
      return Mat3{{0.60653f, 0.220408f, 0.123479f,
                   0.267989f, 0.832731f, -0.10072f,
                   -0.029442f, -0.086611f, 1.204861f}};
    case GamutMatrix::EToD65:  // E to D65 (Bradford)
      return Mat3{{0.9531874f, -0.0265906f, 0.0238731f,
                   -0.0382467f, 1.028841f, 0.009406f,
                   0.0026068f, -0.0030332f, 1.089257f}};
    case GamutMatrix::ArriWideGamut4:  // ARRI Wide Gamut 4
      return Mat3{{0.7048583f, 0.1297603f, 0.1158373f,
                   0.2545242f, 0.7814777f, -0.03600191f,
                   0.0f, 0.0f, 1.089058f}};
    case GamutMatrix::Identity:
    case GamutMatrix::None:
      break;
  }
  return identityMatrix();
}

// XYZ (D65) to ARRI Wide Gamut 4: the published inverse of the AWG4 entry.
__host__ __device__ constexpr Mat3 xyzToAwg4Matrix() {
  return Mat3{{1.5092155f, -0.25059735f, -0.16881148f,
               -0.49154545f, 1.3612455f, 0.097282942f,
               0.0f, 0.0f, 0.91822495f}};
}

// ARRI Wide Gamut 4 to XYZ (D65) as the film side applies it.
__host__ __device__ constexpr Mat3 awg4ToXyzMatrix() {
  return Mat3{{0.70485832f, 0.1297603f, 0.11583731f,
               0.25452418f, 0.78147773f, -0.036001909f,
               0.0f, 0.0f, 1.0890578f}};
}

// Bradford adaptation of XYZ from D65 to the ACES white.
__host__ __device__ constexpr Mat3 bradfordD65ToAcesMatrix() {
  return Mat3{{1.0130349f, 0.0061053089f, -0.014970963f,
               0.0076982295f, 0.99816483f, -0.0050320341f,
               -0.0028413124f, 0.0046851556f, 0.92450666f}};
}

// Inverses of the P3-D60 and P3-DCI matrices followed by their Bradford
// adaptation to D65 (the film side adapts those two whites at run time).
__host__ __device__ constexpr Mat3 p3D60AdaptedInverseMatrix() {
  return Mat3{{2.429254f, -0.8833316f, -0.3903795f,
               -0.8296727f, 1.760569f, 0.02547436f,
               0.03578633f, -0.07733257f, 0.9589449f}};
}
__host__ __device__ constexpr Mat3 p3DciAdaptedInverseMatrix() {
  return Mat3{{2.690213f, -1.093978f, -0.4250869f,
               -0.8200713f, 1.750456f, 0.02659846f,
               0.03625109f, -0.07859018f, 0.9588903f}};
}

// The adjugate (transposed cofactors) of m into adj; returns the determinant
// m11 (m22 m33 - m23 m32) - m12 (m21 m33 - m23 m31) + m13 (m21 m32 - m22 m31).
template <typename T>
__host__ __device__ constexpr T adjugate3x3(const Mat3& a, T adj[9]) {
  const T m0 = a.m[0], m1 = a.m[1], m2 = a.m[2];
  const T m3 = a.m[3], m4 = a.m[4], m5 = a.m[5];
  const T m6 = a.m[6], m7 = a.m[7], m8 = a.m[8];
  const T c0 = m4 * m8 - m5 * m7;
  const T c1 = m3 * m8 - m5 * m6;
  const T c2 = m3 * m7 - m4 * m6;
  adj[0] = c0;
  adj[1] = m2 * m7 - m1 * m8;
  adj[2] = m1 * m5 - m2 * m4;
  adj[3] = -c1;
  adj[4] = m0 * m8 - m2 * m6;
  adj[5] = m2 * m3 - m0 * m5;
  adj[6] = c2;
  adj[7] = m1 * m6 - m0 * m7;
  adj[8] = m0 * m4 - m1 * m3;
  return m0 * c0 - m1 * c1 + m2 * c2;
}

// The inverse computed in double precision and rounded to single: for use in
// constant expressions only (the kernels hold the result as literals).
__host__ __device__ constexpr Mat3 invertInDouble(const Mat3& a) {
  double adj[9] = {};
  const double det = adjugate3x3<double>(a, adj);
  Mat3 r{};
  for (int i = 0; i < 9; ++i) r.m[i] = static_cast<float>(adj[i] / det);
  return r;
}

// The inverse (XYZ to RGB) of a catalogue entry: the published literal where
// the maker gives one (S-Gamut3.Cine, D-Gamut, ARRI Wide Gamut 4), otherwise
// the exact inverse of the forward matrix rounded to single precision.
__host__ __device__ constexpr Mat3 gamutMatrixInverse(GamutMatrix entry) {
  switch (entry) {
    case GamutMatrix::SGamut3Cine:
      return Mat3{{1.846779f, -0.5259861f, -0.2105452f,
                   -0.4441532f, 1.259443f, 0.1494f,
                   0.04085542f, 0.01564089f, 0.8682073f}};
    case GamutMatrix::DGamut:
      return Mat3{{1.7257f, -0.4314f, -0.1917f,
                   -0.6025f, 1.3906f, 0.1671f,
                   -0.0156f, 0.0905f, 0.8489f}};
    case GamutMatrix::ArriWideGamut4:
      return xyzToAwg4Matrix();
    default:
      return invertInDouble(gamutMatrix(entry));
  }
}

// The Y row of a matrix: the luminance weights of its RGB.
__host__ __device__ constexpr float3 yRow(const Mat3& a) { return float3{a.m[3], a.m[4], a.m[5]}; }

// ---- Run-time matrix arithmetic (single precision, one fused multiply-add
// per product after the first) ----------------------------------------------

__host__ __device__ __forceinline__ float dot3(float3 w, float3 v) {
  return fmadd(w.z, v.z, fmadd(w.y, v.y, w.x * v.x));
}

__host__ __device__ __forceinline__ float3 mul(const Mat3& a, float3 v) {
  return float3{fmadd(a.m[2], v.z, fmadd(a.m[1], v.y, a.m[0] * v.x)),
                fmadd(a.m[5], v.z, fmadd(a.m[4], v.y, a.m[3] * v.x)),
                fmadd(a.m[8], v.z, fmadd(a.m[7], v.y, a.m[6] * v.x))};
}

__host__ __device__ __forceinline__ Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[3 * i + j] = fmadd(a.m[3 * i + 2], b.m[6 + j], fmadd(a.m[3 * i + 1], b.m[3 + j], a.m[3 * i] * b.m[j]));
    }
  }
  return r;
}

__host__ __device__ __forceinline__ Mat3 transpose(const Mat3& a) {
  return Mat3{{a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]}};
}

// Inverse in single precision: every cofactor of the adjugate times one fast
// reciprocal of the determinant; a determinant of exactly 0 gives the identity.
__host__ __device__ __forceinline__ Mat3 invert3x3(const Mat3& a) {
  Mat3 r{};
  const float det = adjugate3x3<float>(a, r.m);
  if (det == 0.0f) return identityMatrix();
  const float s = fastDiv(1.0f, det);
  for (int i = 0; i < 9; ++i) r.m[i] *= s;
  return r;
}

}  // namespace qv::colour
