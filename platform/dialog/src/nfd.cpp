// The dialog calls: back-end choice, the scripted back-end, error texts,
// path ownership and the call log.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "dialog/scripted.h"
#include "internal.h"

namespace qv::dialog {
namespace {

using detail::Answer;
using detail::Request;

enum class Backend { Gtk, None, Scripted };

thread_local std::string tError;

std::mutex gMutex;
bool gScriptOverride = false;      // setScript was called
std::string gScriptSource;         // the text the steps were parsed from
bool gScriptParsed = false;
struct Step {
  std::string kind, outcome, text;
};
std::vector<Step> gSteps;
std::vector<Call> gCalls;
std::atomic<int> gInits{0}, gQuits{0}, gPaths{0};

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Backend backend() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gScriptOverride) return Backend::Scripted;
  }
  const std::string chosen = env("QUORVELIN_DIALOG");
  if (chosen == "scripted") return Backend::Scripted;
  if (chosen == "none") return Backend::None;
  if (chosen == "gtk") return Backend::Gtk;
  return detail::displayAvailable() ? Backend::Gtk : Backend::None;
}

void parseScript(const std::string& source) {
  gSteps.clear();
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find(';', start);
    if (end == std::string::npos) end = source.size();
    const std::string item = source.substr(start, end - start);
    if (!item.empty()) {
      Step step;
      const std::size_t a = item.find(':');
      step.kind = item.substr(0, a);
      if (a != std::string::npos) {
        const std::size_t b = item.find(':', a + 1);
        step.outcome = item.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) step.text = item.substr(b + 1);
      }
      gSteps.push_back(step);
    }
    start = end + 1;
  }
  gScriptSource = source;
  gScriptParsed = true;
}

// Takes the next scripted step of a kind (gMutex held); false: none left.
bool nextStep(const std::string& kind, Step& step) {
  if (!gScriptOverride) {
    const std::string source = env("QUORVELIN_DIALOG_SCRIPT");
    if (!gScriptParsed || source != gScriptSource) parseScript(source);
  }
  for (auto it = gSteps.begin(); it != gSteps.end(); ++it)
    if (it->kind == kind) {
      step = *it;
      gSteps.erase(it);
      return true;
    }
  return false;
}

std::string describeFilters(const Request& r) {
  std::string s;
  for (std::size_t i = 0; i < r.filterNames.size(); ++i) {
    if (i) s += ',';
    s += r.filterNames[i] + "|" + r.filterSpecs[i];
  }
  return s.empty() ? "-" : s;
}

const char* resultName(nfdresult_t r) { return r == NFD_OKAY ? "okay" : r == NFD_CANCEL ? "cancel" : "error"; }

