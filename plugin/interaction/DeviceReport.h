#pragma once
// The device report: the NVIDIA driver, the CUDA versions and every CUDA
// device with its NVML counterpart (matched by PCI address), its
// utilisation, capability, cores, texture limits, compute and driver mode,
// and the peer access between devices of the TCC flag.
//
// Every query's status is tested: a failed one gives a line naming the
// call, its status in decimal and the library's name for it, in place of
// the lines that need its answer, and a failed query never matches a
// device. Each NVML and NVAPI initialisation made here is paired with its
// shutdown or unload before the call returns, the calling thread's current
// CUDA device is left alone, and nothing here ends the process.
#include <string>

namespace qv::interaction {

std::string deviceReport();

}  // namespace qv::interaction
