// The GTK 3 file chooser for real, on the virtual display the test runs
// under: a GLib timeout, run inside the dialog's own loop, finds the
// chooser, checks what it shows (action, filter, folder, name) and answers
// it with synthetic key presses, as a user would. Then the chosen path, its
// release, and that no window is left; and the error without a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkkeysyms.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dialog/nfd.h"
#include "dialog/scripted.h"
#include "tests/support/dead_display.h"

namespace fs = std::filesystem;

namespace {

const nfdu8filteritem_t kLookFilter[] = {{"Quorvelin Look file", "prm"}};

// The file choosers among the toplevel windows.
std::vector<GtkWidget*> choosers() {
  std::vector<GtkWidget*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data)) found.push_back(GTK_WIDGET(w->data));
  g_list_free(windows);
  return found;
}

std::string owned(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// A key pressed and released on the dialog's window, through GDK's test
// utilities (a synthetic X key event, as a keyboard would send).
void press(GtkWidget* dialog, guint key) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS));
  EXPECT_TRUE(gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE));
}

// What the timeout does with the chooser once it is on screen: called at
// each tick with it until it returns true (done).
using Step = std::function<bool(GtkWidget* dialog, GtkFileChooser* chooser)>;

struct Watch {
  Step step;
  int ticks = 0;
  int answeredAt = 0;    // the tick at which the step last said it was done; 0 before
  bool seen = false;     // the chooser appeared
  bool gaveUp = false;   // it was closed by the watch after ten seconds
  bool removed = false;  // the timeout is over
};

constexpr int kTicks = 1000;       // of 10 ms
constexpr int kAnswerTicks = 50;   // a done step left unanswered this long is taken again

// The watch lasts as long as the dialog's loop: a step that is done (a key
// pressed, say) but whose dialog is still open after kAnswerTicks is run
// again (an X server may drop a synthetic event), and at the end of the
// time the dialog is cancelled, so the test fails instead of waiting for
// ever.
gboolean tick(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const std::vector<GtkWidget*> found = choosers();
  if (++watch->ticks > kTicks) {
    // Never leave a dialog waiting for an answer that will not come.
    for (GtkWidget* dialog : found) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    watch->gaveUp = true;
    watch->removed = true;
    return G_SOURCE_REMOVE;
  }
  if (found.size() != 1 || !gtk_widget_get_mapped(found[0])) return G_SOURCE_CONTINUE;
  watch->seen = true;
  if (watch->answeredAt > 0 && watch->ticks - watch->answeredAt < kAnswerTicks) return G_SOURCE_CONTINUE;
  if (watch->step(found[0], GTK_FILE_CHOOSER(found[0]))) watch->answeredAt = watch->ticks;
  return G_SOURCE_CONTINUE;
}

class GtkDialog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    // The chooser keeps its window size in the settings store: in memory
    // here, with no session bus to reach the desktop's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // GDK's synthetic key events are core X events, which GTK reads only
    // with core device events (not XInput 2).
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    qv::dialog::clearScript();
    unsetenv("QUORVELIN_DIALOG");
    char pattern[] = "/tmp/quorvelin-gtk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs `dialog` with `step` answering it from inside its loop.
  nfdresult_t run(const Step& step, const std::function<nfdresult_t()>& dialog) {
    Watch watch{step};
    const guint source = g_timeout_add(10, tick, &watch);
    const nfdresult_t result = dialog();
    if (!watch.removed) g_source_remove(source);
    EXPECT_TRUE(watch.seen) << "the chooser never appeared";
    EXPECT_FALSE(watch.gaveUp) << "the chooser did not answer in time";
    // Whatever GTK still had to do with the closed dialog.
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_TRUE(choosers().empty()) << "no window is left";
    return result;
  }

  // The chooser loads its folder in the background: it names it once loaded.
  static bool folderShown(GtkFileChooser* chooser) { return !owned(gtk_file_chooser_get_current_folder(chooser)).empty(); }

  // The checks every chooser passes: its action, its filters, its folder.
  void checkChooser(GtkFileChooser* chooser, GtkFileChooserAction action) {
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), action);
    GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(current), "Quorvelin Look file (*.prm)");
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    EXPECT_EQ(g_slist_length(filters), 2u) << "the Look files and all files";
    g_slist_free(filters);
    EXPECT_EQ(owned(gtk_file_chooser_get_current_folder(chooser)), folder_);
  }

  std::string folder_;
};

TEST_F(GtkDialog, SaveOffersTheFolderAndNameAndReturnsThePathAccepted) {
  ASSERT_EQ(NFD_Init(), NFD_OKAY) << NFD_GetError();
  nfdu8char_t* path = nullptr;
  const nfdresult_t result = run(
      [this](GtkWidget* dialog, GtkFileChooser* chooser) {
        if (!folderShown(chooser)) return false;
        checkChooser(chooser, GTK_FILE_CHOOSER_ACTION_SAVE);
        EXPECT_EQ(owned(gtk_file_chooser_get_current_name(chooser)), "Default.prm");
        press(dialog, GDK_KEY_Return);
        return true;
      },
      [&] { return NFD_SaveDialogU8(&path, kLookFilter, 1, folder_.c_str(), "Default.prm"); });
  ASSERT_EQ(result, NFD_OKAY) << NFD_GetError();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), folder_ + "/Default.prm");
  EXPECT_EQ(qv::dialog::outstandingPaths(), 1);
  NFD_FreePathU8(path);
  EXPECT_EQ(qv::dialog::outstandingPaths(), 0);
  NFD_Quit();
}

