#pragma once
// Under the cpu back-end <cuda_runtime_api.h> is the stand-in runtime, so that
// headers which look for the CUDA runtime (CCCL's among them) find this one
// and never a toolkit's on the system include path.
#include "device/cpu/runtime_api.h"
