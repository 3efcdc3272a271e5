#pragma once
// The scripted dialog back-end: tests choose what each call answers and
// read back what was asked.
//
// The script is a list of steps separated by ';', each "kind:outcome[:text]":
//   init:ok | init:error:<text>
//   open:path:<path> | open:cancel | open:error:<text>   (save likewise)
// Each call takes the next step of its kind; without one, init succeeds and
// a dialog is cancelled. The script comes from QUORVELIN_DIALOG_SCRIPT (read
// again whenever its value changes, with QUORVELIN_DIALOG=scripted) or from
// setScript below, which also selects this back-end in the process.
//
// QUORVELIN_DIALOG_LOG names a file to which every call of any back-end
// appends one line ("init ok", "init error <text>", "quit",
// "open <filters> <folder> -> <result>", "save <filters> <folder> <name> -> <result>"),
// so that a test can see the calls made inside a loaded plug-in.
#include <string>
#include <vector>

#include "dialog/nfd.h"

namespace qv::dialog {

struct Call {
  std::string kind;  // "init", "quit", "open", "save"
  std::vector<std::string> filterNames;
  std::vector<std::string> filterSpecs;
  std::string defaultPath;
  std::string defaultName;
  nfdresult_t result = NFD_OKAY;
  std::string text;  // the path chosen or the error text
};

// Selects the scripted back-end for this process and replaces its script;
// the record of calls is cleared.
void setScript(const std::string& script);
// Returns to choosing the back-end from the environment.
void clearScript();

// The calls the scripted back-end answered, oldest first.
std::vector<Call> calls();
// Successful initialisations, shut-downs and paths not yet released, over
// all back-ends.
int initCount();
int quitCount();
int outstandingPaths();

}  // namespace qv::dialog
