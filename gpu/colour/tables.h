#pragma once
// The 13 constant colour tables of the device image.
//
// Matrix tables hold nine floats, a 3 x 3 matrix stored row by row (entry
// [i][j] at float 3i + j) and applied as a row vector times the table:
// out[j] = in[0] T[0][j] + in[1] T[1][j] + in[2] T[2][j]. Primaries tables
// hold eight floats: xR, yR, xG, yG, xB, yB, xW, yW (CIE 1931 chromaticities
// of the three primaries and the white).
//
// Each table is described once, in QV_COLOUR_CONSTANT_TABLES, and that list
// defines both copies of it:
//   - the device copy, `static __constant__` (there is no relocatable device
//     code, so every translation unit that includes this header holds its own
//     copy), read by kernels;
//   - the host copy in qv::host_tables, a constexpr array, because host code
//     built by nvcc cannot read constant memory.
// Functions compiled for both sides reach a table through QV_COLOUR_TABLE(name),
// which picks the copy the current compilation may read. Under the cpu
// back-end the "device" copy is an ordinary global and is read directly.
#include "device/compat.h"

// X(name, count, values...) for every table, in registration order.
#define QV_COLOUR_CONSTANT_TABLES(X)                                                              \
  /* ACES AP0 to AP1 */                                                                           \
  X(AP0_2_AP1_MAT, 9, 1.4514393f, -0.07655378f, 0.008316148f, -0.23651075f, 1.1762297f,           \
    -0.00603245f, -0.21492857f, -0.09967592f, 0.9977163f)                                         \
  /* ACES AP1 to AP0 */                                                                           \
  X(AP1_2_AP0_MAT, 9, 0.6954522f, 0.044794563f, -0.005525883f, 0.1406787f, 0.8596711f,            \
    0.00402521f, 0.16386907f, 0.09553432f, 1.0015007f)                                            \
  /* ADX: channel-dependent to channel-independent density */                                     \
  X(CDD_TO_CID, 9, 0.75573f, 0.05901f, 0.16134f, 0.22197f, 0.96928f, 0.07406f, 0.0223f,           \
    -0.02829f, 0.7646f)                                                                           \
  /* ADX: printing-density exposure to ACES */                                                    \
  X(EXP_TO_ACES, 9, 0.72286f, 0.11923f, 0.01427f, 0.1263f, 0.76418f, 0.08213f, 0.15084f,          \
    0.11659f, 0.90359f)                                                                           \
  /* Bradford cone response, transposed */                                                       \
  X(CONE_RESP_MAT_BRADFORD, 9, 0.8951f, -0.7502f, 0.0389f, 0.2664f, 1.7135f, -0.0685f, -0.1614f,  \
    0.0367f, 1.0296f)                                                                             \
  X(AP1_PRI, 8, 0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f, 0.32168f, 0.33767f)                \
  X(AP0, 8, 0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f)                   \
  X(REC709_PRI, 8, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.31271f, 0.32902f)                    \
  X(P3D65_PRI, 8, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.31271f, 0.32902f)                  \
  X(P3DCI_PRI, 8, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.314f, 0.351f)                      \
  X(P3D60_PRI, 8, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.32168f, 0.33767f)                  \
  /* ARRI Wide Gamut 4, D65 */                                                                    \
  X(AWG4_PRI, 8, 0.7347f, 0.2653f, 0.1424f, 0.8576f, 0.0991f, -0.0308f, 0.3127f, 0.329f)          \
  /* Rec.709 primaries, D55 white */                                                              \
  X(D55_PRI, 8, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.33242f, 0.34743f)

namespace qv::colour {

namespace host_tables {
#define QV_HOST_COLOUR_TABLE(name, count, ...) inline constexpr float name[count] = {__VA_ARGS__};
QV_COLOUR_CONSTANT_TABLES(QV_HOST_COLOUR_TABLE)
#undef QV_HOST_COLOUR_TABLE
}  // namespace host_tables

#if defined(__CUDACC__) || defined(QUORVELIN_DEVICE_CPU)
#define QV_DEVICE_COLOUR_TABLE(name, count, ...) \
  [[maybe_unused]] static __constant__ float name[count] = {__VA_ARGS__};
QV_COLOUR_CONSTANT_TABLES(QV_DEVICE_COLOUR_TABLE)
#undef QV_DEVICE_COLOUR_TABLE
#endif

// One table, by name and size; the list of all of them is kColourTables.
struct ColourTableInfo {
  const char* name;
  const float* values;  // the host copy
  int count;
};

#define QV_COLOUR_TABLE_INFO(name, count, ...) ColourTableInfo{#name, host_tables::name, count},
inline constexpr ColourTableInfo kColourTables[] = {QV_COLOUR_CONSTANT_TABLES(QV_COLOUR_TABLE_INFO)};
#undef QV_COLOUR_TABLE_INFO

}  // namespace qv::colour

// The copy of a table that the code being compiled may read: constant memory
// in device code (and under the cpu back-end), the host copy in host code
// built for the cuda back-end.
#if defined(__CUDA_ARCH__) || defined(QUORVELIN_DEVICE_CPU)
#define QV_COLOUR_TABLE(name) (::qv::colour::name)
#else
#define QV_COLOUR_TABLE(name) (::qv::colour::host_tables::name)
#endif
