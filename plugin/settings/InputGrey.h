#pragma once
// The code value of 18% grey in each of the 49 InputGamut encodings, by
// option index, and the tone pivot the negative and print stages take from it.
namespace qv {

inline constexpr int kInputGamutCount = 49;

// Exact decimal constants; the 1024ths are the 10-bit code values of the log
// encodings that publish grey that way (470, 445, 420, 433, 408).
inline constexpr double kInputGreyCode[kInputGamutCount] = {
    0.18,                // 0 Linear Rec.709|sRGB
    0.405,               // 1 Scene Rec.709
    0.458984375,         // 2 Cineon
    0.4345703125,        // 3 PLogLin
    0.18,                // 4 ACES (AP0) Linear
    0.18,                // 5 ACEScg (AP1) Linear
    0.414,               // 6 ACEScc (AP1)
    0.414,               // 7 ACEScct (AP1)
    0.414,               // 8 ACESproxy (AP1)
    0.458984375,         // 9 ADX Log
    0.352,               // 10 Nikon N-log
    0.391,               // 11 ARRI LogC3
    0.33333,             // 12 RED Log3G10 | Log3G12
    0.377,               // 13 FujiFilm F-Log2
    0.323,               // 14 Filmlight T-Log
    0.406,               // 15 Sony S-Log3
    0.41015625,          // 16 Sony S-Log3.Cine
    0.41015625,          // 17 Sony S-Log3.Venice
    0.41015625,          // 18 Sony S-Log3.Venice.Cine
    0.4228515625,        // 19 Panasonic V-Log
    0.343,               // 20 Canon C-Log-D
    0.343,               // 21 Canon C-Log-T
    0.398,               // 22 Canon C-Log2-D
    0.398,               // 23 Canon C-Log2-T
    0.343,               // 24 Canon C-Log3-D
    0.343,               // 25 Canon C-Log3-T
    0.3984375,           // 26 DJI D-Log
    0.466,               // 27 sRGB Display
    0.458984375,         // 28 FujiFilm F-Log
    0.405,               // 29 Rec.2020|2100 Scene
    0.18,                // 30 Rec.2020|2100 Linear
    0.531,               // 31 P3-D60
    0.531,               // 32 P3-D65
    0.531,               // 33 P3-DCI
    0.499,               // 34 BT.1886
    0.458984375,         // 35 REDcolor2 REDlogFilm
    0.458984375,         // 36 REDcolor3 REDlogFilm
    0.458984375,         // 37 REDcolor4 REDlogFilm
    0.458984375,         // 38 DRAGONcolor REDlogFilm
    0.458984375,         // 39 DRAGONcolor2 REDlogFilm
    0.68,                // 40 GoPro Color
    0.68,                // 41 GoPro Protune Flat
    0.378,               // 42 ST2084 Rec.2100 PQ
    0.378,               // 43 ST2084 P3-D65 PQ
    0.212,               // 44 HLG (Scene)
    0.336043,            // 45 DWG - Intermediate
    0.531,               // 46 DCDM
    0.2784,              // 47 ARRI LogC4
    0.3835616438356165,  // 48 BMD Film Gen 5
};

// The grey code value moved halfway towards 0.5: the pivot of the tone
// curves. An index outside 0-48 takes option 0's.
constexpr double greyPivot(int inputGamut) {
  const double g = kInputGreyCode[inputGamut >= 0 && inputGamut < kInputGamutCount ? inputGamut : 0];
  return 0.5 + (g - 0.5) / 2.0;
}

}  // namespace qv
