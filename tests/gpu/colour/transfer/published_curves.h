#pragma once
// Independent double-precision forms of the transfer curves, written from
// the published documents with their published constants, for the tests of
// gpu/colour/transfer.h. Code values are normalised to [0, 1] (10-bit code /
// 1023 unless noted).
//
// Where the plug-in deliberately departs from a published form, the
// function here follows the plug-in and says so ("Plug-in form:").
#include <algorithm>
#include <cmath>

namespace published {

constexpr double kLn2 = 0.69314718055994530942;

// ITU-R BT.2020, 12-bit system: alpha 1.0993, beta 0.0181 (the Rec.709
// camera curve of the plug-in uses these).
inline double rec709Encode(double l) { return l < 0.0181 ? 4.5 * l : 1.0993 * std::pow(l, 0.45) - 0.0993; }
inline double rec709Decode(double v) {
  return v < 4.5 * 0.0181 ? v / 4.5 : std::pow((v + 0.0993) / 1.0993, 1.0 / 0.45);
}
// ITU-R BT.2020 with the exact alpha and beta. Plug-in form: the offset is
// 0.0993, not alpha - 1.
inline double rec2020Encode(double l) {
  const double alpha = 1.09929682680944, beta = 0.018053968510807;
  return l < beta ? 4.5 * l : alpha * std::pow(l, 0.45) - 0.0993;
}

// Kodak Cineon: white 685, black 95, 0.002 density a code, negative gamma 0.6.
inline double cineonBlackOffset() { return std::pow(10.0, (95.0 - 685.0) * 0.002 / 0.6); }
inline double cineonDecode(double v) {
  const double off = cineonBlackOffset();
  return (std::pow(10.0, (1023.0 * v - 685.0) * 0.002 / 0.6) - off) / (1.0 - off);
}
inline double cineonEncode(double l) {
  const double off = cineonBlackOffset();
  return (685.0 + 300.0 * std::log10(l * (1.0 - off) + off)) / 1023.0;
}

// PLogLin (Josh Pines): 0.18 at code 445, 0.002 density a code, gamma 0.6.
inline double plogDecode(double v) { return 0.18 * std::pow(10.0, (1023.0 * v - 445.0) * 0.002 / 0.6); }
inline double plogEncode(double l) { return (445.0 + std::log10(l / 0.18) * 0.6 / 0.002) / 1023.0; }

// ACEScc, Academy S-2014-003.
inline double acesccEncode(double l) {
  if (l <= 0.0) return (std::log2(std::pow(2.0, -16)) + 9.72) / 17.52;
  if (l < std::pow(2.0, -15)) return (std::log2(std::pow(2.0, -16) + l * 0.5) + 9.72) / 17.52;
  return (std::log2(l) + 9.72) / 17.52;
}
inline double acesccDecode(double v) {
  if (v < (9.72 - 15.0) / 17.52) return (std::pow(2.0, v * 17.52 - 9.72) - std::pow(2.0, -16)) * 2.0;
  return std::pow(2.0, v * 17.52 - 9.72);  // (the published cap at 65504 is far above code 1)
}

// ACEScct, Academy S-2016-001.
constexpr double kAcescctXBrk = 0.0078125, kAcescctYBrk = 0.155251141552511;
constexpr double kAcescctA = 10.5402377416545, kAcescctB = 0.0729055341958355;
inline double acescctEncode(double l) {
  return l <= kAcescctXBrk ? kAcescctA * l + kAcescctB : (std::log2(l) + 9.72) / 17.52;
}
inline double acescctDecode(double v) {
  return v <= kAcescctYBrk ? (v - kAcescctB) / kAcescctA : std::pow(2.0, v * 17.52 - 9.72);
}

// ACESproxy, Academy S-2013-001, 12-bit: CV 256 to 3760, 200 steps a stop,
// mid code 1700 at log2 -2.5; codes here are CV / 4095.
inline double acesproxyEncode(double l) {
  if (l <= std::pow(2.0, -9.72)) return 256.0 / 4095.0;
  const double cv = std::round((std::log2(l) + 2.5) * 200.0 + 1700.0);
  return std::clamp(cv, 256.0, 3760.0) / 4095.0;
}
inline double acesproxyDecode(double v) { return std::pow(2.0, (v * 4095.0 - 1700.0) / 200.0 - 2.5); }

// ADX (Academy Density Exchange), ACES ADX10 to ACES transform: density
// matrices CDD_TO_CID and EXP_TO_ACES, and above channel-independent density
// 0.6 the line logE = (100 / 55) cid - REF_PT,
// REF_PT = (7120 - 1520) / 8000 * (100 / 55) - log10(0.18).
// Plug-in form: the code is scaled by 2.048 (= 1024 / 500, not 1023 / 500),
// and below density 0.6 the density-to-exposure curve is the plug-in's
// closed form (a linear toe below 0, an exponential up to 0.01, a square
// root up to 0.6) in place of the transform's interpolated table.
struct Triple {
  double r, g, b;
};
constexpr double kCddToCid[9] = {0.75573, 0.05901, 0.16134, 0.22197, 0.96928, 0.07406, 0.0223, -0.02829, 0.7646};
constexpr double kExpToAces[9] = {0.72286, 0.11923, 0.01427, 0.1263, 0.76418, 0.08213, 0.15084, 0.11659, 0.90359};
inline Triple rowTimes(Triple a, const double* t) {
  return {a.r * t[0] + a.g * t[3] + a.b * t[6], a.r * t[1] + a.g * t[4] + a.b * t[7],
          a.r * t[2] + a.g * t[5] + a.b * t[8]};
}
inline void invert3(const double* m, double* r) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  r[0] = (m[4] * m[8] - m[5] * m[7]) / det;
  r[1] = (m[2] * m[7] - m[1] * m[8]) / det;
  r[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  r[3] = (m[5] * m[6] - m[3] * m[8]) / det;
  r[4] = (m[0] * m[8] - m[2] * m[6]) / det;
  r[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  r[6] = (m[3] * m[7] - m[4] * m[6]) / det;
  r[7] = (m[1] * m[6] - m[0] * m[7]) / det;
  r[8] = (m[0] * m[4] - m[1] * m[3]) / det;
}
inline double adxRefPoint() { return (7120.0 - 1520.0) / 8000.0 * (100.0 / 55.0) - std::log10(0.18); }
inline double adxDensityToExposure(double c) {
  if (c < 0.0) return 0.04911331 * c + 0.00130127;
  if (c < 0.01) return std::exp(37.74261 * c - 6.644415);
  if (c < 0.6) return std::exp(std::log(10.0) * std::sqrt(6.569476 * c - 0.03258072) - 6.685996);
  return std::pow(10.0, (100.0 / 55.0) * c - adxRefPoint());
}
inline double adxExposureToDensity(double e) {
  // the inverse of each segment above
  if (e < 0.00130127) return (e - 0.00130127) / 0.04911331;
  if (e < std::exp(37.74261 * 0.01 - 6.644415)) return (std::log(e) + 6.644415) / 37.74261;
  if (e < std::exp(std::log(10.0) * std::sqrt(6.569476 * 0.6 - 0.03258072) - 6.685996)) {
    const double s = (std::log(e) + 6.685996) / std::log(10.0);
    return (s * s + 0.03258072) / 6.569476;
  }
  return (std::log10(e) + adxRefPoint()) * 55.0 / 100.0;
}
inline Triple adxDecode(Triple v) {
  const Triple a{2.048 * v.r - 0.19, 2.048 * v.g - 0.19, 2.048 * v.b - 0.19};
  const Triple c = rowTimes(a, kCddToCid);
  return rowTimes({adxDensityToExposure(c.r), adxDensityToExposure(c.g), adxDensityToExposure(c.b)}, kExpToAces);
}
inline Triple adxEncode(Triple x) {
  double expInverse[9], densityInverse[9];
  invert3(kExpToAces, expInverse);
  invert3(kCddToCid, densityInverse);
  const Triple e = rowTimes(x, expInverse);
  const Triple d = rowTimes({adxExposureToDensity(e.r), adxExposureToDensity(e.g), adxExposureToDensity(e.b)},
                            densityInverse);
  auto code = [](double v) { return (v + 0.19) / 2.048; };
  return {code(d.r), code(d.g), code(d.b)};
}

// Nikon N-Log, version 1.0.0 of the maker's document.
inline double nlogEncode(double l) {
  return l < 0.328 ? 650.0 * std::cbrt(l + 0.0075) / 1023.0 : (150.0 * std::log(l) + 619.0) / 1023.0;
}
inline double nlogDecode(double v) {
  return v < 452.0 / 1023.0 ? std::pow(v * 1023.0 / 650.0, 3.0) - 0.0075 : std::exp((v * 1023.0 - 619.0) / 150.0);
}

// ARRI LogC3 (SUP 3.x), EI 800.
constexpr double kLogC3Cut = 0.010591, kLogC3A = 5.555556, kLogC3B = 0.052272, kLogC3C = 0.247190,
                 kLogC3D = 0.385537, kLogC3E = 5.367655, kLogC3F = 0.092809;
inline double logc3Encode(double l) {
  return l > kLogC3Cut ? kLogC3C * std::log10(kLogC3A * l + kLogC3B) + kLogC3D : kLogC3E * l + kLogC3F;
}
inline double logc3Decode(double v) {
  return v > kLogC3E * kLogC3Cut + kLogC3F ? (std::pow(10.0, (v - kLogC3D) / kLogC3C) - kLogC3B) / kLogC3A
                                           : (v - kLogC3F) / kLogC3E;
}

// RED Log3G10 (version 2): a 0.224282, b 155.975327, c 0.01, g 15.1927.
inline double log3g10Encode(double l) {
  const double x = l + 0.01;
  return x < 0.0 ? x * 15.1927 : 0.224282 * std::log10(x * 155.975327 + 1.0);
}
inline double log3g10Decode(double v) {
  return v < 0.0 ? v / 15.1927 - 0.01 : (std::pow(10.0, v / 0.224282) - 1.0) / 155.975327 - 0.01;
}

// Sony S-Log (original): y = 0.432699 log10(t + 0.037584) + 0.616596 + 0.03.
inline double slogEncode(double t) { return 0.432699 * std::log10(t + 0.037584) + 0.616596 + 0.03; }
inline double slogDecode(double y) { return std::pow(10.0, (y - 0.616596 - 0.03) / 0.432699) - 0.037584; }
// S-Log in 10-bit video range (64 to 940), scene reflectance t / 0.9.
inline double slogVideoEncode(double x) { return (slogEncode(x / 0.9) * 876.0 + 64.0) / 1023.0; }
inline double slogVideoDecode(double v) { return 0.9 * slogDecode((v * 1023.0 - 64.0) / 876.0); }

// FUJIFILM F-Log2 data sheet.
inline double flog2Encode(double l) {
  return l >= 0.000889 ? 0.245281 * std::log10(5.555556 * l + 0.064829) + 0.384316 : 8.799461 * l + 0.092864;
}
inline double flog2Decode(double v) {
  return v >= 0.100686685370811 ? std::pow(10.0, (v - 0.384316) / 0.245281) / 5.555556 - 0.064829 / 5.555556
                                : (v - 0.092864) / 8.799461;
}

// FilmLight T-Log.
constexpr double kTLogO = 0.075, kTLogA = 0.5520126568606655, kTLogB = 0.09232902596577353,
                 kTLogC = 0.0057048244042473785, kTLogG = 16.184376489665897;
inline double tlogEncode(double l) { return l < 0.0 ? kTLogG * l + kTLogO : kTLogB * std::log(l + kTLogC) + kTLogA; }
inline double tlogDecode(double v) { return v < kTLogO ? (v - kTLogO) / kTLogG : std::exp((v - kTLogA) / kTLogB) - kTLogC; }

// Sony S-Log3.
inline double slog3Encode(double l) {
  return l >= 0.01125 ? (420.0 + std::log10((l + 0.01) / (0.18 + 0.01)) * 261.5) / 1023.0
                      : (l * (171.2102946929 - 95.0) / 0.01125 + 95.0) / 1023.0;
}
inline double slog3Decode(double v) {
  return v >= 171.2102946929 / 1023.0 ? std::pow(10.0, (v * 1023.0 - 420.0) / 261.5) * (0.18 + 0.01) - 0.01
                                      : (v * 1023.0 - 95.0) * 0.01125 / (171.2102946929 - 95.0);
}

// Panasonic V-Log.
inline double vlogEncode(double l) { return l < 0.01 ? 5.6 * l + 0.125 : 0.241514 * std::log10(l + 0.00873) + 0.598206; }
inline double vlogDecode(double v) {
  return v < 0.181 ? (v - 0.125) / 5.6 : std::pow(10.0, (v - 0.598206) / 0.241514) - 0.00873;
}

// Canon Log (Canon-Log transfer characteristic, 2012): IRE =
// 0.529136 log10(10.1596 x + 1) + 0.0730597, odd about black, placed in the
// 10-bit video range: code = (876 IRE + 64) / 1023.
inline double clogEncode(double x) {
  const double ire = (x < 0.0 ? -1.0 : 1.0) * 0.529136 * std::log10(10.1596 * std::fabs(x) + 1.0) + 0.0730597;
  return (876.0 * ire + 64.0) / 1023.0;
}
inline double clogDecode(double v) {
  const double ire = (v * 1023.0 - 64.0) / 876.0;
  const double s = ire < 0.0730597 ? -1.0 : 1.0;
  return s * (std::pow(10.0, s * (ire - 0.0730597) / 0.529136) - 1.0) / 10.1596;
}
// Canon Log 2 (Canon input transform for Cinema Gamut).
inline double clog2Encode(double x) {
  const double s = x < 0.0 ? -1.0 : 1.0;
  return s * 0.24136077 * std::log10(87.09937 * std::fabs(x) + 1.0) + 0.092864125;
}
inline double clog2Decode(double v) {
  const double s = v < 0.092864125 ? -1.0 : 1.0;
  return s * (std::pow(10.0, s * (v - 0.092864125) / 0.24136077) - 1.0) / 87.09937;
}
// Canon Log 3 (Canon input transform for Cinema Gamut).
inline double clog3Encode(double x) {
  if (x < -0.014) return -0.36726845 * std::log10(1.0 - 14.98325 * x) + 0.12783901;
  if (x <= 0.014) return 1.9754798 * x + 0.12512219;
  return 0.36726845 * std::log10(14.98325 * x + 1.0) + 0.12240537;
}
inline double clog3Decode(double v) {
  if (v < 0.097465473) return -(std::pow(10.0, (0.12783901 - v) / 0.36726845) - 1.0) / 14.98325;
  if (v <= 0.15277891) return (v - 0.12512219) / 1.9754798;
  return (std::pow(10.0, (v - 0.12240537) / 0.36726845) - 1.0) / 14.98325;
}

// DJI D-Log white paper. Plug-in form: the decode ends with the factor
// 1.0109156 (the Cineon one) where the paper divides by 0.9892.
inline double dlogEncode(double l) {
  return l <= 0.0078 ? 6.025 * l + 0.0929 : std::log10(l * 0.9892 + 0.0108) * 0.256663 + 0.584555;
}
inline double dlogDecode(double v) {
  return v <= 0.14 ? (v - 0.0929) / 6.025 : (std::pow(10.0, 3.89616 * v - 2.27752) - 0.0108) * 1.0109156;
}

// IEC 61966-2-1 (sRGB).
inline double srgbEncode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
inline double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// FUJIFILM F-Log data sheet.
inline double flogEncode(double l) {
  return l >= 0.00089 ? 0.344676 * std::log10(0.555556 * l + 0.009468) + 0.790453 : 8.735631 * l + 0.092864;
}
inline double flogDecode(double v) {
  return v >= 0.100537775223865 ? std::pow(10.0, (v - 0.790453) / 0.344676) / 0.555556 - 0.009468 / 0.555556
                                : (v - 0.092864) / 8.735631;
}

// Pure power curves (ITU-R BT.1886 with a black of 0 and a white of 1 for 2.4).
inline double gammaDecode(double v, double g) { return std::pow(v, g); }
inline double gammaEncode(double l, double g) { return std::pow(l, 1.0 / g); }
// DCDM, light relative to the 48 cd/m2 white: L = 52.37 v^2.6 cd/m2.
inline double dcdmDecode(double v) { return 52.37 / 48.0 * std::pow(v, 2.6); }
inline double dcdmEncode(double x) { return std::pow(48.0 / 52.37 * x, 1.0 / 2.6); }

// GoPro Protune.
inline double protuneEncode(double l) { return std::log(l * 112.0 + 1.0) / std::log(113.0); }
inline double protuneDecode(double v) { return (std::pow(113.0, v) - 1.0) / 112.0; }

// SMPTE ST 2084: code to cd/m2 and back.
constexpr double kPqM1 = 2610.0 / 16384.0, kPqM2 = 2523.0 / 4096.0 * 128.0, kPqC1 = 3424.0 / 4096.0,
                 kPqC2 = 2413.0 / 4096.0 * 32.0, kPqC3 = 2392.0 / 4096.0 * 32.0;
inline double pqEotf(double v) {
  const double t = std::pow(v, 1.0 / kPqM2);
  return 10000.0 * std::pow(std::max(t - kPqC1, 0.0) / (kPqC2 - kPqC3 * t), 1.0 / kPqM1);
}
inline double pqInverseEotf(double l) {
  const double y = std::pow(l / 10000.0, kPqM1);
  return std::pow((kPqC1 + kPqC2 * y) / (1.0 + kPqC3 * y), kPqM2);
}
// Plug-in form: the PQ inputs carry a system gamma of 1.2 at 1000 cd/m2 on
// the BT.2100 luma, in the manner of the BT.2100 HLG OOTF.
inline double bt2100Luma(Triple c) { return 0.2627 * c.r + 0.678 * c.g + 0.0593 * c.b; }
inline Triple pqDecode(Triple v) {
  const Triple l{pqEotf(v.r), pqEotf(v.g), pqEotf(v.b)};
  const double y = bt2100Luma(l);
  if (y == 0.0) return {0.0, 0.0, 0.0};
  const double f = std::pow(0.001 * y, (1.0 - 1.2) / 1.2);
  return {0.001 * l.r * f, 0.001 * l.g * f, 0.001 * l.b * f};
}
inline Triple pqEncode(Triple x) {
  const double g = 1000.0 * std::pow(bt2100Luma(x), 1.2 - 1.0);
  return {pqInverseEotf(x.r * g), pqInverseEotf(x.g * g), pqInverseEotf(x.b * g)};
}

// ITU-R BT.2100 HLG OETF and its inverse. Plug-in form: the encode takes
// scene light up to 12.
constexpr double kHlgA = 0.17883277, kHlgB = 1.0 - 4.0 * kHlgA;
inline double hlgC() { return 0.5 - kHlgA * std::log(4.0 * kHlgA); }
inline double hlgEncode(double e) { return e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : kHlgA * std::log(12.0 * e - kHlgB) + hlgC(); }
inline double hlgDecode(double v) { return v <= 0.5 ? v * v / 3.0 : (std::exp((v - hlgC()) / kHlgA) + kHlgB) / 12.0; }

// DaVinci Intermediate (DaVinci Wide Gamut white paper).
constexpr double kDiA = 0.0075, kDiB = 7.0, kDiC = 0.07329248, kDiM = 10.44426855, kDiLinCut = 0.00262409,
                 kDiLogCut = 0.02740668;
inline double diEncode(double l) { return l <= kDiLinCut ? l * kDiM : (std::log2(l + kDiA) + kDiB) * kDiC; }
inline double diDecode(double v) { return v <= kDiLogCut ? v / kDiM : std::pow(2.0, v / kDiC - kDiB) - kDiA; }

// ARRI LogC4, as ARRI publishes it.
inline double logc4A() { return (std::pow(2.0, 18.0) - 16.0) / 117.45; }
constexpr double kLogC4B = (1023.0 - 95.0) / 1023.0, kLogC4C = 95.0 / 1023.0;
inline double logc4S() {
  return 7.0 * kLn2 * std::pow(2.0, 7.0 - 14.0 * kLogC4C / kLogC4B) / (logc4A() * kLogC4B);
}
inline double logc4T() { return (std::pow(2.0, 14.0 * (-kLogC4C / kLogC4B) + 6.0) - 64.0) / logc4A(); }
inline double logc4Encode(double x) {
  return x >= logc4T() ? (std::log2(logc4A() * x + 64.0) - 6.0) / 14.0 * kLogC4B + kLogC4C : (x - logc4T()) / logc4S();
}
inline double logc4Decode(double v) {
  return v >= 0.0 ? (std::pow(2.0, 14.0 * (v - kLogC4C) / kLogC4B + 6.0) - 64.0) / logc4A() : v * logc4S() + logc4T();
}

// Blackmagic Generation 5 Film.
constexpr double kBmdA = 0.08692876065491224, kBmdB = 0.005494072432257808, kBmdC = 0.5300133392291939,
                 kBmdD = 8.283605932402494, kBmdE = 0.09246575342465753, kBmdLinCut = 0.005;
inline double bmdEncode(double l) { return l < kBmdLinCut ? kBmdD * l + kBmdE : kBmdA * std::log(l + kBmdB) + kBmdC; }
inline double bmdDecode(double v) {
  return v < kBmdD * kBmdLinCut + kBmdE ? (v - kBmdE) / kBmdD : std::exp((v - kBmdC) / kBmdA) - kBmdB;
}

}  // namespace published
