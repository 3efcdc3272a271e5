/*
 * Turns a CUDA status into its name, a one-line report, or a pass/fail answer that prints the
 * report on failure.
 */
#include "plugin/gpu/CudaStatus.h"

#include <cstdio>

namespace qv {

const char* cudaErrorName(cudaError_t status) { return cudaGetErrorName(status); }

std::string cudaErrorText(cudaError_t status, const char* expression, const char* file, int line) {
  const char* name = cudaErrorName(status);
  // The first pass only measures. The second may write size() + 1 bytes because a string's storage
  // has room for the terminating null; a negative length, an encoding error, gives an empty text.
  int length = std::snprintf(nullptr, 0, "CUDA error at %s:%d code=%d(%s) \"%s\" \n", file ? file : "", line,
                             static_cast<int>(status), name ? name : "", expression ? expression : "");
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    std::snprintf(&text[0], text.size() + 1, "CUDA error at %s:%d code=%d(%s) \"%s\" \n", file ? file : "", line,
                  static_cast<int>(status), name ? name : "", expression ? expression : "");
  return text;
}

bool checkCudaError(cudaError_t status, const char* expression, const char* file, int line) {
  if (status == cudaSuccess) return true;
  const std::string text = cudaErrorText(status, expression, file, line);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace qv
