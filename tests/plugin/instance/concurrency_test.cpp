// Instances constructed and destroyed on one thread while another renders:
// the render thread takes the render guard as renders do, copies the record
// and holds the current tables, and must always find the grain table mask
// matching the planes it holds, planes it can still use after letting the
// guard go, and a product table. Run under ThreadSanitizer
// (-DQUORVELIN_SANITIZE=thread) this also shows construction's writes racing
// with nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "device/cpu/control.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/SharedRecord.h"
#include "platform/ofx/host/host.h"
#include "tests/plugin/instance/in_process.h"
#include "tests/support/config_folder.h"

namespace {

TEST(ConcurrentConstruction, RendersAlwaysSeeACompleteSet) {
  qv::test::ConfigFolder config(0, 1);
  qv::test::InProcessPlugin session;
  auto rendered = session.create();
  ASSERT_TRUE(rendered);
  const OfxRectI frame{0, 0, 16, 8};
  auto source = std::make_shared<qv::host::HostImage>(frame);
  source->fill([](int x, int y, int c) { return float(x + 16 * y + 128 * c); });
  auto output = std::make_shared<qv::host::HostImage>(frame);
  rendered->clip("Source")->setImage(source);
  rendered->clip("Output")->setImage(output);

  std::atomic<bool> done{false};
  std::atomic<int> renders{0};
  std::atomic<int> mismatches{0};
  std::thread renderer([&] {
    while (!done.load()) {
      if (rendered->render(frame) != kOfxStatOK) mismatches++;
      qv::RenderSettings copy;
      qv::GrainTables held;
      {
        std::lock_guard<std::mutex> lock(qv::gRenderGuard);
        copy = qv::gRenderSettings;
        held = qv::currentGrainTables();
        if (!held.table || copy.m_table != held.table->data()) mismatches++;
        if (copy.gpuReady) {
          if (!held.planes || !held.planes->complete() ||
              held.planes->length() != static_cast<std::size_t>(copy.grainTableMask) + 1) {
            mismatches++;
          } else {
            // Filling the planes happens under the guard.
            for (int k = 0; k < qv::kGrainPlaneCount; ++k) held.planes->plane(k)[copy.grainTableMask] = float(k);
          }
        }
      }
      // The upload reads them after the guard is let go.
      if (copy.gpuReady && held.planes && held.planes->complete())
        for (int k = 0; k < qv::kGrainPlaneCount; ++k)
          if (held.planes->plane(k)[copy.grainTableMask] != float(k)) mismatches++;
      renders++;
    }
  });

  for (int i = 0; i < 24; ++i) {
    config.write(0, i % 3);  // depths 0, 1, 2: the planes are replaced at most constructions
    auto instance = session.create();
    ASSERT_TRUE(instance);
  }
  while (renders.load() < 10) std::this_thread::yield();
  done = true;
  renderer.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(output->at(15, 7, 2), source->at(15, 7, 2));
  rendered.reset();
  EXPECT_EQ(qv::cpu::liveAllocations(), 0);
}

}  // namespace
