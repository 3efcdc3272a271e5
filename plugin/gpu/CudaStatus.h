#pragma once
// The CUDA status check of the device report. Reentrant; keeps no state.
#include <string>

#include "device/compat.h"

namespace qv {

// The runtime's name of a CUDA status.
const char* cudaErrorName(cudaError_t status);
// The line checkCudaError reports:
// "CUDA error at <file>:<line> code=<status>(<name>) \"<expression>\" \n".
std::string cudaErrorText(cudaError_t status, const char* expression, const char* file, int line);
// Status 0: nothing, returns true. Otherwise writes cudaErrorText to the
// standard error stream and returns false; the caller fails its action (or
// reports the failure) -- the process is never ended here.
bool checkCudaError(cudaError_t status, const char* expression, const char* file, int line);

}  // namespace qv
