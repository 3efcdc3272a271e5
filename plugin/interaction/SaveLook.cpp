/*
 * Stores the effect's current setting in one value per Look line, asks for a file and writes the
 * formatted text there. saveLook fills a single LookValues array through two passes of
 * readLookValues: integer and enhancer lines before the dialog opens, the remaining real lines
 * once a file is chosen. formatLook needs both passes done, since each leaves the other's slots
 * untouched. A cancel ends silently, while a failed dialog or write ends in a message.
 */
#include "plugin/interaction/SaveLook.h"

#include <memory>
#include <string>

#include "dialog/nfd.h"
#include "plugin/files/AtomicSave.h"
#include "plugin/files/ConfigFolder.h"
#include "plugin/interaction/Reaction.h"

namespace qv::interaction {
namespace {

constexpr const char* kDialogFailed = "Quorvelin : Unable to save Look files. Check folder permissions";
constexpr const char* kDialogFailedStart = "Quorvelin : Unable to save Look files. ";
constexpr const char* kSaveFailed = "Quorvelin : Unable to create Look file. Check file and folder permissions";

bool isEnhancerLine(const LookLine& line) {
  return line.update.kind == LookUpdate::Enhancer || line.update.kind == LookUpdate::EnhancerLast;
}

// Tests the kinds in turn, with a choice as the fallback; a switch is stored as 1 or 0.
double readValue(Reaction& r, const ParamRef& param) {
  const InstanceParams& p = r.params();
  if (param.asDouble) return r.read(param.doubleIn(p));
  if (param.asInt) return r.read(param.intIn(p));
  if (param.asBoolean) return r.read(param.booleanIn(p)) ? 1.0 : 0.0;
  return r.read(param.choiceIn(p));
}

struct PathDeleter {
  void operator()(nfdu8char_t* path) const { NFD_FreePathU8(path); }
};

}  // namespace

std::string dialogFailedMessage(const char* plain, const char* start) {
  const char* reason = NFD_GetError();
  if (!reason || reason[0] == '\0') return plain;
  return std::string(start) + reason;
}

void readLookValues(Reaction& r, LookValues& values, bool reals) {
  int enhancement = 0, enhancer = 0;
  if (!reals) {
    enhancement = r.read(r.params().m_SpatialEnhancement);
    enhancer = r.read(r.params().m_SpatialEnhancer);
  }
  for (int n = 1; n <= kLookLineCount; ++n) {
    const LookLine& line = lookLine(n);
    double& value = values[static_cast<std::size_t>(n - 1)];
    if (isEnhancerLine(line)) {
      if (reals) continue;
      // SpatialEnhancement wins when both are on. With it at 0 and SpatialEnhancer at 2, the Int
      // line stores 2 and the real lines read update.param instead of param.
      if (line.format == LookFormat::Int)
        value = enhancement != 0 ? enhancement : enhancer;
      else if (enhancement != 0)
        value = readValue(r, line.param);
      else
        value = enhancer != 0 ? readValue(r, line.update.param) : 0.0;
    } else if ((line.format != LookFormat::Int) == reals) {
      value = readValue(r, line.param);
    }
  }
}

void saveLook(Reaction& r, std::string_view) {
  LookValues values{};
  readLookValues(r, values, false);

  const std::string folder = files::configFolder();
  files::ensureFolder(folder);
  const nfdu8filteritem_t filter[] = {{kLookFilterName, kLookExtension}};
  nfdu8char_t* chosen = nullptr;
  // Drops any older error, so that the reason dialogFailedMessage picks up belongs to this dialog.
  NFD_ClearError();
  const nfdresult_t result = NFD_SaveDialogU8(&chosen, filter, 1, folder.c_str(), kLookDefaultName);
  // The path is the dialog library's and goes back to it on every way out.
  const std::unique_ptr<nfdu8char_t, PathDeleter> path(chosen);
  if (result == NFD_CANCEL) return;
  // An OKAY without a path also counts as a failure, which keeps path.get() below from being null.
  if (result != NFD_OKAY || !path) {
    r.message(dialogFailedMessage(kDialogFailed, kDialogFailedStart));
    return;
  }

  readLookValues(r, values, true);
  if (!files::saveAtomically(path.get(), formatLook(values))) r.message(kSaveFailed);
}

}  // namespace qv::interaction
