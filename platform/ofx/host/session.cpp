/*
 * Copies a built plug-in bundle into a fresh temporary folder, points OFX_PLUGIN_PATH at it, then
 * finds and loads the binary and attaches its first plug-in to a new host. The folder must be
 * filled before the search, and the binary loaded before the host can attach anything. instance()
 * then runs describe() if that has not happened yet and creates the instance; a status other than
 * OK becomes an exception naming the step.
 */
#include "platform/ofx/host/session.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qv::host {

namespace fs = std::filesystem;

TemporaryPluginPath::TemporaryPluginPath(const std::string& builtBinary) {
  // .../NAME.ofx.bundle/Contents/Linux-x86-64/NAME.ofx
  const fs::path bundle = fs::path(builtBinary).parent_path().parent_path().parent_path();
  std::string pattern = (fs::temp_directory_path() / "quorvelin-ofx-XXXXXX").string();
  // mkdtemp() replaces the X characters in place, so the pattern afterwards holds the real folder
  // name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary plug-in folder");
  folder_ = pattern;
  fs::copy(bundle, fs::path(folder_) / bundle.filename(), fs::copy_options::recursive);
  if (const char* previous = std::getenv("OFX_PLUGIN_PATH")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  setenv("OFX_PLUGIN_PATH", folder_.c_str(), 1);
}

TemporaryPluginPath::~TemporaryPluginPath() {
  // A variable that was set but empty is put back as empty, not removed.
  if (hadPrevious_)
    setenv("OFX_PLUGIN_PATH", previous_.c_str(), 1);
  else
    unsetenv("OFX_PLUGIN_PATH");
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

Session::Session(HostOptions options, const std::string& builtBinary) {
  path_ = std::make_unique<TemporaryPluginPath>(builtBinary);
  host_ = std::make_unique<Host>(std::move(options));
  const std::vector<std::string> found = findBinaries(path_->folder());
  if (found.size() != 1) throw std::runtime_error("expected one plug-in binary in the temporary plug-in path");
  binaryPath_ = found.front();
  binary_ = std::make_unique<Binary>(binaryPath_);
  // Kept loaded to the end of the process, as hosts keep the plug-ins they
  // use: each session loads its own copy from its own folder.
  binary_->keepLoaded();
  if (binary_->count() < 1) throw std::runtime_error("the binary holds no plug-in");
  plugin_ = &host_->attach(binary_->plugin(0));
}

namespace {
void require(OfxStatus status, const char* step) {
  if (status != kOfxStatOK) throw std::runtime_error(std::string(step) + " answered " + statusName(status));
}
}  // namespace

void Session::describe(const std::string& context) {
  require(plugin_->load(), "load");
  require(plugin_->describe(), "describe");
  require(plugin_->describeInContext(context), "describe in context");
  described_ = true;
}

std::unique_ptr<Instance> Session::instance(const std::string& context) {
  if (!described_) describe(context);
  OfxStatus status = kOfxStatOK;
  auto instance = plugin_->createInstance(context, &status);
  require(status, "create instance");
  return instance;
}

}  // namespace qv::host
