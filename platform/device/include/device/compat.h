#pragma once
// The one header for device portability. Kernels, launch functions and the
// host code that drives the GPU include this and nothing else that knows
// which back-end it is built for.
//
// What it provides on both back-ends:
//   - the CUDA runtime API and kernel language (qualifiers, built-in indices,
//     vector types, intrinsics, textures);
//   - QV_SHARED(type, name, dims): a block-shared array (use it in place of a
//     raw __shared__ declaration);
//   - qv::textureFetch<T>(texture, i) and qv::textureRead2D<T>(texture, x, y):
//     tex1Dfetch and tex2D, read on the cpu back-end as plain array reads
//     where the texture's kind allows (float texels, no filtering);
//   - qv::launch(kernel, grid, block, args...): launches a kernel on the
//     current device's default stream and returns the launch status.
// Device sums (Thrust) come from "device/reduce.h".
#if defined(QUORVELIN_DEVICE_CUDA)
#include "device/cuda/backend.h"
#elif defined(QUORVELIN_DEVICE_CPU)
#include "device/cpu/backend.h"
#else
#error "No device back-end selected: define QUORVELIN_DEVICE_CUDA or QUORVELIN_DEVICE_CPU"
#endif
