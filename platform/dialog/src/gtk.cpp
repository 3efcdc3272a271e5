// The GTK 3 file chooser. GTK is loaded when a dialog is first needed, so
// the library (and the plug-in that links it) runs where GTK is absent; its
// headers give the call types.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "internal.h"

#if QV_DIALOG_HAVE_GTK
#include <gtk/gtk.h>
#endif

namespace qv::dialog::detail {

bool displayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

#if QV_DIALOG_HAVE_GTK
namespace {

// The displays the environment names, as "DISPLAY=:1, WAYLAND_DISPLAY=wayland-0".
std::string namedDisplays() {
  std::string names;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (!names.empty()) names += ", ";
    names += std::string(variable) + "=" + value;
  }
  return names;
}

struct Gtk {
  decltype(&gtk_disable_setlocale) disable_setlocale = nullptr;
  decltype(&gtk_init_check) init_check = nullptr;
  decltype(&gtk_file_chooser_dialog_new) dialog_new = nullptr;
  decltype(&gtk_file_chooser_add_filter) add_filter = nullptr;
  decltype(&gtk_file_chooser_set_current_folder) set_current_folder = nullptr;
  decltype(&gtk_file_chooser_set_current_name) set_current_name = nullptr;
  decltype(&gtk_file_chooser_set_do_overwrite_confirmation) set_overwrite_confirmation = nullptr;
  decltype(&gtk_file_chooser_get_filename) get_filename = nullptr;
  decltype(&gtk_file_filter_new) filter_new = nullptr;
  decltype(&gtk_file_filter_set_name) filter_set_name = nullptr;
  decltype(&gtk_file_filter_add_pattern) filter_add_pattern = nullptr;
  decltype(&gtk_dialog_run) dialog_run = nullptr;
  decltype(&gtk_widget_destroy) widget_destroy = nullptr;
  decltype(&gtk_events_pending) events_pending = nullptr;
  decltype(&gtk_main_iteration) main_iteration = nullptr;
  decltype(&g_free) free = nullptr;
};

std::mutex gMutex;
Gtk gGtk;
bool gLoaded = false;
bool gInitialised = false;  // GTK is initialised once per process and never shut down

template <class F>
bool bind(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// Loads GTK (gMutex held).
bool load(std::string& error) {
  if (gLoaded) return true;
  void* lib = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    error = "GTK 3 (libgtk-3.so.0) could not be loaded, so no file dialog can be shown.";
    return false;
  }
  Gtk g;
  bool ok = bind(lib, "gtk_disable_setlocale", g.disable_setlocale) && bind(lib, "gtk_init_check", g.init_check) && bind(lib, "gtk_file_chooser_dialog_new", g.dialog_new) &&
            bind(lib, "gtk_file_chooser_add_filter", g.add_filter) &&
            bind(lib, "gtk_file_chooser_set_current_folder", g.set_current_folder) &&
            bind(lib, "gtk_file_chooser_set_current_name", g.set_current_name) &&
            bind(lib, "gtk_file_chooser_set_do_overwrite_confirmation", g.set_overwrite_confirmation) &&
            bind(lib, "gtk_file_chooser_get_filename", g.get_filename) &&
            bind(lib, "gtk_file_filter_new", g.filter_new) && bind(lib, "gtk_file_filter_set_name", g.filter_set_name) &&
            bind(lib, "gtk_file_filter_add_pattern", g.filter_add_pattern) &&
            bind(lib, "gtk_dialog_run", g.dialog_run) && bind(lib, "gtk_widget_destroy", g.widget_destroy) &&
            bind(lib, "gtk_events_pending", g.events_pending) && bind(lib, "gtk_main_iteration", g.main_iteration) &&
            bind(lib, "g_free", g.free);
  if (!ok) {
    error = "GTK 3 lacks a function the file dialogs need.";
    return false;  // the library stays loaded: GTK is never unloaded safely
  }
  gGtk = g;
  gLoaded = true;
  return true;
}

// Initialises GTK (gMutex held).
bool initialise(std::string& error) {
  if (gInitialised) return true;
  if (!load(error)) return false;
  // The locale is the host's: GTK would otherwise set the whole process to
  // the environment's (a host that reads "0.5" with its C library's number
  // parsing would read it with a decimal comma). The dialogs follow the
  // locale the host has set. GTK takes this once, before its first start.
  static bool localeKept = false;
  if (!localeKept) gGtk.disable_setlocale();
  localeKept = true;
  // A display that is named but does not answer fails here, quietly, and
  // leaves GTK able to open it at a later call (a server started since).
  if (!gGtk.init_check(nullptr, nullptr)) {
    error = "No file dialog is available: GTK could not open the display (" + namedDisplays() + ").";
    return false;
  }
  gInitialised = true;
  return true;
}

void flushEvents() {
  while (gGtk.events_pending()) gGtk.main_iteration();
}

}  // namespace

