#pragma once
// A temporary configuration folder for tests that create instances: every
// instance reads (and may write) the GPU configuration file, which must not
// be the user's. The folder is named in QUORVELIN_CONFIG_DIR for the object's
// lifetime and holds a valid file (GPU selection and grain depth of the
// caller's choosing), so that construction sends no first-use message.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace qv::test {

class ConfigFolder {
 public:
  explicit ConfigFolder(int gpuSelection = 0, int grainDepth = 3) {
    char pattern[] = "/tmp/quorvelin-config-XXXXXX";
    if (mkdtemp(pattern)) folder_ = std::string(pattern) + "/";
    const char* previous = getenv("QUORVELIN_CONFIG_DIR");
    hadPrevious_ = previous != nullptr;
    if (previous) previous_ = previous;
    setenv("QUORVELIN_CONFIG_DIR", folder_.c_str(), 1);
    write(gpuSelection, grainDepth);
  }
  ~ConfigFolder() {
    if (hadPrevious_)
      setenv("QUORVELIN_CONFIG_DIR", previous_.c_str(), 1);
    else
      unsetenv("QUORVELIN_CONFIG_DIR");
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  ConfigFolder(const ConfigFolder&) = delete;
  ConfigFolder& operator=(const ConfigFolder&) = delete;

  const std::string& folder() const { return folder_; }
  std::string path() const { return folder_ + "quorvelin_natron_gpu_config.txt"; }

  // The file's text for a selection and a depth.
  static std::string text(int gpuSelection, int grainDepth) {
    return "Natron GPU selection(0,1,2,3)----------|" + std::to_string(gpuSelection) +
           "\nFilm Grain Depth(0,1,2,3,4,5,6,7)------|" + std::to_string(grainDepth) + "\n";
  }
  void write(int gpuSelection, int grainDepth) const { put(text(gpuSelection, grainDepth)); }
  void put(const std::string& contents) const {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << contents;
  }
  std::string contents() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string folder_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A configuration folder for a whole test program:
//   const auto* kConfig = testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);
class ConfigFolderEnvironment : public testing::Environment {
 public:
  void SetUp() override { folder_ = std::make_unique<ConfigFolder>(); }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<ConfigFolder> folder_;
};

}  // namespace qv::test