void log(const std::string& line) {
  const char* path = std::getenv("QUORVELIN_DIALOG_LOG");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

Answer scriptedDialog(const Request& request) {
  std::lock_guard<std::mutex> lock(gMutex);
  Answer answer;
  Step step;
  if (nextStep(request.save ? "save" : "open", step)) {
    if (step.outcome == "path") {
      answer.result = NFD_OKAY;
      answer.text = step.text;
    } else if (step.outcome == "error") {
      answer.result = NFD_ERROR;
      answer.text = step.text;
    }
  }
  Call call;
  call.kind = request.save ? "save" : "open";
  call.filterNames = request.filterNames;
  call.filterSpecs = request.filterSpecs;
  call.defaultPath = request.defaultPath;
  call.defaultName = request.defaultName;
  call.result = answer.result;
  call.text = answer.text;
  gCalls.push_back(call);
  return answer;
}

nfdresult_t runDialog(nfdu8char_t** outPath, const nfdu8filteritem_t* filterList, nfdfiltersize_t filterCount,
                      const nfdu8char_t* defaultPath, const nfdu8char_t* defaultName, bool save) {
  if (!outPath) {
    tError = "No place was given for the chosen path.";
    return NFD_ERROR;
  }
  *outPath = nullptr;
  Request request;
  request.save = save;
  for (nfdfiltersize_t i = 0; filterList && i < filterCount; ++i) {
    request.filterNames.push_back(filterList[i].name ? filterList[i].name : "");
    request.filterSpecs.push_back(filterList[i].spec ? filterList[i].spec : "");
  }
  request.defaultPath = defaultPath ? defaultPath : "";
  request.defaultName = defaultName ? defaultName : "";

  Answer answer;
  switch (backend()) {
    case Backend::Scripted:
      answer = scriptedDialog(request);
      break;
    case Backend::Gtk:
      answer = detail::gtkDialog(request);
      break;
    case Backend::None:
      answer.result = NFD_ERROR;
      answer.text = env("QUORVELIN_DIALOG") == std::string("none")
                        ? "No file dialog is available: QUORVELIN_DIALOG is set to none."
                        : "No file dialog is available: no display was found (neither DISPLAY nor WAYLAND_DISPLAY "
                          "is set).";
      break;
  }
  if (answer.result == NFD_OKAY) {
    *outPath = static_cast<nfdu8char_t*>(std::malloc(answer.text.size() + 1));
    if (!*outPath) {
      tError = "Out of memory for the chosen path.";
      return NFD_ERROR;
    }
    std::memcpy(*outPath, answer.text.c_str(), answer.text.size() + 1);
    ++gPaths;
  } else if (answer.result == NFD_ERROR) {
    tError = answer.text;
  }
  std::string line = std::string(save ? "save " : "open ") + describeFilters(request) + " " +
                     (request.defaultPath.empty() ? "-" : request.defaultPath);
  if (save) line += " " + (request.defaultName.empty() ? std::string("-") : request.defaultName);
  line += std::string(" -> ") + resultName(answer.result);
  if (!answer.text.empty()) line += " " + answer.text;
  log(line);
  return answer.result;
}

}  // namespace

void setScript(const std::string& script) {
  std::lock_guard<std::mutex> lock(gMutex);
  gScriptOverride = true;
  parseScript(script);
  gCalls.clear();
}

void clearScript() {
  std::lock_guard<std::mutex> lock(gMutex);
  gScriptOverride = false;
  gScriptParsed = false;
  gSteps.clear();
  gCalls.clear();
}

std::vector<Call> calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

int initCount() { return gInits.load(); }
int quitCount() { return gQuits.load(); }
int outstandingPaths() { return gPaths.load(); }

}  // namespace qv::dialog

using namespace qv::dialog;

nfdresult_t NFD_Init(void) {
  nfdresult_t result = NFD_OKAY;
  std::string error;
  const Backend chosen = backend();
  if (chosen == Backend::Scripted) {
    std::lock_guard<std::mutex> lock(gMutex);
    Step step;
    if (nextStep("init", step) && step.outcome == "error") {
      result = NFD_ERROR;
      error = step.text;
    }
    Call call;
    call.kind = "init";
    call.result = result;
    call.text = error;
    gCalls.push_back(call);
  } else if (chosen == Backend::Gtk) {
    if (!qv::dialog::detail::gtkInit(error)) result = NFD_ERROR;
  }
  if (result == NFD_OKAY) {
    ++gInits;
    log("init ok");
  } else {
    tError = error;
    log("init error " + error);
  }
  return result;
}

void NFD_Quit(void) {
  if (backend() == Backend::Scripted) {
    std::lock_guard<std::mutex> lock(gMutex);
    Call call;
    call.kind = "quit";
    gCalls.push_back(call);
  }
  ++gQuits;
  log("quit");
}

nfdresult_t NFD_OpenDialogU8(nfdu8char_t** outPath, const nfdu8filteritem_t* filterList,
                             nfdfiltersize_t filterCount, const nfdu8char_t* defaultPath) {
  return runDialog(outPath, filterList, filterCount, defaultPath, nullptr, false);
}

nfdresult_t NFD_SaveDialogU8(nfdu8char_t** outPath, const nfdu8filteritem_t* filterList,
                             nfdfiltersize_t filterCount, const nfdu8char_t* defaultPath,
                             const nfdu8char_t* defaultName) {
  return runDialog(outPath, filterList, filterCount, defaultPath, defaultName, true);
}

void NFD_FreePathU8(nfdu8char_t* path) {
  if (!path) return;
  std::free(path);
  --gPaths;
}

const char* NFD_GetError(void) { return tError.c_str(); }

void NFD_ClearError(void) { tError.clear(); }
