// The device runtime in a module opened at run time, as a host opens the
// plug-in: this test does not link the runtime; the module brings it in, and
// its kernels must find their built-in indices there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DeviceLibraryOpenedAtRunTime, RunsABarrierKernelOfTheModule) {
  void* module = dlopen(QUORVELIN_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Transpose = int (*)(const float*, float*, int, int);
  auto transpose = reinterpret_cast<Transpose>(dlsym(module, "quorvelinTestModuleTranspose"));
  ASSERT_NE(transpose, nullptr) << dlerror();
  const int w = 70, h = 45;
  std::vector<float> plane(w * h), result(w * h, -1.0f);
  for (int i = 0; i < w * h; ++i) plane[i] = static_cast<float>(i);
  ASSERT_EQ(transpose(plane.data(), result.data(), w, h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(result[x * h + y], plane[y * w + x]) << x << "," << y;
}

}  // namespace