TEST_F(GtkDialog, EscapeCancelsEitherDialog) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "open");
    nfdu8char_t* path = nullptr;
    const nfdresult_t result = run(
        [&](GtkWidget* dialog, GtkFileChooser* chooser) {
          if (!folderShown(chooser)) return false;
          checkChooser(chooser, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN);
          press(dialog, GDK_KEY_Escape);
          return true;
        },
        [&] {
          return save ? NFD_SaveDialogU8(&path, kLookFilter, 1, folder_.c_str(), "Default.prm")
                      : NFD_OpenDialogU8(&path, kLookFilter, 1, folder_.c_str());
        });
    EXPECT_EQ(result, NFD_CANCEL);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(qv::dialog::outstandingPaths(), 0);
  }
}

TEST_F(GtkDialog, OpenReturnsTheFileChosen) {
  const std::string chosen = folder_ + "/Mine.prm";
  std::ofstream(chosen) << "a Look\n";
  nfdu8char_t* path = nullptr;
  bool selected = false;
  const nfdresult_t result = run(
      [&](GtkWidget* dialog, GtkFileChooser* chooser) {
        if (!selected) {
          if (!folderShown(chooser)) return false;
          checkChooser(chooser, GTK_FILE_CHOOSER_ACTION_OPEN);
          gtk_file_chooser_select_filename(chooser, chosen.c_str());
          selected = true;
          return false;
        }
        // The folder loads in the background; the file is chosen once it is shown selected.
        if (owned(gtk_file_chooser_get_filename(chooser)) != chosen) return false;
        press(dialog, GDK_KEY_Return);
        return true;
      },
      [&] { return NFD_OpenDialogU8(&path, kLookFilter, 1, folder_.c_str()); });
  ASSERT_EQ(result, NFD_OKAY) << NFD_GetError();
  EXPECT_EQ(std::string(path), chosen);
  NFD_FreePathU8(path);
  EXPECT_EQ(qv::dialog::outstandingPaths(), 0);
}

TEST_F(GtkDialog, WithoutADisplayTheCallSaysWhy) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const char* backend : {"", "gtk"}) {
    SCOPED_TRACE(std::string("QUORVELIN_DIALOG=") + backend);
    setenv("QUORVELIN_DIALOG", backend, 1);
    nfdu8char_t* path = nullptr;
    EXPECT_EQ(NFD_SaveDialogU8(&path, kLookFilter, 1, folder_.c_str(), "Default.prm"), NFD_ERROR);
    EXPECT_EQ(path, nullptr);
    EXPECT_STREQ(NFD_GetError(),
                 "No file dialog is available: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set).");
    NFD_ClearError();
    EXPECT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, folder_.c_str()), NFD_ERROR);
    EXPECT_NE(std::string(NFD_GetError()), "");
  }
  unsetenv("QUORVELIN_DIALOG");
  setenv("DISPLAY", display.c_str(), 1);
}

// A display that is named but does not answer fails the initialisation and
// each dialog, quietly, with a text that names it; the failure leaves GTK
// able to start once a display answers (a server started since).
TEST_F(GtkDialog, ADisplayThatDoesNotAnswerIsNamedAndOneThatAnswersLaterWorks) {
  if (gdk_display_get_default()) GTEST_SKIP() << "GTK holds a display already in this process (run alone)";
  const std::string live = std::getenv("DISPLAY");
  const std::string dead = qv::test::deadXDisplay();
  const std::string reason = "No file dialog is available: GTK could not open the display (DISPLAY=" + dead + ").";
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", dead.c_str(), 1);
  // Starting GTK, failed or not, leaves the host's locale alone: the
  // environment names another one.
  const std::string hostLocale = setlocale(LC_ALL, nullptr);
  setenv("LC_ALL", "C.UTF-8", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(NFD_Init(), NFD_ERROR);
  EXPECT_EQ(NFD_GetError(), reason);
  nfdu8char_t* path = nullptr;
  EXPECT_EQ(NFD_SaveDialogU8(&path, kLookFilter, 1, folder_.c_str(), "Default.prm"), NFD_ERROR);
  EXPECT_EQ(NFD_GetError(), reason);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(setlocale(LC_ALL, nullptr), hostLocale);

  setenv("DISPLAY", live.c_str(), 1);
  ASSERT_EQ(NFD_Init(), NFD_OKAY) << NFD_GetError();
  EXPECT_EQ(setlocale(LC_ALL, nullptr), hostLocale);
  const nfdresult_t result = run(
      [&](GtkWidget* dialog, GtkFileChooser* chooser) {
        if (!folderShown(chooser)) return false;
        press(dialog, GDK_KEY_Escape);
        return true;
      },
      [&] { return NFD_OpenDialogU8(&path, kLookFilter, 1, folder_.c_str()); });
  EXPECT_EQ(result, NFD_CANCEL);
  NFD_Quit();
  unsetenv("LC_ALL");
}

}  // namespace
