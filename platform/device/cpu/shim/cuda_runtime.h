#pragma once
// Under the cpu back-end <cuda_runtime.h> is the stand-in runtime with its
// kernel language (see cuda_runtime_api.h here).
#include "device/compat.h"