bool gtkInit(std::string& error) {
  // Without a display there is nothing to initialise: the dialogs answer
  // with an error of their own, and the rest of the plug-in works. A display
  // that does not answer fails the initialisation with its reason.
  if (!displayAvailable()) return true;
  std::lock_guard<std::mutex> lock(gMutex);
  std::string loadError;
  if (!load(loadError)) return true;  // likewise without GTK
  return initialise(error);
}

Answer gtkDialog(const Request& request) {
  Answer answer;
  if (!displayAvailable()) {
    answer.result = NFD_ERROR;
    answer.text = "No file dialog is available: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set).";
    return answer;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (!initialise(answer.text)) {
    answer.result = NFD_ERROR;
    return answer;
  }
  GtkWidget* widget = gGtk.dialog_new(request.save ? "Save File" : "Open File", nullptr,
                                      request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                      "_Cancel", GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open",
                                      GTK_RESPONSE_ACCEPT, nullptr);
  if (!widget) {
    answer.result = NFD_ERROR;
    answer.text = "The GTK file chooser could not be created.";
    return answer;
  }
  auto* chooser = reinterpret_cast<GtkFileChooser*>(widget);
  for (std::size_t i = 0; i < request.filterNames.size(); ++i) {
    GtkFileFilter* filter = gGtk.filter_new();
    std::string shown = request.filterNames[i] + " (";
    std::stringstream specs(request.filterSpecs[i]);
    std::string ext;
    bool first = true;
    while (std::getline(specs, ext, ',')) {
      if (ext.empty()) continue;
      gGtk.filter_add_pattern(filter, ("*." + ext).c_str());
      shown += (first ? "*." : ", *.") + ext;
      first = false;
    }
    gGtk.filter_set_name(filter, (shown + ")").c_str());
    gGtk.add_filter(chooser, filter);
  }
  GtkFileFilter* all = gGtk.filter_new();
  gGtk.filter_set_name(all, "All files");
  gGtk.filter_add_pattern(all, "*");
  gGtk.add_filter(chooser, all);
  if (!request.defaultPath.empty()) gGtk.set_current_folder(chooser, request.defaultPath.c_str());
  if (request.save) {
    gGtk.set_overwrite_confirmation(chooser, TRUE);
    if (!request.defaultName.empty()) gGtk.set_current_name(chooser, request.defaultName.c_str());
  }
  answer.result = NFD_CANCEL;
  if (gGtk.dialog_run(reinterpret_cast<GtkDialog*>(widget)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gGtk.get_filename(chooser)) {
      answer.result = NFD_OKAY;
      answer.text = name;
      gGtk.free(name);
    }
  }
  gGtk.widget_destroy(widget);
  flushEvents();
  return answer;
}

#else  // no GTK headers at build time

bool gtkInit(std::string&) { return true; }

Answer gtkDialog(const Request&) {
  Answer answer;
  answer.result = NFD_ERROR;
  answer.text = "This build has no file dialogs (GTK 3 was not found when it was built).";
  return answer;
}

#endif

}  // namespace qv::dialog::detail
