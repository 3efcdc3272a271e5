#pragma once
// cpu back-end: the project's stand-in for the CUDA runtime.
#include "device/cpu/kernel.h"
#include "device/cpu/launch.h"
#include "device/cpu/runtime_api.h"
#include "device/cpu/types.h"
