#include "look.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace qv::render {
namespace {

namespace fs = std::filesystem;

// An environment variable set for a scope, its earlier value (or absence)
// restored at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A link to the file in a fresh temporary folder, removed with it. The
// dialog's script is a list of steps separated by ';', read again only when
// its text changes: a path of its own for each load keeps any path (one
// with a ';' too) and a second load of the same file working.
class FreshLink {
 public:
  explicit FreshLink(const std::string& target) {
    std::string pattern = (fs::temp_directory_path() / "quorvelin-look-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for the Look");
    folder_ = pattern;
    path_ = (folder_ / "look.prm").string();
    std::error_code error;
    fs::create_symlink(fs::absolute(target, error), path_, error);
    if (error || path_.find(';') != std::string::npos) {
      fs::remove_all(folder_, error);
      throw std::runtime_error("cannot link the Look into a temporary folder");
    }
  }
  ~FreshLink() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FreshLink(const FreshLink&) = delete;
  FreshLink& operator=(const FreshLink&) = delete;

  const std::string& path() const { return path_; }

 private:
  fs::path folder_;
  std::string path_;
};

bool writes(const host::ParamCall& call) {
  return call.kind == host::ParamCall::Set || call.kind == host::ParamCall::SetAtTime;
}

}  // namespace

void loadLook(host::Instance& instance, const std::string& path) {
  host::Host& host = instance.plugin().host();
  const std::size_t messagesBefore = host.messages().size();
  const std::size_t logged = instance.paramLog().size();
  OfxStatus status = kOfxStatOK;
  {
    const FreshLink link(path);
    const ScopedVariable dialog("QUORVELIN_DIALOG", "scripted");
    const ScopedVariable script("QUORVELIN_DIALOG_SCRIPT", "open:path:" + link.path());
    status = instance.userEdit("LoadLooks", {1.0});
  }
  if (status != kOfxStatOK && status != kOfxStatReplyDefault)
    throw std::runtime_error("pressing LoadLooks failed: " + host::statusName(status));

  const std::vector<host::ParamCall> log = instance.paramLog();
  for (std::size_t i = logged; i < log.size(); ++i)
    if (writes(log[i])) return;
  std::string text;
  const std::vector<host::MessageRecord> messages = host.messages();
  for (std::size_t i = messagesBefore; i < messages.size(); ++i)
    if (messages[i].kind != host::MessageRecord::ClearPersistent)
      text += (text.empty() ? "" : "\n") + messages[i].text;
  throw LookError(text.empty() ? "the Look was not loaded" : text);
}

}  // namespace qv::render
